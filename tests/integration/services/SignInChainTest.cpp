// The sign-in chain end to end against the demo tenant, with recording screens.
#include "ChainScreens.h"
#include "ServicesFixture.h"

#include "DemoCatalogue.h"
#include "DemoUsers.h"
#include "core/app/ApplicationRoot.h"
#include "core/app/SplashLaunch.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/PendingTasks.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/UserLogin.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "platform/HttpClient.h"
#include "platform/Reachability.h"
#include "platform/Sqlite.h"
#include "support/DemoServicePaths.h"
#include "support/ForwardingShelf.h"
#include "support/TestThreadDatabase.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>

#include <atomic>
#include <functional>
#include <optional>

namespace {

using DemoServicePaths::kAssignedPath;
using DemoServicePaths::kConfigPath;
using DemoServicePaths::kModulePath;
using DemoServicePaths::kTokenPath;
// Counted on the demo server: the number of requests here shows how the product ids were split
// into batches, and 0 shows that the chain stopped or had nothing to ask for.
const QString kDetailsPath = QStringLiteral("/services/catalog/productdetaillist.json");
// The full text under which the recording screens log the segue in ui.calls. The tests look for
// the whole string, so the prefix must stay equal to what the screens write.
const QString kSegue = QStringLiteral("segue:signIn:") + QString::fromLatin1(kLoginToLibrarySegue);

// The bookshelf, but for the shelf reloads, which are only counted.
class ReloadCountingShelf : public ForwardingShelf
{
public:
    // Does not forward the call. A test that needs a real reload calls BookshelfManager directly,
    // as the pupil test does.
    void reloadBookshelf() override { reloads += 1; }
    // Atomic, so a reload may be counted on one thread while the test thread polls the number.
    std::atomic<int> reloads{0};
};

// A test arranges the demo server, calls signIn, then expectEndedOnce, and then reads the recorded
// screens, records, rows and request counts. Reading them before expectEndedOnce could miss work
// that is still queued behind the end callback.
class SignInChain : public ServicesFixture
{
protected:
    void SetUp() override
    {
        // The base comes first, because the hooks and the feature switch below need its demo
        // server and session. TearDown runs the other way round and ends with the base.
        ServicesFixture::SetUp();
        ui.showSignIn();
        shelf.emplace();
        SessionDependencies &session = sessionDependencies();
        // A changed tenant configuration signs out and in again; here only recorded.
        session.logOutUserWithUpgrade = [this](bool) { updateSignOuts += 1; };
        // Does nothing, so no automatic sign-in can add to the ends or requests that a test
        // counts.
        session.autoLoginWithDelay = [](bool) {};
        // Stands in for the player check: it counts the call and reports success at once. Calling
        // done matters, as whoever asked for the check is waiting on its completion.
        packageChecks().getCorvelPlayer = [this](PackageChecks::Completion done) {
            packageChecksRun += 1;
            done(true);
        };
        // The Corvel player check applies to learners and teachers with products.
        DemoTenant::setFeatureVisibility(demo.server(), QStringLiteral("CorvelVisibility"), true);
    }

    void TearDown() override
    {
        // The forced offline state is static and would outlive this fixture, so it is lifted here
        // even though one failure case alone sets it.
        Reachability::setForcedOffline(false);
        ImageDownloadQueue::waitForAllWorkers(20000);
        // The 2-second and 1-second delayed steps of a failed sign-in run out here.
        TestSupport::processMainQueue();
        // Dropped after the workers and the main queue have finished, so that late steps still
        // meet the counting shelf, and before the base takes down what lies beneath it.
        shelf.reset();
        ServicesFixture::TearDown();
    }

    // Starts the chain as the sign-in screen does and waits for its end.
    void signIn(const QString &user, const QString &password, int mode = 1)
    {
        // Starting again from zero lets one test sign in twice and have expectEndedOnce judge the
        // second run by itself.
        ends = 0;
        sessionDependencies().loginWithUsername(user, password, mode, [this](bool signedIn) {
            // The result is stored before the count goes up. A waiter that sees ends above 0
            // therefore reads the result of this run and not of the one before.
            lastSignedIn = signedIn;
            ends += 1;
        });
        // A fatal assertion in a helper leaves the helper and not the test body, so after a
        // timeout the test goes on and its own checks fail as well.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return ends > 0; }, 20000));
    }

