// The synchronisation: when the automatic one starts, what a start does first,
// and how a synchronisation that cannot sign in again ends.
#include "core/services/SyncManager.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/SessionDependencies.h"
#include "core/state/FilterState.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UtilityLoaders.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"
#include "platform/SerialQueue.h"
#include "support/FakeClock.h"
#include "support/ForwardingShelf.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>

#include <optional>

namespace {

const QString kSyncDateTime = QString::fromLatin1(SettingsKeys::kSyncDateTime);

// The arguments of one call to the sign-in chain, kept in place of running it.
struct ChainStart
{
    QString userName;
    QString password;
    int mode = 0;
};

// The bookshelf's share of a synchronisation, recorded as steps.
class RecordingShelf : public ForwardingShelf
{
public:
    // Both references belong to the fixture, which declares them before the shelf, so they outlive
    // it.
    RecordingShelf(QStringList &steps, bool &animating) : m_steps(steps), m_animating(animating) {}
    // The flag is what isSyncViewAnimating reports back, so the code under test sees the effect of
    // its own start and stop calls.
    void startSyncViewAnimation() override { m_steps << QStringLiteral("animate"), m_animating = true; }
    void stopSyncViewAnimation() override { m_steps << QStringLiteral("stop-animation"), m_animating = false; }
    bool isSyncViewAnimating() override { return m_animating; }
    // Two products and one theme are reported as downloading on every call, so a start has three
    // downloads to cancel.
    QStringList productsDownloading() override { return {QStringLiteral("11"), QStringLiteral("12")}; }
    QStringList readerThemesDownloading() override { return {QStringLiteral("theme-3")}; }
    void cancelDownloadZipFile(const QString &id, const QString &type) override
    {
        m_steps << QStringLiteral("cancel:%1:%2").arg(id, type);
    }
    void cancelDownloadReaderThemeZipFile(const QString &id) override
    {
        m_steps << QStringLiteral("cancel-theme:") + id;
    }
    void emptyShelf() override { m_steps << QStringLiteral("empty"); }
    void forceReloadBookshelf() override { m_steps << QStringLiteral("reload"); }
    void rebuildShelfFromDatabase() override { m_steps << QStringLiteral("rebuild"); }

private:
    QStringList &m_steps;
    bool &m_animating;
};

// Runs the real SyncManager with its surroundings replaced: the shelf and the operations write
// into one list of steps, which makes their order checkable, and the sign-in chain is only
// recorded. A synchronisation therefore stays open until a test calls finishChain or clears the
// flag.
class SyncManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        TestSupport::installPathConfig(QStringLiteral("127.0.0.1:9"));
        // Parsing has to follow the installation of the path configuration, as it reads what was
        // installed.
        SettingsStore::shared().parsePathConfig();
        // Made after the reset, the recorder passes loader stops on to the
        // synchronisation's finish check that the reset installed.
        ui.emplace();
        contentView.setObjectName(QStringLiteral("mainView"));
        ui->contentView = &contentView;
        // A signed-in user with a name and a saved password is the normal starting point. Tests of
        // the other cases take away what they need to.
        SessionState::shared().setIsUserLoggedIn(true);
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"),
                                                          QStringLiteral("pupil"));
        SavedCredentials::setPassword(QStringLiteral("pupil-password"));
        // The hook is replaced after the reset, which would otherwise put the installed one back.
        // It keeps the callback without calling it, so the chain looks as if it were still
        // running.
        sessionDependencies().loginWithUsername = [this](const QString &userName, const QString &password, int mode,
                                                         std::function<void(bool)> finished) {
            chainStarts.append({userName, password, mode});
            finishChain = std::move(finished);
        };
        shelf.emplace(steps, animating);
        SyncOperations ops;
        ops.updateLibraryFilters = [this] { steps << QStringLiteral("filters"); };
        // The completion is called at once, so no step waits for a server reply.
        ops.syncReaderDataWithServer = [this](std::function<void()> completion) {
            steps << QStringLiteral("reader-data");
            completion();
        };
        ops.syncTinCanInit = [this] { steps << QStringLiteral("tincan"); };
        SyncManager::setOperations(ops);
    }

    // The offline switch, operations, hooks, session flag and credentials are shared by the whole
    // process and would carry over into the next test. The operations and the login hook also
    // capture this fixture, so they must be gone before it is destroyed.
    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        ui.reset();
        shelf.reset();
        SyncManager::resetOperations();
        resetSessionDependencies();
        SessionState::shared().setIsSynchingInProgress(false);
        SSOLoginData::sharedInstance()->clearSSOCachedData();
        SavedCredentials::removePassword();
        SavedCredentials::flushPendingWrites();
        TestSupport::clearBundleOverlay();
    }

    // The switch is not a bool but a map whose visibilty entry holds the text "true" or "false".
    static void setTimerSwitch(bool on)
    {
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(
            QStringLiteral("EnableTimerBasedSync"),
            QVariantMap{{QStringLiteral("visibilty"), on ? QStringLiteral("true") : QStringLiteral("false")}});
    }

    // Lets the work queued on the database queue and the main queue run.
    static void settle()
    {
        // The database queue goes first because its work may post to the main queue, and with the
        // order reversed those posts would still be waiting. This is a single pass: database work
        // queued by the main queue is not waited for.
        Queues::shared().databaseQueue().drain();
        TestSupport::processMainQueue();
    }

    QStringList alertMessages() const { return ui->alertMessages(); }

    // The clock stands still during a test, so stored times can be compared with now() for
    // equality.
    FakeClock clock;
    std::optional<RecordingUi> ui;
    QObject contentView;
    QStringList steps;
    bool animating = false;
    std::optional<RecordingShelf> shelf;
    QList<ChainStart> chainStarts;
    // Holds the callback of the latest chain start only; a new start replaces it.
    std::function<void(bool)> finishChain;
};

