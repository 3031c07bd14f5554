// Sign-in completion, sign-out and automatic sign-in against the demo tenant.
#include "ServicesFixture.h"
#include "SignInHelpers.h"

#include "DemoUsers.h"
#include "core/app/AppUpgrade.h"
#include "core/app/DodiziManager.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/ServiceResponseCode.h"
#include "core/services/TokenServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Language.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiServices.h"
#include "platform/MainQueue.h"
#include "support/RecordingAlerts.h"
#include "support/TestThreadDatabase.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// One call of the sign-in hook. In these tests mode 1 goes with a name and password, mode 4 with a
// single sign-on code.
struct LoginCall
{
    QString userName, password;
    int mode = 0;
};

// Puts recorders in place of the session's hooks. The sign-in hook notes its arguments and then
// runs the real steps; the others just note that they were called. The tests can thus see what an
// automatic sign-in passes on and which services follow it.
class SessionFlow : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        UiServices::setAlerts(&alerts);
        SessionDependencies &session = sessionDependencies();
        session.loginWithUsername = [this](const QString &user, const QString &pass, int mode,
                                           std::function<void(bool)> finished) {
            {
                // The lock ends with this block, before the steps start. Another hook takes the
                // same mutex, and std::mutex cannot be locked twice by one thread.
                std::lock_guard lock(mutex);
                logins.push_back({user, pass, mode});
            }
            runSignInSteps(user, pass, mode, [this, finished](bool ok) {
                signInsEnded += 1;
                // signIn passes an empty function, and calling one throws, so it is tested first.
                if (finished)
                    finished(ok);
            });
        };
        session.getProfileImage = [this] { profileRequests += 1; };
        session.getAllNotifications = [this](const QString &user) {
            std::lock_guard lock(mutex);
            notificationUsers << user;
        };
        // Keeps what the form would show, so that a test can prove that a sign-on code is not put
        // there.
        session.fillLoginForm = [this](const QString &user, const QString &password) {
            std::lock_guard lock(mutex);
            shownNames << user;
            shownPasswords << password;
        };
    }
    void TearDown() override
    {
        UiServices::setAlerts(nullptr);
        ServicesFixture::TearDown();
    }

    // The chain as the sign-in screen starts it, waited for to its end.
    void signIn(const QString &user, const QString &pass, int mode)
    {
        // Read before the start, so that a chain that ends quickly still counts as a new one.
        const int before = signInsEnded;
        sessionDependencies().loginWithUsername(user, pass, mode, {});
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return signInsEnded > before; }, 10000));
        // The end of the chain and the signed-in flag are separate events, so the flag gets a wait
        // of its own.
        ASSERT_TRUE(TestSupport::runMainUntil([] { return SessionState::shared().isUserLoggedIn(); }));
    }

    static QString setting(const char *messageKey)
    {
        return SettingsStore::shared().dicAppSettings().string(CustomLocalizedString(messageKey));
    }

    RecordingAlerts alerts;
    // Guards the lists below it, which hooks may fill from other threads; the counters are atomic
    // and need no lock.
    std::mutex mutex;
    std::vector<LoginCall> logins;
    QStringList notificationUsers, shownNames, shownPasswords;
    std::atomic<int> profileRequests{0}, signInsEnded{0};
};

// The settings file as text, to look for secrets in it.
QString fileText(const QVariantMap &file)
{
    // As one text, a secret is found at whatever depth of the file it sits.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(file)).toJson());
}

} // namespace

