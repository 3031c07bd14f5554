#include "ui/common/WebEngineSwitches.h"

#include <QList>
#include <QtGlobal>

namespace WebEngineSwitches {

namespace {
constexpr char kDisabledFeatures[] = "--disable-blink-features=";
constexpr char kSharedWorker[] = "SharedWorker";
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
    QByteArray result = switches.trimmed();
    if (!result.isEmpty())
        result += ' ';
    return result + kDisabledFeatures + kSharedWorker;
}

void disableSharedWorkers()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withSharedWorkersDisabled(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

} // namespace WebEngineSwitches
