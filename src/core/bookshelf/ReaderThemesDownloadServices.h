#pragma once

#include "core/state/BookshelfStores.h"
#include "platform/ResumableDownload.h"

#include <QList>
#include <QString>

#include <memory>

// Where a reader theme lives in the themes folder (DataFolders'
// readerThemesDownloadPath). Every path is empty for a theme id that may not
// name a file (SafePath::isSafeThemeId) or when there is no themes folder, so
// such an id is never requested, unpacked, renamed or deleted.
namespace ReaderThemePaths {

// "<themes>/<id>.zip": the downloaded package.
QString package(const QString &themeId);
// "<themes>/<id>_temp": the package's entries after extraction.
QString unpackFolder(const QString &themeId);
// "<themes>/<id>": the theme in use, with its "version.json".
QString themeFolder(const QString &themeId);
// "<themes>/.<id>.previous": the theme in use, set aside while the new one is moved in.
QString setAsideFolder(const QString &themeId);
// "<data>/Incomplete/ReaderTheme-<id>.zip": the package while it arrives.
QString partialPackage(const QString &themeId);

} // namespace ReaderThemePaths

// The reader-theme download service: one transfer per theme id, into a
// temporary file that becomes "<id>.zip" only for a 200 or 206 reply. The
// shared bookshelf hears of the end: the package is handed to
// BookshelfReaderThemes::finishedDownloadReaderThemeZipFile; any other end deletes
// the files and unlists the id (with one failure message until a request is
// made online again). Main queue only.
class ReaderThemesDownloadServices
{
public:
    static ReaderThemesDownloadServices &sharedInstance();
    // Cancels every transfer (their files deleted) and forgets the failure message (tests, quit).
    static void resetForTesting();

    // Downloads the theme's package from the address with "devicetype=9", the
    // tenant and the theme id as its query. False, with nothing requested,
    // for a theme id that may not name a file, an address that is not https
    // (or http to a loopback host under the start-up switch), or no themes
    // folder; a theme already under download is left to its transfer.
    bool requestForReaderDownloading(const QString &downloadAddress, const QString &themeId);
    // Stops the theme's transfer, if any, and deletes its temporary file.
    void requestForCancelDownloading(const QString &themeId);

    // Whether a transfer of the theme runs.
    bool isDownloading(const QString &themeId) const;
    // The theme ids under download, in the order they were asked for.
    QStringList downloadingThemeIds() const;

private:
    // The list of themes under download, and the records whose detail screen a failure refreshes.
    ReaderThemesDownloadServices(ReaderThemeState &themes, ShelfRecords &records) : m_themes(themes), m_records(records)
    {
    }
    struct Transfer
    {
        QString themeId;
        std::unique_ptr<ResumableDownload> download;
    };
    std::shared_ptr<Transfer> take(const Transfer *transfer);
    void downloadEnded(const QString &themeId, int httpStatus);
    void requestFailed(const QString &themeId, const ResumableDownload::Error &error);
    // Deletes the package and its temporary file, then unlists the id through the bookshelf's cancel.
    static void discardDownload(const QString &themeId);

    ReaderThemeState &m_themes;
    ShelfRecords &m_records;
    QList<std::shared_ptr<Transfer>> m_transfers;
    // One failure message until a request is made with the network reachable again.
    bool m_failureShown = false;
};
