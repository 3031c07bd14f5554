// The hidden learning-record page on the real web engine: each event leaves
// one statement row in the reader database, quick events lose none, and the
// time-spent report comes from 5 ticks on.
#include "DemoServer.h"
#include "support/TestText.h"

#include "core/app/DodiziManager.h"
#include "core/reader/StatementPush.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/PackageChecks.h"
#include "core/services/SessionDependencies.h"
#include "core/services/TinCanWebServices.h"
#include "core/services/TincanOperations.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/LearningRecordPage.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestSupport.h"
#include "ui/portal/WebUiServices.h"
#include "ui/reader/LearningRecordWebPage.h"
#include "ui/reader/ReaderOpeningGate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace {

constexpr int kHour = 60 * 60 * 1000;

// The hand-back scheme must be known before the application object exists.
const bool schemeRegistered = [] {
    LearningRecordWebPage::registerScheme();
    return true;
}();

class LearningRecordPageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiServices::installWebImplementations(); }

    void SetUp() override
    {
        ASSERT_TRUE(schemeRegistered);
        // The rows are counted here: the statement push must not take them.
        StatementPush::setIntervals(kHour, kHour);
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        signIn(s("pupil"));
        SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
        settings.setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"), s("Learner"));
        settings.setValue(CustomLocalizedString("ID_USERDETAIL_TITLE"), s("Student"));
        page = dynamic_cast<LearningRecordWebPage *>(LearningRecordPages::page());
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        StatementPush::setIntervals(5000, 120000);
        page->drop();
        Queues::shared().readerDatabaseQueue().drain();
        TestSupport::clearBundleOverlay();
    }
    static void signIn(const QString &user)
    {
        SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), user);
    }
    static QList<QJsonObject> rows()
    {
        QStringList texts;
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(),
                                [&] { texts = DatabaseReaderConnect::getDataFromProductTinCanInformationTable(); });
        QList<QJsonObject> statements;
        for (const QString &text : texts)
            statements << QJsonDocument::fromJson(text.toUtf8()).object();
        return statements;
    }
    // Each statement is a load and a script of the page's own, in turn: on two cores shared by eight tests'
    // web engines, three of them took more than 20 s. A lost one never comes, however long the wait.
    static bool waitForRows(int count)
    {
        return TestSupport::runMainUntil([&] { return rows().size() >= count; }, 60000);
    }
    static QString verb(const QJsonObject &statement)
    {
        return statement.value(s("verb")).toObject().value(s("display")).toObject().value(s("en-US")).toString();
    }
    static QString objectType(const QJsonObject &statement)
    {
        return statement.value(s("object")).toObject().value(s("definition")).toObject().value(s("type")).toString();
    }
    static void openBook(const char *title)
    {
        LaunchContext::shared().setLaunchedProductType(s("ebook"));
        LaunchContext::shared().setLaunchBookTitle(s(title));
    }

    DemoServerScope demo;
    LearningRecordWebPage *page = nullptr;
};

} // namespace

TEST_F(LearningRecordPageTest, SignInAttemptAndSignOutEachLeaveOneStatement)
{
    struct Case
    {
        const char *name;
        std::function<void()> event;
        const char *verb;
        const char *objectType; // nullptr: not looked at
    };
    const Case cases[] = {
        {"sign-in", [] { packageChecks().setTinCanForUserLoginAndLogout(s("login")); }, "logged-in", nullptr},
        {"a book attempted",
         [] {
             openBook("A title");
             TincanOperations::sharedInstance()->setTinCanForAttemptingProduct(s("book-1"));
         },
         "attempted", "ePub"},
        // As the sign-out does: the user's values go before the page hands the
        // statement back.
        {"sign-out",
         [] {
             sessionDependencies().setTinCanForUserLogout();
             signIn(QString());
         },
         "logged-out", nullptr},
    };
    int expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.event();
        ASSERT_TRUE(waitForRows(++expected));
        const QList<QJsonObject> all = rows();
        ASSERT_EQ(all.size(), expected) << "one statement per event";
        const QJsonObject statement = all.last();
        EXPECT_EQ(verb(statement), s(c.verb));
        if (c.objectType) {
            EXPECT_EQ(objectType(statement), s(c.objectType));
        }
        EXPECT_EQ(statement.value(s("id")).toString().size(), 36) << "a UUID";
        EXPECT_EQ(statement.value(s("url")).toString(), TinCanWebServices::sharedInstance()->strTinCanSyncService());
    }
}

