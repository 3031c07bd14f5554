/*
 * Follows the update counters from SessionState to disk. An update changes the live dictionary,
 * copies it into the app settings under kCurrentUpdatesCount, has the settings saved and announces
 * the change through UpdateNotifier on the main queue. The fixture can read each stage by itself:
 * counters(), storedEntry() and savedEntry(). Announcements arrive only when the main queue runs,
 * so the tests run it before they count them.
 */
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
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
        // The folder has to exist before the settings file is made in it, or savedEntry() would
        // have no file to read.
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        SettingsStore::shared().createSettingsPlistFile();
        // Connected without a receiver object, the lambda runs in the thread that emits, which is
        // what lets it record that thread. It also means Qt won't drop the connection along with
        // the fixture, so TearDown must.
        connection = QObject::connect(UpdateNotifier::instance(), &UpdateNotifier::updateNotificationCount, [this] {
            ++announcements;
            onMainThread = onMainThread && MainQueue::isMainThread();
        });
    }
    void TearDown() override { QObject::disconnect(connection); }
    QVariantMap counters() { return SessionState::shared().dicCurrentUpdatesCountData().snapshot(); }
    QVariantMap storedEntry()
    {
        return SettingsStore::shared()
            .dicAppSettings()
            .value(QLatin1String(SettingsKeys::kCurrentUpdatesCount))
            .toMap();
    }
    QVariantMap savedEntry()
    {
        // Waits for queued writes and flushes pending ones before the file is read. A missing or
        // unreadable file then shows as an empty map.
        Queues::shared().operationsQueue().drain();
        SettingsStore::shared().flushPendingSaves();
        return PropertyList::readDictionary(SettingsStore::shared().strAppSettingsPath())
            .value_or(QVariantMap())
            .value(QLatin1String(SettingsKeys::kCurrentUpdatesCount))
            .toMap();
    }

    QMetaObject::Connection connection;
    std::atomic<int> announcements{0};
    bool onMainThread = true;
};

} // namespace

// The 4 exists only in the live dictionary. Initializing replaces that dictionary with the stored
// entry, here none, instead of merging the two.
TEST_F(CountersTest, NothingStoredGivesEmptyCounters)
{
    SessionState::shared().dicCurrentUpdatesCountData().setValue(kUnread, 4);
    SessionState::shared().initializeCurrentUpdatesCount();
    EXPECT_TRUE(counters().isEmpty());
}

TEST_F(CountersTest, MergeStoresSavesAndAnnouncesOnTheMainQueue)
{
    SessionState::shared().dicCurrentUpdatesCountData().replace({{kUnseen, 2}, {kUnread, 7}});
    std::atomic<bool> returned{false};
    // Called off the main thread on purpose: an announcement sent straight from here would turn
    // onMainThread false.
    TestSupport::runOnQueue(Queues::shared().databaseQueue(), [&] {
        SessionState::shared().updateCurrentUpdatesCountWithData(QVariantMap{{kUnread, 3}});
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
    SessionState::shared().dicCurrentUpdatesCountData().setValue(kUnseen, 99);
    EXPECT_EQ(storedEntry(), expected);

    // The library shown again reads the same counters back.
    SessionState::shared().initializeCurrentUpdatesCount();
    // The unsaved 99 is gone and kUnseen is back to the stored 2.
    EXPECT_EQ(counters(), expected);
}

TEST_F(CountersTest, SingleUpdatesChangeAtOnceOnTheCallersQueue)
{
    SessionState::shared().dicCurrentUpdatesCountData().setValue(kUnread, 5);
    TestSupport::runOnQueue(Queues::shared().databaseQueue(), [&] {
        for (int i = 0; i < 2; ++i) {
            // Reads the result of the previous pass: 5 becomes 4, then 3. If updates took effect
            // later, both passes would read 5 and the counter would end at 4.
            const int now = SessionState::shared().dicCurrentUpdatesCountData().value(kUnread).toInt();
            SessionState::shared().updateCurrentUpdatesCountWithData(now - 1, kUnread);
        }
    });
    EXPECT_EQ(counters().value(kUnread).toInt(), 3);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return announcements == 2; }));
    EXPECT_EQ(savedEntry().value(kUnread).toInt(), 3);
    EXPECT_TRUE(onMainThread);

    // An absent value removes the counter.
    SessionState::shared().updateCurrentUpdatesCountWithData(QVariant(), kUnread);
    EXPECT_FALSE(counters().contains(kUnread));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return announcements == 3; }));
}

TEST_F(CountersTest, UnchangedValueStillSavesAndAnnouncesOnce)
{
    SessionState::shared().dicCurrentUpdatesCountData().setValue(kUnread, 1);
    SessionState::shared().updateCurrentUpdatesCountWithData(1, kUnread);
    // Waits for at least one announcement, then runs what is left in the main queue, so that a
    // second one would be counted before the check for exactly 1.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return announcements >= 1; }));
    TestSupport::processMainQueue();
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(savedEntry(), (QVariantMap{{kUnread, 1}}));
}
