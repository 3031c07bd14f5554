#pragma once

#include <QString>

class BookshelfManager;
struct BookshelfStores;

// Reader themes on the shelf: the hand-over to the theme download, the
// unpacking into the themes folder, the swap that puts a new theme in place
// of the old one, the recorded version, the cancel and the synchronisation
// after a sign-in. Holds no state of its own: it writes readerThemeData and
// arrReaderThemesDownloading of ReaderThemeState and reads the records of
// ShelfRecords. Made and owned by its BookshelfManager; queued tasks hold the
// owner alive. Main queue unless said otherwise; extraction runs on the unzip
// queue, the ReaderTheme rows are read and written on the database queue.
// Theme ids that may not name a file (SafePath::isSafeThemeId) are never
// requested, unpacked, renamed or deleted.
class BookshelfReaderThemes
{
public:
    BookshelfReaderThemes(BookshelfManager &owner, BookshelfStores &stores);

    // Hands the theme's download to ReaderThemesDownloadServices and lists the
    // id in arrReaderThemesDownloading; false when nothing was handed over.
    bool startReaderThemeDownloadingProcessWithProductData(const QString &themeId);
    // The package "<themes>/<id>.zip" is on disk; it is unpacked.
    void finishedDownloadReaderThemeZipFile(const QString &themeId);
    // Extracts the package into "<id>_temp" (a stale one removed first); the
    // package is deleted only when that worked, then the theme is put in
    // place. A failed extraction leaves the package and the theme in use, and
    // unlists the id.
    void unZipReaderTheme(const QString &themeId);
    // The old theme folder set aside, "<id>_temp" renamed in, the old one
    // deleted (or put back when the rename fails); only after a good swap is
    // the version recorded in readerThemeData and the ReaderTheme row.
    void setReaderThemesDataAfterUnzipped(const QString &themeId);
    // "readerThemeVersion" of the theme folder's "version.json" as text; empty
    // when the file, the JSON object or the member is missing. Any queue.
    static QString getReaderThemeVersionAfterUnzippingForReaderVersion(const QString &themeId);
    // Stops the theme's download; a listed id is unlisted and the detail and
    // grid screens on top are refreshed.
    void cancelDownloadReaderThemeZipFile(const QString &themeId);
    // Reads every ReaderTheme row on the caller's queue and merges them into
    // readerThemeData on the main queue (entries are never removed).
    void getReaderThemesDataFromDB();
    // After a sign-in or synchronisation, on the shared bookshelf: the rows
    // loaded, then every theme an unpacked e-book of the user needs and that
    // is missing or of another version is requested (once per pass).
    static void startReaderThemeSyncProcess();

private:
    // The theme unlisted, the detail screen on top told (its launch state when
    // it shows a book of the theme), the grids reloaded.
    void readerThemeRefresh(const QString &themeId);
    void reloadThemeGrids();
    // The comparison and hand-overs of startReaderThemeSyncProcess.
    void syncReaderThemes();

    BookshelfManager &m_owner;
    BookshelfStores &m_stores;
};
