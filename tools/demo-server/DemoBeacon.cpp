/*
 * Keeps the reports and their user agents as two parallel lists in the server's state. append
 * extends both inside one with call and clear drops both together, so the same index means the
 * same report in each list.
 */
#include "DemoBeacon.h"

#include "DemoServer.h"

namespace {
const QString kLog = QStringLiteral("beacon.log");
const QString kAgents = QStringLiteral("beacon.agents");
} // namespace

namespace DemoBeacon {

void append(DemoServer &demo, const QString &what, const QString &userAgent)
{
    demo.state().with([&](QVariantMap &values) {
        // A key not yet stored reads as an empty list, so the first report needs no set-up.
        QStringList list = values.value(kLog).toStringList();
        list.append(what);
        values.insert(kLog, list);
        QStringList agents = values.value(kAgents).toStringList();
        agents.append(userAgent);
        values.insert(kAgents, agents);
        return 0;
    });
}

QStringList log(DemoServer &demo)
{
    return demo.state().value(kLog).toStringList();
}

QStringList userAgents(DemoServer &demo)
{
    return demo.state().value(kAgents).toStringList();
}

void clear(DemoServer &demo)
{
    demo.state().with([](QVariantMap &values) {
        values.remove(kLog);
        values.remove(kAgents);
        return 0;
    });
}

} // namespace DemoBeacon