TEST_F(SessionFlow, CompletionSignOutForUpdateAutomaticSignInAndPlainSignOut)
{
    signIn(QStringLiteral("Pupil"), QStringLiteral("demo123"), 1);
    DodiziManager *manager = DodiziManager::singletonInstance();
    // Signed in as "Pupil": the name that is kept is "pupil", and the later steps compare with
    // that spelling.
    EXPECT_EQ(setting("ID_USERDETAIL_USER_NAME"), QStringLiteral("pupil"));
    EXPECT_EQ(setting("ID_USERDETAIL_TYPE"), QStringLiteral("Learner"));
    EXPECT_EQ(WebServices::singletonInstance()->arrUserProductIDs().get(),
              (QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103")}));
    // Half a second later the post-sign-in services run for the signed-in user.
    ASSERT_TRUE(TestSupport::runMainUntil([&] {
        std::lock_guard lock(mutex);
        return !notificationUsers.isEmpty();
    }));
    EXPECT_EQ(profileRequests, 1);
    EXPECT_EQ(notificationUsers, QStringList{QStringLiteral("pupil")});

    const QString token = TokenServices::savedToken();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(SavedCredentials::password().value_or(QString()), QStringLiteral("demo123"));
    QString file = fileText(savedSettingsFile());
    // The password and the token can be read back through SavedCredentials and TokenServices, yet
    // neither may stand in the settings file.
    EXPECT_FALSE(file.contains(QStringLiteral("demo123")));
    EXPECT_FALSE(file.contains(token));
    EXPECT_FALSE(savedSettingsFile().contains(QString::fromLatin1(SettingsKeys::kCredentials)));

    // Sign-out for an update keeps the user for the automatic sign-in.
    manager->logOutUserWithUpgrade(true);
    EXPECT_FALSE(SessionState::shared().isUserLoggedIn());
    EXPECT_EQ(setting("ID_USERDETAIL_USER_NAME"), QStringLiteral("pupil"));
    EXPECT_TRUE(savedSettingsFile().contains(CustomLocalizedString("ID_USERDETAIL_USER_NAME")));
    SavedCredentials::forgetCachedValues(); // as after a restart: the keyring answers
    // With the cached values dropped, this answer shows that the update sign-out left the keyring
    // entries alone.
    EXPECT_EQ(TokenServices::savedToken(), token);
    EXPECT_EQ(SavedCredentials::password().value_or(QString()), QStringLiteral("demo123"));

    const int before = signInsEnded;
    manager->autoLoginWithDelay(false);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return signInsEnded > before; }, 10000));
    // The chain ends before the update is over, so both flags are awaited. Going on earlier would
    // make the plain sign-out below count as one for the update.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return SessionState::shared().isUserLoggedIn() && !SessionState::shared().isAppUpdatingProcess(); }));
    {
        std::lock_guard lock(mutex);
        // The first entry is the sign-in by hand, the last the automatic one, which must repeat
        // the stored name, password and mode.
        ASSERT_EQ(logins.size(), 2u);
        EXPECT_EQ(logins.back().userName, QStringLiteral("pupil"));
        EXPECT_EQ(logins.back().password, QStringLiteral("demo123"));
        EXPECT_EQ(logins.back().mode, 1);
        // One entry for two sign-ins: the automatic one fills the form, the one started by hand
        // does not.
        EXPECT_EQ(shownNames, QStringList{QStringLiteral("pupil")});
    }
    EXPECT_TRUE(alerts.messages.isEmpty());

    // A plain sign-out leaves none of the user's entries, in memory or on disk.
    manager->logOutUser();
    // Read once after the sign-out; the loops then compare this copy and the settings in memory
    // key by key.
    const QVariantMap saved = savedSettingsFile();
    for (const char *key : {"ID_USERDETAIL_USER_NAME", "ID_USERDETAIL_USER_GUID", "ID_USERDETAIL_TYPE", "ID_TOKEN",
                            "ID_USER_SCREEN_TYPE"}) {
        EXPECT_FALSE(SettingsStore::shared().dicAppSettings().contains(CustomLocalizedString(key))) << key;
        EXPECT_FALSE(saved.contains(CustomLocalizedString(key))) << key;
    }
    for (const char *key : {SettingsKeys::kCredentials, SettingsKeys::kAssignedProducts}) {
        EXPECT_FALSE(saved.contains(QString::fromLatin1(key))) << key;
    }
    // These two settings are not tied to the user, so they are still in the file after the
    // sign-out.
    EXPECT_EQ(saved.value(QString::fromLatin1(SettingsKeys::kHideTitleAndAuthorInfo)).toString(), QStringLiteral("0"));
    EXPECT_EQ(saved.value(QString::fromLatin1(SettingsKeys::kAppleLanguage)).toString(), QStringLiteral("en"));
    EXPECT_FALSE(SavedCredentials::password());
    EXPECT_TRUE(SessionState::shared().strToken().isEmpty());
    // The removal may still be waiting to be written. It is flushed before the cached values are
    // dropped, because the next reads go to the keyring and could find the old password there.
    SavedCredentials::flushPendingWrites();
    SavedCredentials::forgetCachedValues();
    EXPECT_FALSE(SavedCredentials::password());
    EXPECT_FALSE(SavedCredentials::token());
}