    // The chain's work queued after its end has run; it ended once.
    void expectEndedOnce()
    {
        // The order is operations, database, main, so that work handed on from one queue to a
        // later one still runs before the count is read. A second call of the end callback from
        // such work would make ends 2.
        Queues::shared().operationsQueue().drain();
        Queues::shared().databaseQueue().drain();
        TestSupport::processMainQueue();
        EXPECT_EQ(ends, 1);
    }

    static QString column(const char *sql, const QString &id)
    {
        // Lets this thread use the database for the length of the call. Locals are destroyed in
        // reverse order, so the statement goes first, then the connection, and the allowance last.
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection c;
        c.open(DatabaseConnect::connectToDatabase(), Sqlite::OpenMode::ReadWrite);
        Sqlite::Statement st = c.prepare(QString::fromLatin1(sql));
        if (!st.isValid() || !st.bindAll(QStringList{id}) || !st.next())
            return QStringLiteral("<none>");
        return st.text(0);
    }

    // Joins folder, id and kind: id "101" with "_GRID_THUMBNAIL" gives "101_GRID_THUMBNAIL.png" in
    // the download folder.
    static QString picture(const QString &id, const char *kind)
    {
        return DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + id + QLatin1String(kind) +
               QStringLiteral(".png");
    }

    // A row of an earlier session, as the product database keeps it.
    void storeRow(int id)
    {
        // The record is made from a demo catalogue entry by the application's own builder, so the
        // row has the same shape as one stored by a real sign-in.
        const auto built = BookshelfRecords::buildRecordFromEntry(
            DemoCatalogue::makeEntry(id, demo->baseUrl()).toVariantMap(), QString::number(id),
            DataFolders::shared().dataDownloadPath(), QDateTime::currentDateTimeUtc());
        // The insert returns one flag per product. One product goes in, so exactly one true is
        // expected.
        ASSERT_EQ(
            onTestThread([&] {
                return DatabaseConnect::insertOrUpdateCatalogueProducts({{built.record, QString::number(id), {}}});
            }),
            QList<bool>{true});
    }

    QStringList alertMessages() const { return ui.alertMessages(); }

    ChainUi ui;
    // Optional, so that its life can begin after the base set-up and end before the base tear-down
    // instead of following the fixture object.
    std::optional<ReloadCountingShelf> shelf;
    // Atomic because the hooks and the end callback may run on a queue's thread while the test
    // thread reads. signIn resets ends, but the other two add up over every sign-in of a test.
    std::atomic<int> ends{0}, updateSignOuts{0}, packageChecksRun{0};
    std::atomic<bool> lastSignedIn{false};
};

} // namespace

