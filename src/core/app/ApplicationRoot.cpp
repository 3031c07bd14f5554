#include "core/app/ApplicationRoot.h"

#include "core/app/AppLog.h"
#include "core/app/AppSetup.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfInstall.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/BookshelfSessionShelf.h"
#include "core/bookshelf/PendingTasks.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/bookshelf/ReaderThemesDownloadServices.h"
#include "core/launch/LibraryAccess.h"
#include "core/launch/ProductLauncher.h"
#include "core/notifications/NotificationsInstall.h"
#include "core/packages/PackagesInstall.h"
#include "core/packages/ReaderEngineInstall.h"
#include "core/packages/ReaderEngineUpdate.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/reader/ReaderSync.h"
#include "core/reader/StatementPush.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/PackageChecks.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/ServiceHooks.h"
#include "core/services/ServicesDataInfo.h"
#include "core/services/SessionDependencies.h"
#include "core/services/SessionShelf.h"
#include "core/services/SyncManager.h"
#include "core/services/TinCanWebServices.h"
#include "core/services/WebServices.h"
#include "core/state/AppState.h"
#include "core/state/BookshelfStores.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "core/state/UpdateNotifier.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "platform/CredentialStore.h"
#include "platform/MainQueue.h"
#include "platform/Sqlite.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::recursive_mutex rootMutex;
std::atomic<bool> started{false};
// Main queue only.
std::shared_ptr<ProductLauncher> &launcherSlot()
{
    static auto *const slot = new std::shared_ptr<ProductLauncher>;
    return *slot;
}

} // namespace

DodiziManager *ApplicationRoot::manager()
{
    static DodiziManager *const theManager = new DodiziManager;
    if (!started.load(std::memory_order_acquire))
        start();
    return theManager;
}

BookshelfStores &ApplicationRoot::bookshelfStores()
{
    static BookshelfStores *const stores = new BookshelfStores;
    return *stores;
}

std::shared_ptr<BookshelfManager> ApplicationRoot::bookshelf()
{
    return BookshelfManager::singletonInstance();
}

std::shared_ptr<ProductLauncher> ApplicationRoot::makeProductLauncher()
{
    return std::make_shared<ProductLauncher>([] { return BookshelfManager::singletonInstance(); },
                                             // The reader data synchronised before a book opens.
                                             [](const QString &productId, std::function<void()> open) {
                                                 ReaderSync::shared().pullReaderData(productId, std::move(open));
                                             },
                                             &ApplicationRoot::installReaderEngine);
}

void ApplicationRoot::installReaderEngine(std::function<void(bool installed)> completion)
{
    Queues::shared().operationsQueue().async(
        [completion = std::move(completion)] { ReaderEngineInstall::install(completion); });
}

std::shared_ptr<ProductLauncher> ApplicationRoot::productLauncher()
{
    if (!launcherSlot())
        launcherSlot() = makeProductLauncher();
    return launcherSlot();
}

LibraryAccess ApplicationRoot::libraryAccess()
{
    return LibraryAccess(&ApplicationRoot::bookshelf, bookshelfStores(), &ApplicationRoot::productLauncher);
}

void ApplicationRoot::setProductLauncherForTesting(std::shared_ptr<ProductLauncher> launcher)
{
    launcherSlot() = std::move(launcher);
}

void ApplicationRoot::installSessionOperations()
{
    // Rank 6, the bookshelf: what sign-in, sign-out and synchronisation need of it.
    static auto *const shelf = new BookshelfSessionShelf;
    setSessionShelf(shelf);
    setSessionOperations([](SessionDependencies &session) {
        installNotifications(session);
        // Rank 8, the operations object's own.
        session.logOutUserWithUpgrade = [](bool upgrade) { manager()->logOutUserWithUpgrade(upgrade); };
        session.autoLoginWithDelay = [](bool withDelay) { manager()->autoLoginWithDelay(withDelay); };
    });
}

void ApplicationRoot::installSyncOperations()
{
    SyncOperations sync = SyncManager::operations();
    sync.syncReaderDataWithServer = [](std::function<void()> completion) {
        ReaderSync::shared().pushReaderData(std::move(completion));
    };
    sync.syncTinCanInit = [] { StatementPush::start(); };
    SyncManager::setOperations(sync);
    // Every loader stop may be the end of a synchronisation's display. An
    // observer installed already (a test's recorder) is kept.
    if (!UiServices::loaderStopObserver())
        UiServices::setLoaderStopObserver([] { SyncManager::checkForSyncFinish(); });
}