TEST_F(SessionFlow, SingleSignOnCodeSignsInAgainWithoutBeingShown)
{
    SSOLoginData *sso = SSOLoginData::sharedInstance();
    // Starts from an empty state, so that the sign-on data found later was put there by this test.
    sso->clearSSOCachedData();
    sso->cacheSSOData({{QStringLiteral("accessToken"), QStringLiteral("dunmere-code-1")}}, SSOLoginTypeDunmere);
    // The code serves as both user name and password. The server resolves it to an account, which
    // is why the stored user name is "pupil".
    signIn(QStringLiteral("dunmere-code-1"), QStringLiteral("dunmere-code-1"), 4);
    EXPECT_EQ(setting("ID_USERDETAIL_USER_NAME"), QStringLiteral("pupil"));
    // The sign-on data may be in place only after the signed-in flag, hence a wait and not a
    // direct check.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return sso->hasSSOInformation(); }));
    EXPECT_FALSE(fileText(savedSettingsFile()).contains(QStringLiteral("dunmere-code-1")));

    DodiziManager *manager = DodiziManager::singletonInstance();
    manager->logOutUserWithUpgrade(true);
    EXPECT_TRUE(sso->hasSSOInformation());
    // A restart restores the code from the keyring.
    SavedCredentials::forgetCachedValues();
    // With the caches dropped, the login type can come only from what was stored, as in a new
    // process.
    sso->loadSSODataFromSandBox();
    EXPECT_EQ(sso->loginType(), SSOLoginTypeDunmere);

    const int before = signInsEnded;
    manager->autoLoginWithDelay(false);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return signInsEnded > before; }, 10000));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(logins.back().userName, QStringLiteral("dunmere-code-1"));
        EXPECT_EQ(logins.back().password, QStringLiteral("dunmere-code-1"));
        EXPECT_EQ(logins.back().mode, 4);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !shownNames.isEmpty(); }));
        // The form is filled once, with blanks. A list with one empty string is not the same as an
        // empty list, which would mean that the form was not touched.
        EXPECT_EQ(shownNames, QStringList{QString()});
        EXPECT_EQ(shownPasswords, QStringList{QString()}) << "a sign-on code goes into no field, masked or not";
    }

    // A plain sign-out ends the single sign-on too. It must follow the end of
    // the automatic sign-in: until that has cleared the update flag, a
    // sign-out counts as one for an update and keeps the sign-on.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return SessionState::shared().isUserLoggedIn() && !SessionState::shared().isAppUpdatingProcess(); }));
    manager->logOutUser();
    EXPECT_FALSE(sso->hasSSOInformation());
    // Type 0 means that no single sign-on is active.
    EXPECT_EQ(sso->loginType(), 0);
}

