#pragma once

#include <QString>

// Whether the network is reachable, read once per call (nothing cached).
// Reachable when the configured server host is a loopback address, or when a
// non-loopback interface is up and carries a default route.
namespace Reachability {

// configuredHost: "host", "host:port" or "[v6]:port", without a scheme.
bool isReachable(const QString &configuredHost);
// True when the host part names this machine (localhost or a loopback address);
// no name is looked up.
bool isLoopbackHost(const QString &configuredHost);

// Test switch: forces "not reachable" so the offline paths can be run.
// Only tests set it; nothing in the application offers it.
void setForcedOffline(bool offline);
bool isForcedOffline();

} // namespace Reachability