TEST_F(LearningRecordPageTest, QuickEventsWaitTheirTurnAndLoseNone)
{
    openBook("Quick");
    TincanOperations *records = TincanOperations::sharedInstance();
    records->setTinCanForUserLoginAndLogout(s("login"));
    records->setTinCanForAttemptingProduct(s("book-2"));
    records->setTinCanForUserLogout();
    ASSERT_TRUE(waitForRows(3));
    QStringList verbs;
    for (const QJsonObject &statement : rows())
        verbs << verb(statement);
    EXPECT_EQ(verbs, (QStringList{s("logged-in"), s("attempted"), s("logged-out")}));
}

TEST_F(LearningRecordPageTest, TimeSpentIsReportedFromFiveTicksAndThePageGoesAfterIt)
{
    for (const int ticks : {4, 5}) {
        SCOPED_TRACE(ticks);
        const int before = int(rows().size());
        openBook("Timed");
        TincanOperations *records = TincanOperations::sharedInstance();
        records->setTinCanForAttemptingProduct(s("book-3"));
        records->initializeTinCanForTimeSpentOnProduct();
        for (int tick = 0; tick < ticks; ++tick)
            records->startProductLaunchCountDown();
        records->setTinCanForTimeSpentOnProduct();
        EXPECT_EQ(records->timeSpentOnProduct(), 0u);
        // The page is dropped once the last statement is in.
        ASSERT_TRUE(waitForRows(before + 1));
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return page->currentPage() == nullptr; }, 20000));
        Queues::shared().readerDatabaseQueue().drain();
        const QList<QJsonObject> all = rows();
        ASSERT_EQ(all.size(), before + (ticks >= 5 ? 2 : 1));
        if (ticks >= 5) {
            const QJsonObject report = all.last();
            EXPECT_EQ(verb(report), s("experienced"));
            EXPECT_EQ(objectType(report), s("ebook")) << "the launched type unchanged";
            EXPECT_EQ(report.value(s("context")).toObject().value(s("extensions")).toObject().value(s("timeSpent")),
                      s("5"));
        }
    }
}

TEST_F(LearningRecordPageTest, AUserNameWithAnAmpersandOrAQuoteArrivesIntact)
{
    for (const char *user : {"tom&jerry=1", "o'neil+co"}) {
        SCOPED_TRACE(user);
        signIn(s(user));
        const int before = int(rows().size());
        TincanOperations::sharedInstance()->setTinCanForUserLoginAndLogout(s("login"));
        ASSERT_TRUE(waitForRows(before + 1));
        EXPECT_EQ(rows().last().value(s("actor")).toObject().value(s("name")).toString(), s(user));
    }
}

// A web engine profile starts the whole engine in the process (tens of
// megabytes): the page makes its own at the first load, so a start that
// records nothing pays nothing for it.
TEST(LearningRecordWebPageStart, ItsProfileComesWithTheFirstLoad)
{
    LearningRecordWebPage page;
    EXPECT_TRUE(page.findChildren<QWebEngineProfile *>().isEmpty());
    EXPECT_EQ(page.currentPage(), nullptr);
    page.load(QUrl(QStringLiteral("about:blank")));
    const QList<QWebEngineProfile *> profiles = page.findChildren<QWebEngineProfile *>();
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_TRUE(profiles.first()->isOffTheRecord());
    ASSERT_NE(page.currentPage(), nullptr);
    EXPECT_EQ(page.currentPage()->profile(), profiles.first());
}

// While a book opens, the page's renderer would take the processor from the
// book's first page: its steps wait for the reader and then run in order.
TEST(LearningRecordWebPageStart, ItsStepsWaitWhileABookOpens)
{
    LearningRecordWebPage page;
    ReaderOpeningGate::hold();
    page.load(QUrl(QStringLiteral("about:blank")));
    page.drop();
    page.load(QUrl(QStringLiteral("about:blank")));
    EXPECT_EQ(page.currentPage(), nullptr);
    EXPECT_TRUE(page.findChildren<QWebEngineProfile *>().isEmpty());
    ReaderOpeningGate::release();
    // Load, drop, load: a page again, made after the first went.
    ASSERT_NE(page.currentPage(), nullptr);
    EXPECT_FALSE(ReaderOpeningGate::isHeld());
}
