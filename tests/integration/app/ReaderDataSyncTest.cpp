// The reader data around a book's opening and closing, and the timed push of
// the learning-record statements, against the demo tenant.
#include "DemoReaderSync.h"
#include "DemoServer.h"
#include "DemoTenant.h"
#include "support/TestText.h"

#include "core/app/ApplicationRoot.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/ProductLauncher.h"
#include "core/reader/ReaderSync.h"
#include "core/reader/StatementPush.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "platform/Reachability.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The demo server counts requests by path, so these strings serve both the count checks and the
// faults that slow a path down.
const QString kPushPath = QStringLiteral("/services/quorl/annotation/syncannotation");
const QString kPullPath = QStringLiteral("/services/quorl/annotation/getannotation");
const QString kStatementPath = QStringLiteral("/services/tincanreceiver/insertstatement.json");

// Signs a pupil in against the demo server with one ready audio product, "7", so that an opening
// shows up as a recorded segue. The work runs on serial queues and comes back through the main
// queue. Tests therefore wait with runMainUntil for the expected state, then drain and check
// again, which catches a request or opening too many.
class ReaderDataSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // A failed assertion here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        TestSupport::signedInAtDemo(demo.server(), s("pupil"), false);
        SessionState::shared().setStrUserName(s("pupil"));
        ui.contentView = &contentView;
        // A downloaded audio product under the library screen: an opening is one segue.
        ASSERT_TRUE(products.isValid());
        DataFolders::shared().setProductDownloadPath(products.path());
        QDir().mkpath(products.path() + s("/7"));
        // The file object closes when SetUp returns, so its byte is on disk before a test body
        // opens the product.
        QFile file(products.path() + s("/7/7.mp3"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // The record's key, the folder name and the launch book ID must all be "7" for the launch
        // to find the file.
        BookshelfManager::singletonInstance()->bookShelfProductsData().modify([](auto &records) {
            records.insert(s("7"), QVariantMap{{s("productType"), s("audio")}});
        });
        auto *library = new RecordingScreen(ScreenKind::Library, {}, &screens);
        library->setObjectName(s("library"));
        PresentationStack::shared().append(library);
        LaunchContext::shared().setLaunchBookID(s("7"));
    }
    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        // The timer stops before the drain, so no repeating pass is queued behind it. The
        // intervals are set on the class, not on the fixture, so a test's 0 or 50 would otherwise
        // carry over into the next test.
        StatementPush::stop();
        StatementPush::setIntervals(5000, 120000);
        drain();
        // Comes after the drain, so that queued work finishes while the screens are still on the
        // stack.
        PresentationStack::shared().clear();
        TestSupport::clearBundleOverlay();
        // Its session's open connections would hold up the server's stop.
        BookshelfManager::releaseSingletonInstance();
        ReaderSync::shared().releaseSession();
    }
    static void drain()
    {
        // Work on a queue may post to the main queue, which may post to a queue again; the second
        // round picks that up. Longer chains need a runMainUntil on their result first.
        for (int round = 0; round < 2; ++round) {
            for (SerialQueue *queue : Queues::shared().all())
                queue->drain();
            TestSupport::processMainQueue();
        }
    }
    // The row is written on the reader database queue, and callers count on it being there on
    // return.
    static void putUnsent(const QString &id, const QString &productId)
    {
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [&] {
            DataObjectReaderVO record;
            record.transactionId = id;
            record.content_id = productId;
            record.userName = s("pupil");
            record.type_id = s("3");
            record.strJSON = QString::fromUtf8(
                QJsonDocument(QJsonObject{{s("transactionId"), id}, {s("content_id"), productId}}).toJson());
            // A row with "false" here is one still to be sent: the tests that insert it expect a
            // push for it.
            record.isDirty = s("false");
            DatabaseReaderConnect::insertDataToProductInformationTable({record});
        });
    }
    // Counts since ui.calls was last cleared, so a test that loops over cases clears the calls
    // first.
    int opens() const { return int(ui.calls.filter(s("segue:library:")).size()); }
    // The pull the root hands the launcher, opening the product named in the launch context.
    void syncThenOpen()
    {
        // The callback reads the launch context again when it runs, so the product opened is the
        // one named there at that moment.
        ReaderSync::shared().pullReaderData(LaunchContext::shared().launchBookID(), [] {
            ApplicationRoot::productLauncher()->launchProduct(LaunchContext::shared().launchBookID());
        });
    }
    bool loaderShown() { return !ui.allHSLoadersForView(&contentView).isEmpty(); }

    // Members are destroyed in reverse order, so the download folder, the screens and the recorder
    // go before the server scope.
    DemoServerScope demo;
    RecordingUi ui;
    QObject contentView, screens;
    QTemporaryDir products;
};

} // namespace