TEST_F(SignInChain, PupilReachesTheLibraryBySegueWithRecordsRowsAndPictures)
{
    // A stored product no longer assigned stays off the shelf.
    DemoCatalogue::setSize(demo.server(), 5);
    // The five catalogue products have the ids 101 to 105, and the pupil is assigned 101 to 103.
    // Row 105 is thus known to catalogue and database and must still stay off the shelf.
    storeRow(105);
    const auto fresh = BookshelfManager::singletonInstance();
    // Both ids are 0 beforehand, so the non-zero value found later must come from this sign-in.
    ASSERT_EQ(fresh->primaryPreProcessingSessionID(), 0u);
    ASSERT_EQ(fresh->unpacking().secondryPreProcessingSessionID(), 0u);
    signIn(QStringLiteral("pupil"), QStringLiteral("demo123"));
    EXPECT_TRUE(lastSignedIn);
    expectEndedOnce();
    // A new preprocessing session: one random 32-bit number in both.
    const quint64 session = BookshelfManager::singletonInstance()->primaryPreProcessingSessionID();
    EXPECT_NE(session, 0u);
    EXPECT_LE(session, quint64(UINT32_MAX));
    EXPECT_EQ(BookshelfManager::singletonInstance()->unpacking().secondryPreProcessingSessionID(), session);
    EXPECT_EQ(ui.calls.count(kSegue), 1);
    EXPECT_EQ(ScreenInterfaces::topScreenKind(), ScreenKind::Library);
    EXPECT_TRUE(SessionState::shared().isUserLoggedIn());
    EXPECT_EQ(packageChecksRun, 1);
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    EXPECT_TRUE(ui.allHSLoadersForView(&ui.root).isEmpty());
    // Three ids fit into one batch, hence a single detail request.
    EXPECT_EQ(demo->requestCount(kDetailsPath), 1);

    const QStringList assigned{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")};
    const auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
    for (const QString &id : assigned) {
        EXPECT_TRUE(records.contains(id)) << id.toStdString();
        EXPECT_EQ(column("SELECT count(*) FROM Products WHERE ProductId=?", id), QStringLiteral("1"))
            << id.toStdString();
        EXPECT_NE(column("SELECT count(*) FROM ProductFilters WHERE ProductId=?", id), QStringLiteral("0"))
            << id.toStdString();
        for (const char *kind : {"_GRID_THUMBNAIL", "_LIST_THUMBNAIL"})
            EXPECT_TRUE(QFile::exists(picture(id, kind))) << id.toStdString() << kind;
    }
    EXPECT_TRUE(onTestThread([] {
                    return DatabaseConnect::getCollectionNamesFromProductCollection();
                }).contains(QStringLiteral("All Books")));
    // This local list hides the fixture's shelf member for the rest of the test.
    QStringList shelf = BookshelfManager::singletonInstance()->bookShelfProductIDList().get();
    // The order on the shelf is not under test. Sorting as text is enough, since the ids have
    // equal length.
    shelf.sort();
    EXPECT_EQ(shelf, assigned);
    // The shelf query shows all three to the pupil.
    BookshelfManager::singletonInstance()->bookShelfProductIDList().set({});
    // Goes to the manager itself, as the fixture's shelf would merely count. The list was emptied
    // just before, so its next content can come from the stored rows alone, where 105 is present
    // too.
    BookshelfManager::singletonInstance()->reloadBookshelf();
    ASSERT_TRUE(TestSupport::runMainUntil(
        [] { return !BookshelfManager::singletonInstance()->bookShelfProductIDList().get().isEmpty(); }));
    shelf = BookshelfManager::singletonInstance()->bookShelfProductIDList().get();
    shelf.sort();
    EXPECT_EQ(shelf, assigned);
}

TEST_F(SignInChain, ManyProductsMergeWithAtMostFourPicturesAtOnceAndOneCompletion)
{
    // Naming the user also assigns the products, so the pupil now has 101 to 112.
    DemoCatalogue::setSize(demo.server(), 12, QStringLiteral("pupil"));
    // Every picture takes a while, so the fetches overlap.
    DemoFault slow;
    slow.delayMs = 100;
    // Twelve products with a grid and a list picture each make 24 requests, so the delay lasts for
    // the whole set.
    slow.count = 24;
    slow.query = QStringLiteral("rand=");
    demo->addFault(slow);
    signIn(QStringLiteral("pupil"), QStringLiteral("demo123"));
    EXPECT_TRUE(lastSignedIn);
    expectEndedOnce();
    // The chain's end does not wait for the picture workers here. They are awaited first, and the
    // main queue is then run for the completions they may have posted.
    ImageDownloadQueue::waitForAllWorkers(20000);
    TestSupport::processMainQueue();
    // The thumbnail step's completion starts the package checks: once.
    EXPECT_EQ(packageChecksRun, 1);
    EXPECT_LE(demo->maxInFlight(QStringLiteral("/thumbnails/")), 4);
    // The lower bound proves that fetches really overlapped. Without it, pictures loaded one after
    // another would also satisfy the limit of 4.
    EXPECT_GE(demo->maxInFlight(QStringLiteral("/thumbnails/")), 2);
    const auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
    for (int id = 101; id < 113; ++id) {
        const QString text = QString::number(id);
        EXPECT_TRUE(records.contains(text)) << id;
        EXPECT_EQ(column("SELECT count(*) FROM Products WHERE ProductId=?", text), QStringLiteral("1")) << id;
    }
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

TEST_F(SignInChain, TeacherGetsTheOwnResourcesFolderAndTheAssignedIdsSaved)
{
    signIn(QStringLiteral("teacher"), QStringLiteral("demo123"));
    EXPECT_TRUE(lastSignedIn);
    expectEndedOnce();
    const auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
    EXPECT_TRUE(records.contains(QStringLiteral("9001")));
    EXPECT_EQ(column("SELECT count(*) FROM Products WHERE ProductId=?", QStringLiteral("9001")), QStringLiteral("1"));
    // Read from the settings file and not from memory, so this shows that the ids were written
    // out.
    const QStringList saved =
        savedSettingsFile().value(QString::fromLatin1(SettingsKeys::kAssignedProducts)).toStringList();
    for (const char *id : {"101", "104", "9001"})
        EXPECT_TRUE(saved.contains(QString::fromLatin1(id))) << id;
}

TEST_F(SignInChain, SignedInWithoutProductsOpensTheLibraryWithoutAnAlert)
{
    DemoUsers::setProductsIds(demo.server(), QStringLiteral("pupil"),
                              QJsonObject{{QStringLiteral("listProductId"), QStringLiteral("")}});
    signIn(QStringLiteral("pupil"), QStringLiteral("demo123"));
    EXPECT_TRUE(lastSignedIn);
    // With no products there are no pictures or package checks to wait for; the shelf reload is
    // the visible last step.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return shelf->reloads > 0; }));
    expectEndedOnce();
    EXPECT_EQ(ui.calls.count(kSegue), 1);
    EXPECT_EQ(demo->requestCount(kDetailsPath), 0);
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    EXPECT_TRUE(ui.allHSLoadersForView(&ui.root).isEmpty());
    EXPECT_TRUE(SessionState::shared().isUserLoggedIn());
    EXPECT_TRUE(WebServices::singletonInstance()->arrUserProductIDs().get().isEmpty());
}

TEST_F(SignInChain, AFailedCatalogueBatchIsToldOverTheOpenedLibrary)
{
    DemoCatalogue::setSize(demo.server(), 60, QStringLiteral("pupil"));
    // The ids 101 to 160 need two detail requests. The one containing 151 is answered with 500 and
    // the other succeeds, so one alert is expected and the sign-in still counts as successful.
    DemoCatalogue::failDetailsContaining(demo.server(), QStringLiteral("151"), 500);
    signIn(QStringLiteral("pupil"), QStringLiteral("demo123"));
    EXPECT_TRUE(lastSignedIn);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertRequests.isEmpty(); }));
    expectEndedOnce();
    EXPECT_EQ(demo->requestCount(kDetailsPath), 2);
    EXPECT_EQ(ui.calls.count(kSegue), 1);
    EXPECT_EQ(alertMessages(), QStringList{byNumber(500)});
    // The library was on top before the message came.
    EXPECT_EQ(ScreenInterfaces::topScreenKind(), ScreenKind::Library);
    // The error belongs to the library by now, so the sign-in form must not be told of it.
    EXPECT_TRUE(ui.signIn->failureCodes.isEmpty());
}

