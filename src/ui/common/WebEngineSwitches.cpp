#include "ui/common/WebEngineSwitches.h"

#include <QList>
#include <QtGlobal>

namespace WebEngineSwitches {

namespace {
constexpr char kDisabledFeatures[] = "--disable-blink-features=";
constexpr char kSharedWorker[] = "SharedWorker";
constexpr char kWebRtcPolicy[] = "--force-webrtc-ip-handling-policy=";
constexpr char kNoUdp[] = "disable_non_proxied_udp";

QByteArray joined(const QByteArray &switches, const QByteArray &added)
{
    QByteArray result = switches.trimmed();
    if (!result.isEmpty())
        result += ' ';
    return result + added;
}
} // namespace

QByteArray withSharedWorkersDisabled(const QByteArray &switches)
{
    // The engine takes the last of repeated switches: the feature joins the one list there is.
    QList<QByteArray> words = switches.split(' ');
    for (auto at = words.rbegin(); at != words.rend(); ++at) {
        QByteArray &word = *at;
        if (!word.startsWith(kDisabledFeatures))
            continue;
        const QList<QByteArray> features = word.mid(qsizetype(sizeof(kDisabledFeatures) - 1)).split(',');
        if (!features.contains(kSharedWorker))
            word += (features.constLast().isEmpty() ? "" : ",") + QByteArray(kSharedWorker);
        return words.join(' ');
    }
    return joined(switches, QByteArray(kDisabledFeatures) + kSharedWorker);
}

QByteArray withWebRtcUdpOff(const QByteArray &switches)
{
    const QByteArray policy = QByteArray(kWebRtcPolicy) + kNoUdp;
    const QList<QByteArray> words = switches.simplified().split(' ');
    if (words.constLast() == policy)
        return switches;
    return joined(switches, policy);
}

void apply()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            withWebRtcUdpOff(withSharedWorkersDisabled(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"))));
    // The engine sets this one (Mesa's texture compression) as it starts, while our threads run. A variable added
    // then grows the environment's table under a thread reading it (curl looks up the proxy variables at every
    // request: getenv crashed on the table being moved). Set here, before any thread, it is only replaced then.
    if (!qEnvironmentVariableIsSet("force_s3tc_enable"))
        qputenv("force_s3tc_enable", "true");
}

} // namespace WebEngineSwitches
