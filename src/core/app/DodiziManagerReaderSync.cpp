// Reader data around the opening and closing of a book, and the push of the
// queued learning-record statements.
#include "core/app/AppLog.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/ReaderWebServices.h"
#include "core/services/TenantSettingsManager.h"
#include "core/services/TinCanWebServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/LaunchContext.h"
#include "core/state/SettingsKeys.h"
#include "core/ui/ReaderScreen.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"

#include <QPointer>
#include <QTimer>

#include <atomic>

namespace {

// "Signed in" here means a user name is stored, whatever it holds.
bool hasStoredUserName()
{
    return SettingsStore::shared().dicAppSettings().contains(QString::fromLatin1(SettingsKeys::kUserName));
}

std::shared_ptr<URLSessionManager> httpSession()
{
    return BookshelfManager::singletonInstance()->httpSessionManager();
}

// Main queue only.
QObject *mainContentView()
{
    ScreenPlatform *screens = UiServices::screens();
    return screens ? screens->mainContentView() : nullptr;
}

// The product named when the book opens, not when the sequence started.
void openLaunchedProduct()
{
    BookshelfManager::singletonInstance()->launchProduct(LaunchContext::shared().launchBookID());
}

// One state shared by the start, the passes and the stop. The two atomics are touched from several
// queues; the timer and its count belong to the main thread.
struct StatementPush
{
    // Milliseconds: the first pass comes 5 s after the start, the following ones every 2 minutes.
    int firstMs = 5000;
    int repeatMs = 120000;
    // The repeating timer, main thread only; how many exist (one at most).
    QPointer<QTimer> timer;
    // Lowered by the timer's destroyed signal, so it follows the objects really alive, whichever
    // code deletes them.
    int liveTimers = 0;
    // Bumped at stop: a start task still waiting then does nothing.
    std::atomic<quint64> generation{0};
    // Claimed when a pass starts and released on the queue where it ends, so two passes cannot
    // read and send the same rows side by side.
    std::atomic<bool> passRunning{false};
};

StatementPush &statementPush()
{
    static StatementPush push;
    return push;
}

} // namespace

// Exchanges reader data first, then opens the product. The database queue reads the unsynced rows;
// if there are some they are pushed, else the data are only pulled. Both completions ignore the
// result, so a failed exchange still opens the book.
void DodiziManager::syncAndGetReaderDataWithServer()
{
    LaunchContext &launch = LaunchContext::shared();
    // With no network or no user there is nothing to exchange: the book opens at once, on the
    // caller's thread, and the launch flag is left alone.
    if (!Utility::checkInternetConnectivity() || !hasStoredUserName()) {
        openLaunchedProduct();
        return;
    }
    if (launch.isProductLaunchInProgress()) {
        qCInfo(lcApp) << "book launch already running: request dropped";
        return;
    }
    // Set before the first queue hop, so a second request arriving while the rows are still being
    // read is already dropped.
    launch.setIsProductLaunchInProgress(true);
    qCInfo(lcApp) << "reader data pull started";
    // The reader's page gets ready while the reader data are pulled.
    MainQueue::async([] { ReaderScreen::prepare(); });
    readerDatabaseQueue().async([this] {
        const ReaderWebServices::UnsyncedAnnotationData rows =
            DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable();
        if (!rows.isEmpty()) {
            // False marks a push that belongs to an opening;
            // syncReaderDataWithServerWithCompletion sets true for a push alone. It is set before
            // the push is queued, so the push finds it in place.
            setIsSyncOnly(false);
            MainQueue::async([this, rows] {
                Utility::startHSLoaderInView(mainContentView());
                // Queued from inside the main task, so the loader is requested before the push can
                // begin.
                operationsQueue().async([rows] {
                    // The book is pulled once, after every push has ended.
                    ReaderWebServices::sharedInstance()->callToReaderSyncServiceForUnsyncedAnnotationData(
                        httpSession(), rows, true, [](bool) {
                            qCInfo(lcApp) << "reader data pull ended";
                            MainQueue::async(openLaunchedProduct);
                        });
                });
            });
        } else {
            MainQueue::async([] {
                Utility::startHSLoaderInView(mainContentView(), CustomLocalizedString(""), QString());
                ReaderWebServices::sharedInstance()->callToReaderGetServiceWithCompletionBlock(httpSession(), [](bool) {
                    qCInfo(lcApp) << "reader data pull ended";
                    // Back to the main queue for the screen work; the loader goes down before the
                    // book opens.
                    MainQueue::async([] {
                        Utility::stopHSLoaderInView(mainContentView());
                        openLaunchedProduct();
                    });
                });
            });
        }
        // Queued for both branches, and the opening does not wait for it. Its order against the
        // push is not fixed, since the push reaches this queue by way of the main queue.
        operationsQueue().async([] {
            const QString corvel = QStringLiteral("CorvelVisibility");
            if (TenantSettingsManager::isFeatureAvailable(corvel) &&
                TenantSettingsManager::areConfigurationsAvailableForFeature(corvel))
                ReaderWebServices::sharedInstance()->refreshCorvelDatabase(httpSession());
        });
    });
}