TEST_F(SignInChain, AChangedTenantConfigurationGoesOn)
{
    signIn(QStringLiteral("pupil"), QStringLiteral("demo123"));
    ASSERT_TRUE(lastSignedIn);
    expectEndedOnce();
    DemoTenant::setTenantField(demo.server(), QStringLiteral("consumerKey"), QStringLiteral("changed-key"));
    signIn(QStringLiteral("pupil"), QStringLiteral("demo123"));
    EXPECT_TRUE(lastSignedIn);
    expectEndedOnce();
    // The total over both sign-ins: the first finds nothing changed, the second sees the new
    // consumerKey and calls the recorded sign-out once.
    EXPECT_EQ(updateSignOuts, 1);
    // One token request per sign-in, which shows that the second run went past the changed
    // configuration.
    EXPECT_EQ(demo->requestCount(kTokenPath), 2);
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}

// A failure before the library: its message (or none), the form reset, no later step.
struct FailureCase
{
    // Also becomes the test's name suffix, so it must be unique and made of letters and digits.
    const char *name;
    std::function<void(DemoServer &)> arrange;
    const char *user;
    const char *password;
    // A function and not a finished list, because the table is built before a fixture exists,
    // while the texts may need the running server's address and the session's application name.
    std::function<QStringList(DemoServer &)> messages; // the alerts expected
    int formCode;                                      // given to the sign-in form
    // The rows follow the chain: configuration, module, token, assigned products, details. A
    // request count of 0 here proves that the chain stopped at the failing step.
    QString notRequested;                              // the next step's path, never asked
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. It makes a failure show the case name instead of raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class SignInFailures : public SignInChain, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(SignInFailures, EndInTheirMessageAndAUsableForm)
{
    const FailureCase &c = GetParam();
    c.arrange(demo.server());
    // Left over from an earlier session: a refused step must clear it.
    SessionState::shared().setIsUserLoggedIn(true);
    // Requests made during set-up must not count against the step that should never be reached.
    demo->resetRequestCounts();
    signIn(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
    EXPECT_FALSE(lastSignedIn);
    // The form gets its code a little after the end callback, so the end of signIn alone is too
    // early to look.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.signIn->failureCodes.isEmpty(); }));
    expectEndedOnce();
    EXPECT_EQ(ui.signIn->failureCodes, QList<int>{c.formCode});
    EXPECT_EQ(alertMessages(), c.messages(demo.server()));
    EXPECT_EQ(demo->requestCount(c.notRequested), 0);
    EXPECT_FALSE(ui.calls.contains(kSegue));
    EXPECT_TRUE(ui.allHSLoadersForView(&ui.root).isEmpty());
    EXPECT_TRUE(ui.opened.isEmpty());
    // The refused assigned-products step signs the user out 2 seconds later.
    if (c.formCode == 403) {
        // Returns as soon as the flag drops; the full limit is used up only when the sign-out does
        // not come.
        EXPECT_TRUE(TestSupport::runMainUntil([] { return !SessionState::shared().isUserLoggedIn(); }, 4000));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SignInFailures,
    ::testing::Values(
        FailureCase{
            "offline", [](DemoServer &) { Reachability::setForcedOffline(true); }, "pupil", "demo123",
            [](DemoServer &) { return QStringList{CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")}; },
            ServiceResponseCodeOffline, kConfigPath},
        FailureCase{"configuration500",
                    [](DemoServer &demo) {
                        DemoFault fault;
                        fault.path = kConfigPath;
                        fault.status = 500;
                        demo.addFault(fault);
                    },
                    "pupil", "demo123", [](DemoServer &) { return QStringList{byNumber(500)}; }, 500, kModulePath},
        FailureCase{"moduleNotJson",
                    [](DemoServer &demo) {
                        DemoFault fault;
                        fault.path = kModulePath;
                        // The request itself succeeds but its reply cannot be parsed, so the
                        // expected code is the application's own and not an HTTP status.
                        fault.malformed = true;
                        demo.addFault(fault);
                    },
                    "pupil", "demo123",
                    [](DemoServer &) { return QStringList{byNumber(ServiceResponseCodeUnreadableReply)}; },
                    ServiceResponseCodeUnreadableReply, kTokenPath},
        FailureCase{"wrongPassword", [](DemoServer &) {}, "pupil", "wrong",
                    [](DemoServer &) { return QStringList{CustomLocalizedString("ID_ERROR_CODE_3001")}; },
                    ServiceResponseCodeWrongCredentials, kAssignedPath},
        FailureCase{"assignedProducts403",
                    [](DemoServer &demo) {
                        DemoFault fault;
                        fault.path = kAssignedPath;
                        // The refusal sits in the reply's code field, with no HTTP status set on
                        // the fault. The 403 expected by the form is therefore the one read from
                        // the body.
                        fault.body = R"({"object": {"code": 403, "diagMessage": "Token expired"}})";
                        demo.addFault(fault);
                    },
                    "pupil", "demo123",
                    [](DemoServer &demo) {
                        // The message has two places to fill, the application name and the server
                        // address. Giving both to one arg call keeps a percent sign in the first
                        // from being taken for the second place.
                        return QStringList{CustomLocalizedString("ID_ERROR_CODE_403")
                                               .arg(SessionState::shared().strAppName(), demo.baseUrl())};
                    },
                    403, kDetailsPath}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SignInChain, ASignInRefusedAfterItsTokenIsNotResumedAtTheNextStart)
{
    DemoFault refused;
    refused.path = kAssignedPath;
    refused.body = R"({"object": {"code": 403, "diagMessage": "Token expired"}})";
    demo->addFault(refused);
    signIn(QStringLiteral("pupil"), QStringLiteral("demo123"));
    EXPECT_FALSE(lastSignedIn);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.signIn->failureCodes.isEmpty(); }));
    expectEndedOnce();
    // The token step did run, so the missing token checked below was removed after the refusal and
    // not simply never fetched.
    ASSERT_EQ(demo->requestCount(kTokenPath), 1);

    // The next start reads what this one left on disk and in the keyring.
    ApplicationRoot::resetForTesting();
    QString error;
    // Set up anew after the reset, so the checks below see stored state and not what the first run
    // held in memory.
    ASSERT_TRUE(AppSetup::initializeApp(&error)) << error.toStdString();
    EXPECT_EQ(SplashLaunch::chooseWay(), SplashLaunch::Way::NewSignIn);
    // The screen type, password and token are checked one by one, since they are kept apart and a
    // leftover could outlive the others.
    EXPECT_FALSE(SettingsStore::shared().dicAppSettings().contains(CustomLocalizedString("ID_USER_SCREEN_TYPE")));
    EXPECT_FALSE(SavedCredentials::password().has_value());
    EXPECT_FALSE(SavedCredentials::token().has_value());
}

TEST_F(SignInChain, AUserTypeNotServedIsSentToTheTenantsWebSignInPage)
{
    signIn(QStringLiteral("admin"), QStringLiteral("demo123"));
    EXPECT_FALSE(lastSignedIn);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.signIn->failureCodes.isEmpty(); }));
    expectEndedOnce();
    EXPECT_EQ(ui.signIn->failureCodes, QList<int>{ServiceResponseCodeUserTypeNotAllowed});
    ASSERT_EQ(ui.opened.size(), 1);
    // The page is opened with the tenant in its query, and it takes the place of an alert.
    EXPECT_EQ(ui.opened.first().toString(), demo->baseUrl() + QStringLiteral("/login.htm?tenant=demoschool"));
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    // The refused user's name must be gone from the session as well as from the settings.
    EXPECT_TRUE(SessionState::shared().strUserName().isEmpty());
    EXPECT_FALSE(SettingsStore::shared().dicAppSettings().contains(CustomLocalizedString("ID_USERDETAIL_USER_NAME")));
    EXPECT_EQ(demo->requestCount(kAssignedPath), 0);
}