TEST_F(SessionFlow, AutomaticSignInWithoutSavedCredentialsOnlyAlerts)
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    // Nothing is stored yet, so the name is found missing first and its alert ends the attempt.
    manager->autoLoginWithDelay(false);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return alerts.messages.size() == 1; }));
    EXPECT_EQ(alerts.messages.last(), CustomLocalizedString("ID_ENTER_USERNAME_MSG"));

    // Now there is a name but no password, which leads to the second alert.
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"),
                                                      QStringLiteral("pupil"));
    // Set by hand to show that a failed attempt clears it. Left on, it would make the next plain
    // sign-out count as one for an update.
    SessionState::shared().setIsAppUpdatingProcess(true);
    manager->autoLoginWithDelay(true);
    // The first alert was not cleared, so the second attempt is over when there are two.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return alerts.messages.size() == 2; }));
    EXPECT_EQ(alerts.messages.last(), CustomLocalizedString("ID_ENTER_PASSWORD_MSG"));
    EXPECT_FALSE(SessionState::shared().isAppUpdatingProcess());
    std::lock_guard lock(mutex);
    // Neither attempt got as far as calling the sign-in hook.
    EXPECT_TRUE(logins.empty());
}

TEST_F(SessionFlow, SignOutWithinHalfASecondStopsThePostSignInServices)
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    // Calls the completion directly, without the chain, so the half-second timer is armed with no
    // time spent on server requests.
    SignInCompletionService::manageUserLoginSuccess();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return SessionState::shared().isUserLoggedIn(); }));
    manager->logOutUser();
    // Shared: a wait that runs out must not leave the timer a frame that has returned.
    const auto later = std::make_shared<std::atomic<bool>>(false);
    // 700 ms lies 200 ms beyond the half second, so a timer that had survived the sign-out would
    // have fired before this one.
    MainQueue::after(700, [later] { *later = true; });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return later->load(); }));
    // A service that had started would pass work to these queues; they are emptied before zero is
    // taken as proof.
    Queues::shared().databaseQueue().drain();
    Queues::shared().operationsQueue().drain();
    EXPECT_EQ(profileRequests, 0);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(notificationUsers.isEmpty());
}

TEST_F(SessionFlow, ASignInWithinHalfASecondOfASignOutRunsOnlyItsOwnPostSignInServices)
{
    DodiziManager *manager = DodiziManager::singletonInstance();
    SignInCompletionService::manageUserLoginSuccess();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return SessionState::shared().isUserLoggedIn(); }));
    manager->logOutUser();
    // Makes sure that the wait after the second sign-in cannot be satisfied by the first one's
    // flag.
    ASSERT_FALSE(SessionState::shared().isUserLoggedIn());
    SignInCompletionService::manageUserLoginSuccess();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return SessionState::shared().isUserLoggedIn(); }));
    // The first sign-in's timer was armed first, so it has fired by the time the second's services ran.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return profileRequests.load() > 0; }));
    Queues::shared().databaseQueue().drain();
    Queues::shared().operationsQueue().drain();
    TestSupport::processMainQueue();
    // When the first timer fires a user is signed in again, so asking just for the signed-in state
    // would let it through and give two requests. The timer has to know which sign-in it belongs
    // to.
    EXPECT_EQ(profileRequests, 1);
    std::lock_guard lock(mutex);
    EXPECT_EQ(notificationUsers.size(), 1);
}