// The cases share one fixture, so each pass resets the counts, the launch guard, the network and
// the user name by hand.
TEST_F(ReaderDataSync, ABookOpensOnceAfterItsReaderDataWhateverTheRoad)
{
    struct Case
    {
        const char *name;
        bool offline, signedIn;
        QStringList rowProducts; // one unsent row in each
        int pushes, pulls;
        bool atOnce; // launched before the call returned
    };
    // In the last case "7", "8" and "9 a&b" give one push each, while the pull is for the launched
    // product alone. The third ID holds a space and an ampersand, which need escaping in a query
    // or form body.
    const Case cases[] = {
        {"offline", true, true, {}, 0, 0, true},
        {"signed out", false, false, {}, 0, 0, true},
        {"nothing to send: the book pulled", false, true, {}, 0, 1, false},
        {"three products: three pushes, one pull", false, true, {s("7"), s("8"), s("9 a&b")}, 3, 1, false},
    };
    // Runs on across the cases, so no two rows share a transaction ID.
    int row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.calls.clear();
        demo->resetRequestCounts();
        // A guard left set by the case before would get this opening dropped as a second click.
        LaunchContext::shared().setIsProductLaunchInProgress(false);
        Reachability::setForcedOffline(c.offline);
        // Signed out here means the user name is gone from the settings; the session's own copy
        // from SetUp stays.
        if (!c.signedIn)
            SettingsStore::shared().dicAppSettings().remove(s(SettingsKeys::kUserName));
        for (const QString &product : c.rowProducts)
            putUnsent(QString::number(++row), product);

        syncThenOpen();
        // The media screen follows the file's copy on the operations queue:
        // even a direct launch has not opened it when the call returns.
        EXPECT_EQ(opens(), 0);
        EXPECT_EQ(LaunchContext::shared().isProductLaunchInProgress(), !c.atOnce)
            << "the guard is set only by a sequence that syncs";
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return opens() == 1; }));
        drain();
        EXPECT_EQ(opens(), 1);
        EXPECT_EQ(demo->requestCount(kPushPath), c.pushes);
        EXPECT_EQ(demo->requestCount(kPullPath), c.pulls);
        // An opening's push leaves this flag false, whereas the push at a book's closing leaves it
        // true.
        if (c.pushes > 0) {
            EXPECT_FALSE(SessionState::shared().isSyncOnly());
        }

        Reachability::setForcedOffline(false);
        SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("pupil"));
    }
}

TEST_F(ReaderDataSync, ASecondClickWhileASequenceRunsIsDropped)
{
    putUnsent(s("1"), s("7"));
    // The delay holds the first sequence in its push while the second call arrives. That call's
    // callback is dropped too, so one opening is expected, not two.
    demo->addFault({.path = kPushPath, .delayMs = 300});
    syncThenOpen();
    syncThenOpen();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return opens() == 1; }));
    drain();
    EXPECT_EQ(opens(), 1);
    EXPECT_EQ(demo->requestCount(kPushPath), 1);
    EXPECT_EQ(demo->requestCount(kPullPath), 1);
}

TEST_F(ReaderDataSync, TheCorvelRefreshGoesAlongsideOnlyWhenTheFeatureIsOn)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        DemoReaderSync::reset(demo.server());
        LaunchContext::shared().setIsProductLaunchInProgress(false);
        ui.calls.clear();
        // The feature is switched before signing in again, so the new session starts under the
        // changed setting.
        DemoTenant::setFeatureVisibility(demo.server(), s("CorvelVisibility"), on);
        TestSupport::signedInAtDemo(demo.server(), s("pupil"), false);
        syncThenOpen();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return opens() == 1; }));
        // The refresh runs beside the opening and may reach the server after it. With the feature
        // off this wait is met at once with 0, so the check after the drain is the one that would
        // catch a stray refresh.
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] { return int(DemoReaderSync::corvelRefreshes(demo.server()).size()) == (on ? 1 : 0); }));
        drain();
        EXPECT_EQ(DemoReaderSync::corvelRefreshes(demo.server()).size(), on ? 1 : 0);
    }
}

