// How the session hooks are filled: the defaults, each area's entries, then
// the composition root's, kept across resets.
#include "core/services/SSOLoginData.h"
#include "core/services/ServiceHooks.h"
#include "core/services/SessionDependencies.h"
#include "core/state/Queues.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString kArea = QStringLiteral("test-area");

class SessionHooks : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::resetAppState(); }
    void TearDown() override
    {
        installSessionEntries(kArea, {});
        installServiceHooks();
    }
};

} // namespace

TEST_F(SessionHooks, AreaEntriesLieOverTheDefaultsUnderTheRootsAndOutliveResets)
{
    static int logoutRecords = 0;
    static int areaDeletes = 0;
    logoutRecords = 0;
    installSessionEntries(kArea, [](SessionDependencies &session) {
        session.setTinCanForUserLogout = [] { ++logoutRecords; };
        // The root installs this one too: the root's wins.
        session.deleteDataFromNotificationTable = [] { ++areaDeletes; };
    });
    resetSessionDependencies();
    sessionDependencies().setTinCanForUserLogout();
    EXPECT_EQ(logoutRecords, 1);
    SerialQueue &database = Queues::shared().databaseQueue();
    database.async([] { sessionDependencies().deleteDataFromNotificationTable(); });
    database.drain();
    EXPECT_EQ(areaDeletes, 0);

    // A second install replaces the area's entries; an empty one removes them.
    installSessionEntries(
        kArea, [](SessionDependencies &session) { session.setTinCanForUserLogout = [] { logoutRecords += 10; }; });
    sessionDependencies().setTinCanForUserLogout();
    EXPECT_EQ(logoutRecords, 11);
    installSessionEntries(kArea, {});
    sessionDependencies().setTinCanForUserLogout();
    EXPECT_EQ(logoutRecords, 11);
}

TEST_F(SessionHooks, WithoutTheServicesEntriesTheLeastIsDone)
{
    installSessionEntries(QStringLiteral("services"), {});
    SSOLoginData::setWebSignOnLogout(nullptr);
    int finished = 0;
    bool signedIn = true;
    sessionDependencies().loginWithUsername(QStringLiteral("pupil"), QStringLiteral("demo123"), 1, [&](bool ok) {
        ++finished;
        signedIn = ok;
    });
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(signedIn);
    EXPECT_FALSE(sessionDependencies().invokeSync());
    // A cached partner sign-on is still cleared with no web sign-in to end.
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    sso->cacheSSOData({{QStringLiteral("accessToken"), QStringLiteral("code-7")}}, SSOLoginTypeDunmere);
    sso->clearAllSSOData();
    EXPECT_FALSE(sso->dicSSOData());
}
