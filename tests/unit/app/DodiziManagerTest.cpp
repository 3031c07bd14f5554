// The operations object: its frozen forwarders reach the holders themselves,
// and activation queues a token check only when it should.
#include "core/app/DodiziManager.h"
#include "core/app/AppActivation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

class DodiziManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::resetAppState(); }
    DodiziManager *manager() { return DodiziManager::singletonInstance(); }
};

} // namespace

TEST_F(DodiziManagerTest, ForwardersReachTheHoldersThemselves)
{
    // Addresses are compared, not contents: a forwarder that returned a copy would hold equal
    // values, yet a write through it would never reach the holder.
    EXPECT_EQ(&manager()->dicAppSettings(), &SettingsStore::shared().dicAppSettings());
    EXPECT_EQ(&manager()->dicParseXMLElements(), &SettingsStore::shared().dicParseXMLElements());
    EXPECT_EQ(&manager()->operationsQueue(), &Queues::shared().operationsQueue());
    EXPECT_EQ(&manager()->readerDatabaseQueue(), &Queues::shared().readerDatabaseQueue());
    manager()->setStrUserName(QStringLiteral("pupil"));
    EXPECT_EQ(SessionState::shared().strUserName(), QStringLiteral("pupil"));
    // The opposite direction to the user name above: the flag is set on the holder and read back
    // through the manager, so both setters and getters are known to share one value.
    SessionState::shared().setIsAppUpdatingProcess(true);
    EXPECT_TRUE(manager()->isAppUpdatingProcess());
}

TEST_F(DodiziManagerTest, ActivationQueuesATokenCheckOnlyWhenSignedInAndNotSyncing)
{
    struct Case
    {
        bool loggedIn;
        bool syncing;
        bool queued;
    };
    // These are the four combinations of the two flags; only signed in with no sync running
    // expects a queued check.
    const Case cases[] = {{false, false, false}, {false, true, false}, {true, true, false}, {true, false, true}};
    for (const Case &c : cases) {
        SessionState::shared().setIsUserLoggedIn(c.loggedIn);
        SessionState::shared().setIsSynchingInProgress(c.syncing);
        EXPECT_EQ(AppActivation::applicationDidBecomeActive(), c.queued) << c.loggedIn << c.syncing;
    }
    // The last case leaves its token check on the operations queue; draining here keeps it from
    // running into the next test.
    Queues::shared().operationsQueue().drain();
}
