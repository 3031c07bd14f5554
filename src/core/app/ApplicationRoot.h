#pragma once

#include <chrono>
#include <functional>
#include <memory>

class BookshelfManager;
class DodiziManager;
class LibraryAccess;
class ProductLauncher;
struct BookshelfStores;

// The composition root: the one place that makes the process-wide objects, in
// order, and tears them down in reverse.
//
// start():    the hook slots, each area's install function in rank order, then
//             the root's own (before any queue runs a task), the shared state (queues, settings, data folders,
//             session, filters), the product database's folder, then the
//             objects of the areas (service registry, single sign-on data,
//             bookshelf, update notifier).
// shutdown(): at quit, on the main thread, before the application object
//             goes: every queue drained (the main queue kept running, since
//             queued tasks may wait for it), the keyring queue drained and
//             its thread stopped (what the keyring confirms may change the
//             settings), the waiting saves written, then the objects dropped,
//             the queues last. The keyring gets kKeyringDrainBound from the
//             start of the quit, tasks waiting on it included.
//
// main() calls start() first and shutdown() after the event loop has ended;
// every singletonInstance()/shared() accessor keeps working, making what it
// needs on first use when nothing has started the root (a test of one area).
class ApplicationRoot
{
public:
    static void start();
    static void shutdown();
    // A fresh process for the next test, the files on disk kept: shutdown(),
    // then the values a new process would not have are forgotten, then start().
    static void resetForTesting();
    // Start-up is over once the main window shows: from then on no database
    // is used on the main thread (platform/Sqlite reports it).
    static void startupDone();

    // The operations object; made by start() and kept for the whole process
    // (it holds no state, so a task that kept its address stays safe).
    static DodiziManager *manager();

    // The bookshelf's holders: made on first use and kept for the whole
    // process (emptied when the bookshelf is dropped), so a reference handed
    // out stays valid.
    static BookshelfStores &bookshelfStores();
    // The signed-in user's bookshelf: the screens' door to its operations.
    static std::shared_ptr<BookshelfManager> bookshelf();

    // The one door for opening a product, wired to the reader-data pull and
    // the reader engine's install; made at first use and dropped by a stop.
    // Main queue.
    static std::shared_ptr<ProductLauncher> productLauncher();
    // A test's own launcher (its own pull, say) in place of the root's, until
    // the next stop; none: the root's again.
    static void setProductLauncherForTesting(std::shared_ptr<ProductLauncher> launcher);
    // What the library's screens are handed: bookshelf(), a read-only
    // bookshelfStores() and productLauncher(), each asked at use.
    static LibraryAccess libraryAccess();
    // The reader engine's install the launcher is handed: on the operations
    // queue, whoever asks (it reads the product database); the completion
    // runs there.
    static void installReaderEngine(std::function<void(bool installed)> completion);

    // The bound on the keyring queue's drain at quit.
    static constexpr std::chrono::milliseconds kKeyringDrainBound{5000};

private:
    // The session operations of the operations object (sign-out, automatic
    // sign-in), laid with the bookshelf's over the session table's defaults.
    static void installSessionOperations();
    // The synchronisation's reader-data and learning-record operations, and
    // its finish check at every loader stop.
    static void installSyncOperations();
    static std::shared_ptr<ProductLauncher> makeProductLauncher();
    static void drainQueues();
    // quitting: the keyring thread stops for good (the keyring library stays
    // bound to it); a reset for tests only waits for the keyring queue.
    static void stop(bool quitting);
    static void drainKeyringQueue(std::chrono::milliseconds bound, bool quitting);
};
