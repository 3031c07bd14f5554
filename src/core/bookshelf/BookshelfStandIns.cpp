// Reader-theme operations that the sign-in and the sign-out call before the
// reader themes exist: each only leaves a log line.
#include "core/bookshelf/BookshelfManager.h"

#include "platform/Log.h"

void BookshelfManager::startReaderThemeSyncProcess()
{
    qCInfo(lcBookshelf) << "reader theme synchronisation: not available yet";
}

void BookshelfManager::cancelDownloadReaderThemeZipFile(const QString &themeId)
{
    qCInfo(lcBookshelf).noquote() << "cancel download of reader theme" << themeId << ": nothing running";
}