TEST_F(SignInChain, TheWebSignInPageGetsTheTenantIdIntact)
{
    // The space, "&" and "=" are the point of this value. Put into the address unescaped, it would
    // arrive as two items, tenant "demo school" and co "1".
    const QString tenant = QStringLiteral("demo school&co=1");
    WebServices::singletonInstance()->strTenantID().set(tenant);
    // Calls the completion directly with the refused user type, so no request of the chain is
    // needed to reach the page.
    UserLogin::manageLoginAttemptCompletion(false, true, ServiceResponseCodeUserTypeNotAllowed, 1,
                                            LoginServiceCodeToken);
    // The form reset follows 0.2 seconds later.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.opened.isEmpty() && !ui.signIn->failureCodes.isEmpty(); }));
    HttpRequest request;
    request.url = ui.opened.first();
    // Fetching the opened address lets the server decode the query, so the test compares what a
    // web page would receive and not one particular way of escaping.
    const HttpResponse page = HttpClient::send(request);
    ASSERT_EQ(page.statusCode, 200);
    EXPECT_EQ(demo->lastQuery(QStringLiteral("/login.htm")).value(QStringLiteral("tenant")), tenant);
    // A single item shows that the "&" in the id did not start a second one.
    EXPECT_EQ(demo->lastQuery(QStringLiteral("/login.htm")).size(), 1);
}
