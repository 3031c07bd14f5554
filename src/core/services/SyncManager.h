#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What a synchronisation uses of the areas above the services other than the
// bookshelf (which it reaches through sessionShelf()): the library screen and
// the reader data. The composition root installs the real entries; each
// default does the least, but the filter update, which goes to the library
// screen on top.
struct SyncOperations
{
    // Rebuilds the open library's filter bar and shelf for an empty selection.
    std::function<void()> updateLibraryFilters;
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

    // The installed operations (a copy) and their replacement, whole: start
    // from operations() to change some entries.
    static SyncOperations operations();
    static void setOperations(const SyncOperations &operations);
    // Back to the defaults.
    static void resetOperations();
};
