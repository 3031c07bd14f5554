#include "core/app/DodiziManager.h"
#include "core/state/SettingsKeys.h"
#include "core/state/UpdateNotifier.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString kUnread = QStringLiteral("unReadNotificationCount");
const QString kUnseen = QStringLiteral("unSeenAssignmentCount");

class CountersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        ASSERT_TRUE(manager()->setDirectoryPathForDownloadedData());
        manager()->createSettingsPlistFile();
        connection = QObject::connect(UpdateNotifier::instance(), &UpdateNotifier::updateNotificationCount, [this] {
            ++announcements;
            onMainThread = onMainThread && MainQueue::isMainThread();
        });
    }
    void TearDown() override { QObject::disconnect(connection); }
    DodiziManager *manager() { return DodiziManager::singletonInstance(); }
    QVariantMap counters() { return manager()->dicCurrentUpdatesCountData().snapshot(); }
    QVariantMap storedEntry()
    {
        return manager()->dicAppSettings().value(QLatin1String(SettingsKeys::kCurrentUpdatesCount)).toMap();
    }
    QVariantMap savedEntry()
    {
        manager()->operationsQueue().drain();
        manager()->flushPendingSaves();
        return PropertyList::readDictionary(manager()->strAppSettingsPath())
            .value_or(QVariantMap())
            .value(QLatin1String(SettingsKeys::kCurrentUpdatesCount))
            .toMap();
    }

    QMetaObject::Connection connection;
    std::atomic<int> announcements{0};
    bool onMainThread = true;
};

} // namespace

TEST_F(CountersTest, NothingStoredGivesEmptyCounters)
{
    manager()->dicCurrentUpdatesCountData().setValue(kUnread, 4);
    SessionState::shared().initializeCurrentUpdatesCount();
    EXPECT_TRUE(counters().isEmpty());
}

TEST_F(CountersTest, MergeStoresSavesAndAnnouncesOnTheMainQueue)
{
    manager()->dicCurrentUpdatesCountData().replace({{kUnseen, 2}, {kUnread, 7}});
    std::atomic<bool> returned{false};
    TestSupport::runOnQueue(manager()->databaseQueue(), [&] {
        manager()->updateCurrentUpdatesCountWithData(QVariantMap{{kUnread, 3}});
        returned = true;
    });
    ASSERT_TRUE(returned);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return announcements == 1; }));
    const QVariantMap expected{{kUnseen, 2}, {kUnread, 3}};
    EXPECT_EQ(counters(), expected);
    EXPECT_EQ(storedEntry(), expected);
    EXPECT_EQ(savedEntry(), expected);
    EXPECT_TRUE(onMainThread);

    // The settings keep their own copy: a later change reaches them only
    // through an update.
    manager()->dicCurrentUpdatesCountData().setValue(kUnseen, 99);
    EXPECT_EQ(storedEntry(), expected);

    // The library shown again reads the same counters back.
    SessionState::shared().initializeCurrentUpdatesCount();
    EXPECT_EQ(counters(), expected);
}

TEST_F(CountersTest, SingleUpdatesChangeAtOnceOnTheCallersQueue)
{
    manager()->dicCurrentUpdatesCountData().setValue(kUnread, 5);
    TestSupport::runOnQueue(manager()->databaseQueue(), [&] {
        for (int i = 0; i < 2; ++i) {
            const int now = manager()->dicCurrentUpdatesCountData().value(kUnread).toInt();
            manager()->updateCurrentUpdatesCountWithData(now - 1, kUnread);
        }
    });
    EXPECT_EQ(counters().value(kUnread).toInt(), 3);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return announcements == 2; }));
    EXPECT_EQ(savedEntry().value(kUnread).toInt(), 3);
    EXPECT_TRUE(onMainThread);

    // An absent value removes the counter.
    manager()->updateCurrentUpdatesCountWithData(QVariant(), kUnread);
    EXPECT_FALSE(counters().contains(kUnread));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return announcements == 3; }));
}

TEST_F(CountersTest, UnchangedValueStillSavesAndAnnouncesOnce)
{
    manager()->dicCurrentUpdatesCountData().setValue(kUnread, 1);
    manager()->updateCurrentUpdatesCountWithData(1, kUnread);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return announcements >= 1; }));
    TestSupport::processMainQueue();
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(savedEntry(), (QVariantMap{{kUnread, 1}}));
}