TEST_F(SessionFlow, ExpiredTokenIsRenewedWithTheSavedPassword)
{
    signIn(QStringLiteral("teacher"), QStringLiteral("demo123"), 1);
    const QString first = TokenServices::savedToken();

    struct Case
    {
        const char *name;
        bool expire;
        const char *password; // set on the server before validating
        bool success;
        int code;
    } cases[] = {
        {"valid", false, "demo123", true, ServiceResponseCodeSuccess},
        {"renewed", true, "demo123", true, ServiceResponseCodeSuccess},
        {"passwordChanged", true, "changed", false, ServiceResponseCodeWrongCredentials},
    };
    // The rows share one session and build on each other, so their order matters: the token
    // renewed in the second row is the one that expires in the third.
    for (const Case &c : cases) {
        // Changes the server's side alone. The application still holds "demo123", so after
        // "changed" its renewal is refused with the code for wrong credentials.
        DemoUsers::setPassword(demo.server(), QStringLiteral("teacher"), QString::fromLatin1(c.password));
        if (c.expire)
            DemoUsers::expireAllTokens(demo.server());
        // Starts as the opposite of what is expected, with a code of -1, so a callback that is not
        // called fails the row.
        bool success = !c.success;
        int code = -1;
        // The lambda writes to locals of this loop, so it must have finished before they are
        // compared.
        TestSupport::runOnQueue(Queues::shared().operationsQueue(), [&] {
            TokenServices::validateTokenWithBlock([&](bool ok, int result) {
                success = ok;
                code = result;
            });
        });
        EXPECT_EQ(success, c.success) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
    EXPECT_NE(TokenServices::savedToken(), first);
}

TEST_F(SessionFlow, AnOlderProductDatabaseSignsOutForTheUpdateAndInAgain)
{
    // The first start placed the reader database, current.
    DodiziManager *manager = DodiziManager::singletonInstance();
    const QString readerDb =
        QDir(DataFolders::shared().readerDataPath()).filePath(QStringLiteral("0000000000000001.db"));
    // Reads the version through a read-only connection, so looking cannot change the file. A file
    // that does not open gives -1, which matches no expected version.
    const auto versionOf = [](const QString &path) {
        // Database access is otherwise not meant for this thread; the allowance lasts until the
        // lambda returns.
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Connection connection;
        return connection.open(path, Sqlite::OpenMode::ReadOnly) ? AppUpgrade::queryDatabaseVersion(connection) : -1;
    };
    EXPECT_EQ(versionOf(readerDb), 2000);

    signIn(QStringLiteral("Pupil"), QStringLiteral("demo123"), 1);
    // Kept for the end, when the automatic sign-in must bring back the same products.
    const QStringList shelf = WebServices::singletonInstance()->arrUserProductIDs().get();
    ASSERT_FALSE(shelf.isEmpty());

    // The product database as an earlier version left it, and the next
    // start's migrations (start-up work, on the main thread).
    QString productDb;
    {
        const Sqlite::MainThreadAllowance startUp;
        productDb = DatabaseConnect::connectToDatabase();
        DatabaseConnect::checkpoint();
        {
            // Lives in a block of its own so that this connection is closed before the upgrade
            // opens the file.
            Sqlite::Connection connection;
            ASSERT_TRUE(connection.open(productDb, Sqlite::OpenMode::ReadWrite));
            // user_version is a number that SQLite keeps in the file for the application's use.
            // 1110 is below the current 2000, so the upgrade finds work to do.
            ASSERT_TRUE(connection.execute(QStringLiteral("PRAGMA user_version = 1110")));
        }
        // Closes the connections still held in the pool, so that the upgrade starts with new ones,
        // as after a restart.
        Sqlite::Connection::closePooled();
        AppUpgrade upgrade;
        upgrade.updateDatabaseSchema();
    }
    EXPECT_EQ(versionOf(productDb), 2000);
    // The upgrade itself signed the user out and left the update flag on; the flag marks the
    // sign-out as one that keeps the user for the next step.
    EXPECT_FALSE(SessionState::shared().isUserLoggedIn());
    EXPECT_TRUE(SessionState::shared().isAppUpdatingProcess());

    const int before = signInsEnded;
    manager->autoLoginWithDelay(false);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return signInsEnded > before; }, 10000));
    // Waits for the flag to be cleared as well, since the update is over only then.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return SessionState::shared().isUserLoggedIn() && !SessionState::shared().isAppUpdatingProcess(); }));
    EXPECT_EQ(WebServices::singletonInstance()->arrUserProductIDs().get(), shelf);
}
