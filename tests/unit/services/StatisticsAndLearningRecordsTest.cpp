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

// A statement that comes after its step's turn ran out (a slow page) belongs
// to that step: the next one keeps waiting for its own, and the page is not
// dropped under it.
TEST_F(LearningRecords, ALateStatementDoesNotEndTheNextStepsTurn)
{
    ScriptedLearningRecordPage page;
    LearningRecordPages::setPage(&page);
    SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("pupil"));
    TincanOperations *records = TincanOperations::sharedInstance();
    records->setTinCanForAttemptingProduct(s("101"));
    ASSERT_EQ(page.steps.size(), 1);
    page.finishStep(); // the attempt's page loaded; its statement is slow to come

    records->initializeTinCanForTimeSpentOnProduct();
    for (int tick = 0; tick < 5; ++tick)
        records->startProductLaunchCountDown();
    records->setTinCanForTimeSpentOnProduct();
    // The time-spent script runs once the attempt's turn is over.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return page.steps.size() == 2; }, 10000));
    page.handBack("attempt");
    EXPECT_EQ(page.drops, 0) << "the time-spent statement is still to come";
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
