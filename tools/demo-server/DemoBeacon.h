#pragma once

#include <QStringList>

class DemoServer;

// The reports of the demo products' pages (their script's beacon), in order.
namespace DemoBeacon {

void append(DemoServer &demo, const QString &what);
QStringList log(DemoServer &demo);
void clear(DemoServer &demo);

} // namespace DemoBeacon