TEST_F(SyncManagerTest, AutomaticSyncStartsOnlyWhenSwitchedOnOnlineAndADayHasPassed)
{
    struct Case
    {
        const char *name;
        bool switchOn;
        bool offline;
        std::optional<qint64> secondsSinceLast; // nothing: no date stored
        bool starts;
    };
    // A day is 24 x 3,600 = 86,400 seconds, and the limit itself counts as passed: 86,399 does not
    // start and 86,400 does. The "switch off" and "offline" rows store no date, which on its own
    // would start a synchronisation, so only the named condition can be holding it back.
    const Case cases[] = {
        {"switch off", false, false, std::nullopt, false},   {"offline", true, true, std::nullopt, false},
        {"86,399 seconds ago", true, false, 86399, false},   {"86,400 seconds ago", true, false, 86400, true},
        {"no date stored", true, false, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        steps.clear();
        chainStarts.clear();
        // A case that starts leaves this flag on, as its chain never finishes here, so it is
        // cleared before the next case.
        SessionState::shared().setIsSynchingInProgress(false);
        setTimerSwitch(c.switchOn);
        Reachability::setForcedOffline(c.offline);
        SharedDictionary &settings = SettingsStore::shared().dicAppSettings();
        // With no stored date this is a null QDateTime. A missing setting converts to the same, so
        // the check for an unchanged date below works for both kinds of case.
        const QDateTime last = c.secondsSinceLast ? clock.now().addSecs(-*c.secondsSinceLast) : QDateTime();
        // The key is removed and not just skipped, because the case before may have stored a start
        // time.
        if (c.secondsSinceLast)
            settings.setValue(kSyncDateTime, last);
        else
            settings.remove(kSyncDateTime);

        EXPECT_EQ(SyncManager::invokeSync(), c.starts);
        settle();

        if (c.starts) {
            EXPECT_EQ(settings.value(kSyncDateTime).toDateTime(), clock.now());
            EXPECT_TRUE(SessionState::shared().isSynchingInProgress());
            // The later checks read the first element, so the test must stop here if the list is
            // empty.
            ASSERT_EQ(chainStarts.size(), 1);
            EXPECT_EQ(chainStarts.first().mode, 3);
        } else {
            EXPECT_EQ(settings.value(kSyncDateTime).toDateTime(), last);
            EXPECT_FALSE(SessionState::shared().isSynchingInProgress());
            EXPECT_TRUE(steps.isEmpty()) << steps.join(u',').toStdString();
            EXPECT_TRUE(chainStarts.isEmpty());
        }
        EXPECT_TRUE(ui->alertRequests.isEmpty()) << "the automatic synchronisation alerts nobody";
    }
}

TEST_F(SyncManagerTest, BeginCancelsListedDownloadsBeforeEmptyingTheShelfThenRunsTheChainInMode3)
{
    // A filter is selected beforehand so that its clearing by the start can be seen.
    FilterState::shared().dicFilterSelectionInfo().setValue(QStringLiteral("Grade"), QStringLiteral("3"));
    SyncManager::beginSyncOperation();
    // The chain and the reader data follow on the operations queue, which may already have begun.
    EXPECT_EQ(steps.mid(0, 7),
              (QStringList{QStringLiteral("animate"), QStringLiteral("filters"), QStringLiteral("cancel:11:MANUAL"),
                           QStringLiteral("cancel:12:MANUAL"), QStringLiteral("cancel-theme:theme-3"),
                           QStringLiteral("empty"), QStringLiteral("reload")}));
    EXPECT_TRUE(FilterState::shared().dicFilterSelectionInfo().isEmpty());
    EXPECT_TRUE(SessionState::shared().isSynchingInProgress());
    // The time is stored at the start and not at the end, so it is already there while the chain
    // is still open.
    EXPECT_EQ(SettingsStore::shared().dicAppSettings().value(kSyncDateTime).toDateTime(), clock.now());

    settle();
    ASSERT_EQ(chainStarts.size(), 1);
    EXPECT_EQ(chainStarts.first().userName, QStringLiteral("pupil"));
    EXPECT_EQ(chainStarts.first().password, QStringLiteral("pupil-password"));
    EXPECT_EQ(chainStarts.first().mode, 3);
    // Index 7 is the first step after the seven checked above. The two server steps are certain to
    // have run only after settle().
    EXPECT_EQ(steps.mid(7), (QStringList{QStringLiteral("reader-data"), QStringLiteral("tincan")}));
    // The loader says the library is being filled.
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return !ui->allHSLoadersForView(&contentView).isEmpty(); }));
    EXPECT_EQ(ui->allHSLoadersForView(&contentView).first()->property("message").toString(),
              CustomLocalizedString("ID_LIBRARY_POPULATED_MSG"));
}