TEST_F(ReaderDataSync, AClosePushSendsWithoutPullingAndCompletesOnce)
{
    int completions = 0;
    // Nothing to send: NO at once from the reader database queue, no loader.
    ReaderSync::shared().pushReaderData([&] { ++completions; });
    // With no rows there is no request to wait for, so draining the queues is enough for the
    // completion to arrive.
    drain();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(loaderShown());

    putUnsent(s("1"), s("7"));
    putUnsent(s("2"), s("8"));
    ReaderSync::shared().pushReaderData([&] { ++completions; });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return completions == 2; }));
    drain();
    EXPECT_EQ(completions, 2);
    // Two products give two pushes but a single completion, which brings the counter from 1 to 2.
    EXPECT_EQ(demo->requestCount(kPushPath), 2);
    EXPECT_EQ(demo->requestCount(kPullPath), 0);
    EXPECT_TRUE(SessionState::shared().isSyncOnly());
    EXPECT_TRUE(loaderShown()) << "the caller takes the loader down";
    EXPECT_EQ(opens(), 0);
}

TEST_F(ReaderDataSync, StatementPassesRunOnOneTimerAndOnlyOnline)
{
    // The receiver refuses the one statement, so every pass sends it again.
    DemoReaderSync::Settings refusing;
    refusing.statementFailIds = {s("s1")};
    DemoReaderSync::configure(demo.server(), refusing);
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [] {
        DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("s1"), s("{\"id\":\"s1\"}"), {}});
    });

    Reachability::setForcedOffline(true);
    StatementPush::pushNow();
    drain();
    EXPECT_EQ(demo->requestCount(kStatementPath), 0) << "offline: no pass";
    Reachability::setForcedOffline(false);

    // The first pass comes at once and the repeat after 3,600,000 ms, an hour, so within the test
    // each start accounts for exactly one request.
    StatementPush::setIntervals(0, 60 * 60 * 1000);
    StatementPush::start();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(kStatementPath) == 1; }));
    // The first pass must have ended before the restart, since a pass started while another runs
    // sends nothing.
    drain();
    StatementPush::start();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(kStatementPath) == 2; }));
    drain();
    EXPECT_EQ(StatementPush::timerCount(), 1) << "a restart replaces the timer";

    // The repeating timer's passes.
    StatementPush::setIntervals(0, 50);
    StatementPush::start();
    // The count stands at 2 and the start's own pass makes it 3, so reaching 5 takes at least two
    // repeats. The timer may run past 5 before the check, hence no exact count.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(kStatementPath) >= 5; }));
    EXPECT_EQ(StatementPush::timerCount(), 1);
}

TEST_F(ReaderDataSync, AStatementPassDeletesTheRowItSentNotTheRowNamedInsideTheStatement)
{
    // Row "x" holds statement s1 (taken); row "s1" holds statement s3, which
    // the receiver refuses, so that row must stay for the next pass.
    DemoReaderSync::Settings refusing;
    refusing.statementFailIds = {s("s3")};
    DemoReaderSync::configure(demo.server(), refusing);
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [] {
        DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("x"), s("{\"id\":\"s1\"}"), {}});
        DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("s1"), s("{\"id\":\"s3\"}"), {}});
    });
    StatementPush::pushNow();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(kStatementPath) == 2; }));
    // The answer to the second request may still be in work when the count reaches 2; the drain
    // lets the deletion land before the table is read.
    drain();
    QStringList left;
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(),
                            [&] { left = DatabaseReaderConnect::getDataFromProductTinCanInformationTable(); });
    // The table returns statement texts, not row names. Deleting by the ID inside the sent
    // statement would have removed row "s1" and left {"id":"s1"} here instead.
    EXPECT_EQ(left, QStringList{s("{\"id\":\"s3\"}")});
}

TEST_F(ReaderDataSync, ASecondPassStartedWhileOneRunsSendsNothing)
{
    // A slow receiver keeps the first pass running while the second starts:
    // both would read the same rows and send each statement twice.
    demo->addFault({.path = kStatementPath, .delayMs = 200, .count = 2});
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [] {
        for (const char *id : {"s1", "s2"})
            DatabaseReaderConnect::insertDataToProductTinCanInformationTable(
                {s(id), QStringLiteral("{\"id\":\"%1\"}").arg(s(id)), {}});
    });
    StatementPush::pushNow();
    StatementPush::pushNow();
    // Two requests are the first pass complete. A second pass over the same rows would bring up to
    // four, which the exact count after the drain would show.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return demo->requestCount(kStatementPath) >= 2; }));
    drain();
    EXPECT_EQ(demo->requestCount(kStatementPath), 2);
    EXPECT_EQ(DemoReaderSync::statementIds(demo.server()), (QStringList{s("s1"), s("s2")}));
}
