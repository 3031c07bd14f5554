/*
 * Makes, removes and empties folders below the data folder. The launch folder's path is built from
 * the data folder, while a path given by a caller is first checked against it; both ways end in
 * removeEntry. Without a usable data folder nothing is made or deleted.
 */
#include "core/state/UtilityFolders.h"

#include "core/state/DataFolders.h"
#include "core/util/UtilLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kTempHiddenDir = QStringLiteral("/content/.launchedProduct");

// The data folder, or a null text when it is not a usable absolute path.
QString dataFolder()
{
    const QString data = DataFolders::shared().dataDownloadPath();
    if (data.isEmpty() || QDir::isRelativePath(data))
        return {};
    return QDir::cleanPath(data);
}

// Both paths are cleaned before they are compared as text. With the data folder "/d", "/d/a/../b"
// passes as "/d/b" and "/d/../x" fails as "/x". The added slash keeps out "/d2" and also "/d"
// itself.
bool isInsideDataFolder(const QString &path)
{
    const QString data = dataFolder();
    if (data.isEmpty() || path.isEmpty() || QDir::isRelativePath(path))
        return false;
    return QDir::cleanPath(path).startsWith(data + QLatin1Char('/'));
}

QString tempHiddenDirPath()
{
    const QString data = dataFolder();
    return data.isEmpty() ? QString() : data + kTempHiddenDir;
}

bool removeEntry(const QString &path)
{
    const QFileInfo info(path);
    // A link is removed itself; what it points to is never touched.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

namespace Utility {

QString createTempHiddenDir()
{
    const QString path = tempHiddenDirPath();
    if (path.isEmpty()) {
        qCWarning(lcUtil) << "No data folder: the launch folder is not made";
        return {};
    }
    // exists() follows links and is false for one whose target is gone, so the link test is needed
    // to clear that entry before mkpath.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        removeTempHiddenDir();
        if (!QDir().mkpath(path)) {
            qCWarning(lcUtil) << "Could not make the launch folder" << path;
            return {};
        }
    } else if (!QDir().mkpath(path)) {
        return {};
    }
    return path;
}

void removeTempHiddenDir()
{
    const QString path = tempHiddenDirPath();
    if (!path.isEmpty())
        removeEntry(path);
}

void removeAllFilesFromDirectoryAtPath(const QString &dirPath)
{
    if (!isInsideDataFolder(dirPath)) {
        qCWarning(lcUtil) << "Refused to empty a folder outside the data folder:" << dirPath;
        return;
    }
    const QDir dir(dirPath);
    // Without Hidden, names that start with a dot would stay behind. NoDotAndDotDot keeps the
    // folder itself and its parent out of the deletion.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names)
        removeEntry(dir.filePath(name));
}

} // namespace Utility
