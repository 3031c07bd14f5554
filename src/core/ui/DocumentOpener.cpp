/*
 * Checks a path by its form and by what is on disk, then passes it on as a file URL; the opener's
 * answer becomes the result.
 */
#include "core/ui/DocumentOpener.h"

#include "core/ui/UiLog.h"
#include "core/ui/UiServices.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace DocumentOpener {

bool openFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile() follows a symbolic link to its target, so links need their own test; a directory or
    // a missing path already fails isFile().
    if (path.isEmpty() || QDir::isRelativePath(path) || !info.isFile() || info.isSymLink()) {
        qCWarning(lcUi) << "refused to open a document that is not a file";
        return false;
    }
    DocumentPlatform *documents = UiServices::documents();
    if (!documents) {
        qCWarning(lcUi) << "no desktop session to open a document";
        return false;
    }
    return documents->openFileUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace DocumentOpener
