// The reading-statistics service without a server (requests taken by a
// recording hook, replies reaching a live delegate only) and the least form
// of the learning records (no object without a signed-in user).
#include "core/services/AnalyticsServices.h"
#include "core/services/TincanOperations.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/LearningRecordPage.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class RecordingDelegate : public QObject, public AnalyticsServicesDelegate
{
    Q_OBJECT
    Q_INTERFACES(AnalyticsServicesDelegate)
public:
    void analyticsBookReadData(const QVariant &reply, bool ok) override
    {
        calls << QStringLiteral("book:%1:%2").arg(reply.toString()).arg(ok);
    }
    void analyticsAnnotationData(const QVariant &reply, bool ok) override
    {
        calls << QStringLiteral("notes:%1:%2").arg(reply.toString()).arg(ok);
    }
    QStringList calls;
};

// The hidden page as the operations drive it: what it was asked to do, and
// its hand-backs and step ends given by the test.
class ScriptedLearningRecordPage : public LearningRecordPage
{
public:
    void load(const QUrl &url) override { steps << url.toString(); }
    void runJavaScript(const QString &script) override { steps << script; }
    void drop() override { ++drops; }
    void setNavigationHandler(NavigationHandler handler) override { m_navigation = std::move(handler); }
    void setStepFinishedHandler(StepFinishedHandler handler) override { m_finished = std::move(handler); }

    void finishStep() { m_finished(); }
    void handBack(const char *id)
    {
        m_navigation(QUrl(s("dodizi-tincan:statement:CallForSaveTinCanObject:{\"id\":\"%1\"}").arg(s(id))));
    }

    QStringList steps;
    int drops = 0;

private:
    NavigationHandler m_navigation;
    StepFinishedHandler m_finished;
};

class LearningRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        tincanHooks().record = [this](const QString &operation, const QString &argument) {
            calls << operation + QLatin1Char(':') + argument;
        };
    }
    void TearDown() override
    {
        resetTincanHooks();
        resetAnalyticsHooks();
    }
    QStringList calls;
};

} // namespace

TEST_F(LearningRecords, NoObjectWithoutAUserAndTheCallsReachTheHookInOrder)
{
    EXPECT_EQ(TincanOperations::sharedInstance(), nullptr);
    SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("pupil"));
    TincanOperations *records = TincanOperations::sharedInstance();
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(TincanOperations::sharedInstance(), records) << "one process-wide object";
    records->setTinCanForAttemptingProduct(s("101"));
    records->initializeTinCanForTimeSpentOnProduct();
    records->setTinCanForTimeSpentOnProduct();
    EXPECT_EQ(calls, (QStringList{s("setTinCanForAttemptingProduct:101"), s("initializeTinCanForTimeSpentOnProduct:"),
                                  s("setTinCanForTimeSpentOnProduct:")}));
    SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), QString());
    EXPECT_EQ(TincanOperations::sharedInstance(), nullptr) << "signed out";
}

// A step that makes a statement keeps its turn until the statement is in, however
// long after its load or script the page hands it back (a slow machine): the
// page is not dropped under it. One whose turn ran out before its statement
// came leaves it owed: when it comes it does not end the next step's turn.
TEST_F(LearningRecords, EachStatementEndsItsOwnStepsTurnAndThePageGoesAfterTheLast)
{
    ScriptedLearningRecordPage page;
    LearningRecordPages::setPage(&page);
    SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("pupil"));
    TincanOperations *records = TincanOperations::sharedInstance();
    const auto reportTimeSpent = [records] {
        records->initializeTinCanForTimeSpentOnProduct();
        for (int tick = 0; tick < 5; ++tick)
            records->startProductLaunchCountDown();
        records->setTinCanForTimeSpentOnProduct();
    };
    const auto stepsStay = [&page](qsizetype count) {
        return !TestSupport::runMainUntil([&] { return page.steps.size() != count || page.drops > 0; }, 300);
    };

    // Turns that end only with their statements (a step finished long ago).
    tincanHooks().turnMs = 20;
    records->setTinCanForAttemptingProduct(s("101"));
    page.finishStep();
    reportTimeSpent();
    EXPECT_TRUE(stepsStay(1)) << "the attempt's statement is still to come";
    page.handBack("attempt");
    ASSERT_EQ(page.steps.size(), 2) << "the time-spent script runs";
    page.finishStep();
    EXPECT_TRUE(stepsStay(2)) << "the time-spent statement is still to come";
    page.handBack("time-spent");
    EXPECT_EQ(page.drops, 1);

    // A turn that ran out before its statement came.
    tincanHooks().stepMs = 100;
    page.steps.clear();
    page.drops = 0;
    records->setTinCanForAttemptingProduct(s("102"));
    EXPECT_TRUE(stepsStay(1)); // its turn runs out meanwhile
    tincanHooks().stepMs = 60000;
    reportTimeSpent();
    ASSERT_EQ(page.steps.size(), 2) << "the time-spent script runs at once";
    page.handBack("late attempt");
    EXPECT_TRUE(stepsStay(2)) << "the late statement was the attempt's";
    page.handBack("time-spent");
    EXPECT_EQ(page.drops, 1);

    LearningRecordPages::setPage(nullptr);
    Queues::shared().readerDatabaseQueue().drain();
}

TEST_F(LearningRecords, StatisticsRequestsReachTheHookAndRepliesOnlyALiveDelegate)
{
    QStringList requested;
    analyticsHooks().requestStatistics = [&](AnalyticsServices &, const QString &productId) { requested << productId; };
    AnalyticsServices service;
    auto delegate = std::make_unique<RecordingDelegate>();
    service.setDelegate(delegate.get());
    EXPECT_EQ(service.delegate(), delegate.get());
    service.initializeAllAnalyticsOperationsForProduct(s("101"));
    EXPECT_EQ(requested, QStringList{s("101")});

    service.deliverBookReadData(s("r"), true);
    service.deliverAnnotationData(500, false);
    EXPECT_EQ(delegate->calls, (QStringList{s("book:r:1"), s("notes:500:0")}));

    // The delegate is held weakly: once it is gone, a late reply changes nothing.
    delegate.reset();
    EXPECT_EQ(service.delegate(), nullptr);
    service.deliverBookReadData(s("late"), true);

    // An object that is no delegate hears nothing either.
    QObject other;
    service.setDelegate(&other);
    service.deliverAnnotationData(s("x"), true);
}

#include "StatisticsAndLearningRecordsTest.moc"
