#pragma once

#include <QStringList>

class DemoServer;

// The reports of the demo products' pages (their script's beacon), in order.
namespace DemoBeacon {

void append(DemoServer &demo, const QString &what, const QString &userAgent = {});
QStringList log(DemoServer &demo);
// The user agent of each report, in the same order.
QStringList userAgents(DemoServer &demo);
void clear(DemoServer &demo);

} // namespace DemoBeacon
