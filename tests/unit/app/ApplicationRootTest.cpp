// The composition root's reset: every queue drained before the state and the
// session hooks of the previous test go.
#include "core/app/ApplicationRoot.h"
#include "core/services/SessionDependencies.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SettingsStore.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(ApplicationRoot, ResetRunsEveryQueuedTaskBeforeTheStateAndTheHooksGo)
{
    TestSupport::resetAppState();
    ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
    SettingsStore::shared().createSettingsPlistFile();
    const QString settingsPath = SettingsStore::shared().strAppSettingsPath();

    std::atomic<int> hookCalls{0};
    std::atomic<bool> chainDone{false};
    sessionDependencies().deleteDataFromNotificationTable = [&hookCalls] { hookCalls += 1; };
    // A database task still running when the reset starts: it needs the main
    // queue, then reads the hooks and queues work and a save of its own.
    Queues::shared().databaseQueue().async([&] {
        MainQueue::sync([] {});
        sessionDependencies().deleteDataFromNotificationTable();
        Queues::shared().operationsQueue().async([&] {
            SettingsStore::shared().dicAppSettings().setValue(QStringLiteral("k"), QStringLiteral("v"));
            SettingsStore::shared().saveAppSettings();
            chainDone = true;
        });
    });

    ApplicationRoot::resetForTesting();

    EXPECT_EQ(hookCalls, 1);
    EXPECT_TRUE(chainDone);
    EXPECT_EQ(PropertyList::readDictionary(settingsPath).value_or(QVariantMap()).value(QStringLiteral("k")),
              QVariant(QStringLiteral("v")));
    // Afterwards: fresh state and the default hooks.
    EXPECT_TRUE(SettingsStore::shared().dicAppSettings().isEmpty());
    EXPECT_TRUE(DataFolders::shared().dataDownloadPath().isEmpty());
    sessionDependencies().deleteDataFromNotificationTable();
    EXPECT_EQ(hookCalls, 1);
}

} // namespace