void ApplicationRoot::start()
{
    std::lock_guard lock(rootMutex);
    if (started.load())
        return;
    // 1. The hook slots, each area filling its own in rank order, before any
    // queue can run a task that reads them.
    SyncManager::resetOperations();
    // Rank 5, the services.
    installServiceHooks();
    // Rank 6, the bookshelf: its holders and download reports.
    installBookshelf(bookshelfStores());
    // Rank 6, the runtime packages.
    installPackages();
    packageChecks().getUpdatedReaderService = [](const QString &engine, bool existingData,
                                                 PackageChecks::Completion done) {
        ReaderEngineUpdate::check(engine, existingData, std::move(done));
    };
    // Rank 8, the root's own; the session installer also hands over the
    // bookshelf's session shelf.
    installSessionOperations();
    installSyncOperations();
    TinCanWebServices::sharedInstance()->setPassesStopped(false);
    // 2. Shared state; its queues start here.
    AppState::start();
    // 3. The product and reader databases are handed their folders.
    DatabaseConnect::setDataFolderSource([] { return DataFolders::shared().dataDownloadPath(); });
    DatabaseReaderConnect::setDataFolderSource([] { return DataFolders::shared().readerDataPath(); });
    // 4. The objects of the areas.
    WebServices::singletonInstance();
    SSOLoginData::sharedInstance();
    ServicesDataInfo::sharedInstance();
    BookshelfManager::singletonInstance();
    UpdateNotifier::instance();
    started.store(true, std::memory_order_release);
}

void ApplicationRoot::drainQueues()
{
    Queues &queues = Queues::shared();
    if (!MainQueue::isMainThread()) {
        for (SerialQueue *queue : queues.all())
            queue->drain();
        return;
    }
    // A task on one queue may queue work on another or on the main queue, so
    // the queues are drained in rounds while the main queue keeps running.
    for (int round = 0; round < 3; ++round) {
        auto pending = std::make_shared<std::atomic<int>>(int(queues.all().size()));
        for (SerialQueue *queue : queues.all())
            queue->async([pending] { pending->fetch_sub(1); });
        while (pending->load() > 0) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(1);
        }
        QCoreApplication::sendPostedEvents();
    }
}

void ApplicationRoot::drainKeyringQueue(std::chrono::milliseconds bound, bool quitting)
{
    // Writes and removals still queued for the keyring reach it here, while
    // the application object (which the keyring library needs) still exists.
    if (!quitting) {
        SavedCredentials::flushPendingWrites();
        return;
    }
    if (!CredentialStore::shutdown(bound))
        qCWarning(lcApp) << "quit: not every saved credential reached the keyring";
}

void ApplicationRoot::shutdown()
{
    stop(true);
}

void ApplicationRoot::stop(bool quitting)
{
    std::lock_guard lock(rootMutex);
    if (!started.load())
        return;
    const auto keyringDeadline = std::chrono::steady_clock::now() + kKeyringDrainBound;
    // 1. Work still queued, on the serial queues and on the main queue. At
    // quit, a task waiting on a slow keyring must not hold it up: once the
    // bound has passed the keyring is given up, and such a wait answers from
    // memory.
    std::unique_ptr<QTimer> giveUpOnKeyring;
    if (quitting && MainQueue::isMainThread()) {
        giveUpOnKeyring = std::make_unique<QTimer>();
        giveUpOnKeyring->setSingleShot(true);
        QObject::connect(giveUpOnKeyring.get(), &QTimer::timeout,
                         [] { (void)CredentialStore::shutdown(std::chrono::milliseconds(0)); });
        giveUpOnKeyring->start(kKeyringDrainBound);
    }
    // No new statement push; a running one stops before its next statement.
    StatementPush::stop();
    TinCanWebServices::sharedInstance()->setPassesStopped(true);
    // Picture downloads report into the bookshelf and the queues: they end first.
    if (!ImageDownloadQueue::waitForAllWorkers(quitting ? 2000 : 40000))
        qCWarning(lcApp) << "stop: picture downloads still running";
    drainQueues();
    giveUpOnKeyring.reset();
    // 2. Secrets on their way to the keyring; what it confirms may change the settings.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(keyringDeadline - std::chrono::steady_clock::now());
    drainKeyringQueue(std::max(left, std::chrono::milliseconds(0)), quitting);
    // 3. Saves asked for, written now.
    SettingsStore::shared().flushPendingSaves();
    // 4. The objects of the areas, in reverse order of start().
    AppSetup::stopWatchdog();
    // Transfers stop (their partial files stay) before the bookshelf goes.
    ProductDownloadServices::resetForTesting();
    ReaderThemesDownloadServices::resetForTesting();
    BookshelfManager::releaseSingletonInstance();
    launcherSlot().reset();
    ReaderSync::shared().releaseSession();
    WebServices::releaseSharedInstance();
    // 5. The shared state, its queues last. A task still running meanwhile
    // finds everything in place.
    AppState::stop();
    // 6. The database connections kept open between calls: no queue runs a
    // call any more, and the last close of each file moves its WAL into it.
    Sqlite::Connection::closePooled();
    started.store(false, std::memory_order_release);
}

void ApplicationRoot::startupDone()
{
    Sqlite::setStartupDone(true);
}

void ApplicationRoot::resetForTesting()
{
    std::lock_guard lock(rootMutex);
    if (QCoreApplication::instance() && MainQueue::isMainThread())
        QCoreApplication::sendPostedEvents();
    stop(false);
    // What a new process would not know.
    SavedCredentials::forgetCachedValues();
    SSOLoginData::sharedInstance()->clearSSOCachedData();
    ServicesDataInfo::sharedInstance()->clearTokenServiceInfo();
    resetPackageChecks();
    ReaderEngineUpdate::resetForTesting();
    PresentationStack::shared().clear();
    start();
}
