#pragma once

#include <QString>

// Facts about the machine's network interfaces. Linux has no fixed "en0":
// the interface in use is the one of the default route, else the first
// non-loopback interface by name.
namespace NetworkInterfaces {

// Name of the interface in use, empty when there is none.
QString primaryInterface();
// Hardware address of the interface in use as Qt gives it ("AA:BB:CC:DD:EE:FF"),
// empty when none. Asked once per process: the answer, a failure included, is
// kept, so the device identifier stays the same for the whole run and a
// machine without a usable interface is not scanned on every request.
QString hardwareAddress();
// Drops the kept answer (tests).
void forgetHardwareAddress();
// Last IPv4 address of the interface in use (dotted decimal), empty when none.
QString ipv4Address();

} // namespace NetworkInterfaces
