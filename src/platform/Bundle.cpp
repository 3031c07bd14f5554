/*
 * Finds a resource by trying the overlay folder first and the compiled-in tree second. The overlay
 * comes from setOverlayDirectory once that was called, until then from the environment at each
 * lookup. The mutex guards the folder and its flag together.
 */
#include "platform/Bundle.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex overlayMutex;
QString overlayDir;
// Tells "set to empty", which turns the overlay off, from "never set", which falls back to the
// environment.
bool overlaySet = false;

// Says where each resource came from, so that an installed copy shows it reads
// nothing from outside itself.
QString found(const QString &relative, const QString &path)
{
    qCDebug(lcPlatform).noquote() << "bundle:" << relative << "from" << path;
    return path;
}
} // namespace

namespace Bundle {

void setOverlayDirectory(const QString &directory)
{
    QMutexLocker lock(&overlayMutex);
    overlayDir = directory;
    overlaySet = true;
}

QString overlayDirectory()
{
    QMutexLocker lock(&overlayMutex);
    if (!overlaySet)
        return qEnvironmentVariable("DODIZI_BUNDLE_DIR");
    return overlayDir;
}

QString pathForResource(const QString &name, const QString &type)
{
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    QString relative = name;
    // QDir::filePath returns an absolute path as it is, so a leading slash would bypass the
    // overlay folder. "/lproj/en" with type "strings" becomes "lproj/en.strings".
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    if (!type.isEmpty())
        relative += QLatin1Char('.') + type;
    const QString overlay = overlayDirectory();
    if (!overlay.isEmpty()) {
        const QString candidate = QDir(overlay).filePath(relative);
        if (QFileInfo::exists(candidate))
            return found(relative, candidate);
    }
    const QString builtIn = QStringLiteral(":/bundle/") + relative;
    if (QFileInfo::exists(builtIn))
        return found(relative, builtIn);
    return {};
}

QString executableName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("dodizi") : name;
}

} // namespace Bundle
