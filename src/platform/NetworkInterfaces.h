#pragma once

#include <QString>

// Facts about the machine's network interfaces. Linux has no fixed "en0":
// the interface in use is the one of the default route, else the first
// non-loopback interface by name.
namespace NetworkInterfaces {

// Name of the interface in use, empty when there is none.
QString primaryInterface();
// Hardware address of the interface in use ("aa:bb:cc:dd:ee:ff"), empty when none.
QString hardwareAddress();
// Last IPv4 address of the interface in use (dotted decimal), empty when none.
QString ipv4Address();

} // namespace NetworkInterfaces