// Pushes unsynced rows without opening a book. The completion runs on the caller's thread when
// offline or signed out, on the reader database queue when there are no rows, and else wherever
// the service calls back. It must switch to the main queue itself before touching a screen.
void DodiziManager::syncReaderDataWithServerWithCompletion(const std::function<void()> &completion)
{
    // Calling an empty std::function throws, so a missing completion becomes one that does
    // nothing.
    const std::function<void()> done = completion ? completion : [] {};
    if (!Utility::checkInternetConnectivity() || !hasStoredUserName()) {
        done();
        return;
    }
    readerDatabaseQueue().async([this, done] {
        const ReaderWebServices::UnsyncedAnnotationData rows =
            DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable();
        if (rows.isEmpty()) {
            done();
            return;
        }
        setIsSyncOnly(true);
        // The caller takes the loader down.
        MainQueue::async([] { Utility::startHSLoaderInView(mainContentView()); });
        operationsQueue().async([rows, done] {
            ReaderWebServices::sharedInstance()->callToReaderSyncServiceForUnsyncedAnnotationData(
                httpSession(), rows, false, [done](bool) { done(); });
        });
    });
}

// The generation is captured now and compared when the delay ends. Started at 0 and stopped within
// 5 s, the task finds 1 and leaves; a new start captures 1 and goes through.
void DodiziManager::syncTinCanInit()
{
    StatementPush &push = statementPush();
    const quint64 generation = push.generation.load();
    MainQueue::after(push.firstMs, [generation] {
        StatementPush &push = statementPush();
        if (generation != push.generation.load())
            return;
        // A restart replaces the running timer: one at most.
        delete push.timer.data();
        // The timer first fires after a full interval, so without this direct call the first push
        // would come 125 s after the start instead of 5 s.
        singletonInstance()->syncTinCanDataWithServer();
        auto *timer = new QTimer;
        ++push.liveTimers;
        QObject::connect(timer, &QObject::destroyed, [] { --statementPush().liveTimers; });
        // The timer has no parent: it lives until a restart or stopStatementPush deletes it
        // through this pointer.
        push.timer = timer;
        timer->setInterval(push.repeatMs);
        QObject::connect(timer, &QTimer::timeout, [] { singletonInstance()->syncTinCanDataWithServer(); });
        timer->start();
    });
}

// One pass: claim the flag, read the queued statements on the reader database queue, send them on
// the statements queue. The offline return comes before the claim and so has nothing to release.
void DodiziManager::syncTinCanDataWithServer()
{
    if (!Utility::checkInternetConnectivity())
        return;
    StatementPush &push = statementPush();
    // The exchange tests and claims in one step, so of two callers arriving together just one sees
    // false and goes on.
    if (push.passRunning.exchange(true)) {
        qCInfo(lcApp) << "statement push still running: this pass skipped";
        return;
    }
    readerDatabaseQueue().async([] {
        const QueuedStatements statements =
            DatabaseReaderConnect::getQueuedStatementsFromProductTinCanInformationTable();
        if (statements.isEmpty()) {
            // No sending task follows here, so the flag has to be released at once, or later
            // passes would all be skipped.
            statementPush().passRunning.store(false);
            return;
        }
        Queues::shared().statementsQueue().async([statements] {
            TinCanWebServices::sharedInstance()->callToTinCanSyncService(statements);
            statementPush().passRunning.store(false);
        });
    });
}

// The first delay is read when syncTinCanInit is called, the repeat when its delayed task runs. A
// timer already running keeps its old interval.
void DodiziManager::setStatementPushIntervals(int firstMs, int repeatMs)
{
    statementPush().firstMs = firstMs;
    statementPush().repeatMs = repeatMs;
}

int DodiziManager::statementPushTimerCount()
{
    return statementPush().liveTimers;
}

// Call it on the main thread, where the timer lives. The new generation cancels a start still
// waiting, and the delete ends the running timer; a pass already queued still runs to its end.
void DodiziManager::stopStatementPush()
{
    StatementPush &push = statementPush();
    push.generation.fetch_add(1);
    delete push.timer.data();
}
