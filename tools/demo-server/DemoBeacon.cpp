#include "DemoBeacon.h"

#include "DemoServer.h"

namespace {
const QString kLog = QStringLiteral("beacon.log");
} // namespace

namespace DemoBeacon {

void append(DemoServer &demo, const QString &what)
{
    demo.state().with([&](QVariantMap &values) {
        QStringList list = values.value(kLog).toStringList();
        list.append(what);
        values.insert(kLog, list);
    });
}

QStringList log(DemoServer &demo)
{
    return demo.state().value(kLog).toStringList();
}

void clear(DemoServer &demo)
{
    demo.state().setValue(kLog, QStringList());
}

} // namespace DemoBeacon