// The offline check comes before anything is changed. No start time is stored, so a refused start
// does not put off the next automatic synchronisation by a day.
TEST_F(SyncManagerTest, OfflineBeginShowsOnlyTheOfflineAlert)
{
    Reachability::setForcedOffline(true);
    SyncManager::beginSyncOperation();
    settle();
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(chainStarts.isEmpty());
    EXPECT_FALSE(SessionState::shared().isSynchingInProgress());
    EXPECT_FALSE(SettingsStore::shared().dicAppSettings().contains(kSyncDateTime));
    EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")});
}

TEST_F(SyncManagerTest, PartnerSignOnUserSyncsWithTheCodeAsUserNameAndPassword)
{
    // The password saved in SetUp is still there, so this also shows that the partner code takes
    // precedence over it. The plus sign must arrive as it is, neither escaped nor turned into a
    // space.
    SSOLoginData::sharedInstance()->cacheSSOData({{QStringLiteral("accessToken"), QStringLiteral("A+b")}},
                                                 SSOLoginTypeDunmere);
    SyncManager::beginSyncOperation();
    settle();
    ASSERT_EQ(chainStarts.size(), 1);
    EXPECT_EQ(chainStarts.first().userName, QStringLiteral("A+b"));
    EXPECT_EQ(chainStarts.first().password, QStringLiteral("A+b"));
}

