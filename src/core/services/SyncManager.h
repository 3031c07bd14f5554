#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What a synchronisation uses of the areas above the services (the bookshelf,
// the library screen, the reader data). The composition root installs the
// real entries; each default does the least (nothing, or "not animating"),
// but the filter update, which goes to the library screen on top.
struct SyncOperations
{
    // The header's sync animation.
    std::function<void()> startSyncViewAnimation;
    std::function<void()> stopSyncViewAnimation;
    std::function<bool()> isSyncViewAnimating;
    // Rebuilds the open library's filter bar and shelf for an empty selection.
    std::function<void()> updateLibraryFilters;
    // Product and reader theme ids under download, in list order.
    std::function<QStringList()> productsDownloading;
    std::function<QStringList()> readerThemesDownloading;
    std::function<void(const QString &productId, const QString &cancelType)> cancelDownloadZipFile;
    std::function<void(const QString &readerThemeId)> cancelDownloadReaderThemeZipFile;
    // Empties the shelf's records and product list.
    std::function<void()> emptyShelf;
    // Rebuilds the shelf view from the records.
    std::function<void()> forceReloadBookshelf;
    // At the end of a synchronisation's chain: the records of assigned ids
    // that the shelf lacks are made again from the product database and the
    // shelf is reloaded (nothing to do after a full success).
    std::function<void()> rebuildShelfFromDatabase;
    // Pushes the reader's unsent annotation changes; the completion restarts
    // the learning-record timer.
    std::function<void(std::function<void()> completion)> syncReaderDataWithServer;
    std::function<void()> syncTinCanInit;
};

// The synchronisation: the signed-in user's library brought up to date by
// running the sign-in chain again (mode 3) without signing out. Started by the
// header's sync button and, once a day, by a resumed launch. Class-level
// operations only; main queue.
class SyncManager
{
public:
    // Seconds between two automatic synchronisations.
    static constexpr qint64 kAutomaticSyncInterval = 86400;

    // Offline: the offline alert and nothing else. Online: marks the
    // synchronisation running, stores its start time, cancels the listed
    // downloads, empties the shelf and starts the chain on the database queue
    // with the saved credentials. Without them no chain starts: the
    // synchronisation ends as failed with "ID_ENTER_PASSWORD_MSG".
    static void beginSyncOperation();
    // The automatic synchronisation: true when it started one (the switch
    // "EnableTimerBasedSync" is on, the device is online and a day has passed
    // since "SYNCDATETIME", or none is stored).
    static bool invokeSync();
    // Ends the header's animation once a synchronisation is over (run at every
    // loader stop).
    static void checkForSyncFinish();
    static void updateUIForSyncBegin();
    // "SYNCDATETIME" set to now (removed), saved through the settings store.
    static void setSyncTime();
    static void resetSyncTime();

    // The installed operations (a copy) and their replacement; an entry left
    // empty keeps the one installed.
    static SyncOperations operations();
    static void setOperations(const SyncOperations &operations);
    // Back to the defaults.
    static void resetOperations();
};
