// Download and reader-theme operations that the sign-in and the sign-out call
// before the download area exists: each only leaves a log line.
#include "core/bookshelf/BookshelfManager.h"

#include "platform/Log.h"

void BookshelfManager::startReaderThemeSyncProcess()
{
    qCInfo(lcBookshelf) << "reader theme synchronisation: not available yet";
}

void BookshelfManager::cancelDownloadZipFile(const QString &productId, const QString &cancelType)
{
    qCInfo(lcBookshelf).noquote() << "cancel download of product" << productId << cancelType << ": nothing running";
}

void BookshelfManager::cancelDownloadReaderThemeZipFile(const QString &themeId)
{
    qCInfo(lcBookshelf).noquote() << "cancel download of reader theme" << themeId << ": nothing running";
}