TEST_F(SyncManagerTest, WithoutASavedPasswordOrCodeNoChainStartsAndTheShelfIsRebuilt)
{
    // Both passes share one fixture. The steps and alerts are cleared each time, as the alert of
    // the first pass would otherwise make two entries in the second.
    for (const bool partner : {false, true}) {
        SCOPED_TRACE(partner ? "partner sign-on without a code" : "no saved password");
        steps.clear();
        ui->alertRequests.clear();
        SavedCredentials::removePassword();
        // Caching an empty map sets up a partner sign-on that has no code to sign in with.
        if (partner)
            SSOLoginData::sharedInstance()->cacheSSOData({}, SSOLoginTypeDunmere);
        SyncManager::beginSyncOperation();
        settle();
        EXPECT_TRUE(chainStarts.isEmpty());
        EXPECT_FALSE(SessionState::shared().isSynchingInProgress());
        EXPECT_TRUE(steps.contains(QStringLiteral("stop-animation")));
        EXPECT_TRUE(steps.contains(QStringLiteral("rebuild")));
        EXPECT_FALSE(steps.contains(QStringLiteral("reader-data")));
        // A single alert is expected, so the failed start must not add another when it winds up
        // the synchronisation.
        EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_ENTER_PASSWORD_MSG")});
        EXPECT_TRUE(ui->allHSLoadersForView(&contentView).isEmpty());
        // The start time is kept although nothing was synchronised.
        EXPECT_EQ(SettingsStore::shared().dicAppSettings().value(kSyncDateTime).toDateTime(), clock.now());
    }
}

TEST_F(SyncManagerTest, EveryChainEndRestoresWhatTheShelfLacksAndAChainThatDidNotSignInEndsTheSync)
{
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in again" : "not signed in");
        steps.clear();
        SessionState::shared().setIsSynchingInProgress(false);
        SyncManager::beginSyncOperation();
        settle();
        ASSERT_TRUE(finishChain);
        // Until the chain reports back, the shelf must not be rebuilt. This makes the count of one
        // below belong to the chain's end.
        EXPECT_FALSE(steps.contains(QStringLiteral("rebuild")));
        // The recorded chain cannot clear the flag as a successful one does, so the test does it.
        // In the other pass the flag is left on, and ending the synchronisation is up to the
        // callback.
        if (signedIn)
            SessionState::shared().setIsSynchingInProgress(false); // the chain's own end
        finishChain(signedIn);
        settle();
        // Exactly one rebuild is expected either way, so ending a failed synchronisation must not
        // add a second one.
        EXPECT_EQ(steps.count(QStringLiteral("rebuild")), 1);
        EXPECT_FALSE(SessionState::shared().isSynchingInProgress());
        if (!signedIn) {
            EXPECT_FALSE(animating);
        }
    }
}

TEST_F(SyncManagerTest, FinishCheckStopsTheAnimationOnlyWhenTheSyncIsOverForASignedInUser)
{
    struct Case
    {
        const char *name;
        bool syncing;
        bool signedIn;
        bool stops;
    };
    // Each of the first two rows breaks one of the two conditions, no synchronisation running and
    // a user signed in. Only the last row meets both, and only there does the animation stop.
    const Case cases[] = {
        {"still synchronising", true, true, false},
        {"nobody signed in", false, false, false},
        {"over", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly, without a start call, so each case begins with a running animation
        // whatever the one before did.
        animating = true;
        SessionState::shared().setIsSynchingInProgress(c.syncing);
        SessionState::shared().setIsUserLoggedIn(c.signedIn);
        // Every loader stop runs the check (installed by the composition root).
        Utility::stopHSLoaderInView(&contentView);
        // The main queue is run before the result is read, so that a check posted there by the
        // loader stop has taken effect.
        TestSupport::processMainQueue();
        EXPECT_EQ(animating, !c.stops);
    }
}

} // namespace
