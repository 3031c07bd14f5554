// A synchronisation against the demo tenant: the sign-in chain run again for
// the signed-in user, and what the shelf looks like after it, whether it
// succeeds or fails.
#include "ChainScreens.h"
#include "ServicesFixture.h"

#include "DemoCatalogue.h"
#include "DemoTenant.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/services/PackageChecks.h"
#include "core/services/SyncManager.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"
#include "support/FakeClock.h"

#include <atomic>

namespace {

const QString kTokenPath = QStringLiteral("/services/authenticate/getToken.json");
const QString kFiltersPath = QStringLiteral("/services/common/getFiltersUsingToken.json");
const QString kLinksPath = QStringLiteral("/services/common/getMacDesktopURLUsingToken.json");
const QString kCataloguePath = QStringLiteral("/services/catalog/productdetaillist.json");

class SyncFlow : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ui.showSignIn();
        // The Corvel player check stands for the package checks that end a
        // synchronisation; it records whether one was running then.
        DemoTenant::setFeatureVisibility(demo.server(), QStringLiteral("CorvelVisibility"), true);
        packageChecks().getCorvelPlayer = [this](PackageChecks::Completion done) {
            syncingAtPackageChecks << SessionState::shared().isSynchingInProgress();
            done(true);
        };
    }

    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        TestSupport::processMainQueue();
        ServicesFixture::TearDown();
    }

    static QStringList shelf() { return BookshelfManager::singletonInstance()->bookShelfProductIDList().get(); }

    // Signs the pupil in through the chain and waits for its end.
    void signIn()
    {
        auto ended = std::make_shared<std::atomic<int>>(0);
        sessionDependencies().loginWithUsername(QStringLiteral("pupil"), QStringLiteral("demo123"), 1,
                                                [ended](bool signedIn) { *ended = signedIn ? 1 : -1; });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return *ended != 0; }, 30000));
        ASSERT_EQ(*ended, 1);
        ASSERT_TRUE(TestSupport::runMainUntil([] { return shelf().size() == 3; }, 10000));
        DodiziManager::singletonInstance()->operationsQueue().drain();
        TestSupport::processMainQueue();
        ui.alertRequests.clear();
        syncingAtPackageChecks.clear();
        demo->resetRequestCounts();
    }

    bool syncEnded() const { return !SessionState::shared().isSynchingInProgress(); }

    QStringList alertMessages() const { return ui.alertMessages(); }

    ChainUi ui;
    QList<bool> syncingAtPackageChecks;
};

TEST_F(SyncFlow, WithAValidTokenTheLibraryIsRefetchedAndRefilledWithoutATokenRequest)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    FakeClock clock;
    QStringList shelfWhenCancelled;
    SyncOperations recording;
    recording.productsDownloading = [] { return QStringList{QStringLiteral("102"), QStringLiteral("103")}; };
    recording.readerThemesDownloading = [] { return QStringList{QStringLiteral("7")}; };
    recording.cancelDownloadZipFile = [&](const QString &id, const QString &type) {
        shelfWhenCancelled << QStringLiteral("%1:%2:%3").arg(id, type).arg(shelf().size());
    };
    recording.cancelDownloadReaderThemeZipFile = [&](const QString &id) {
        shelfWhenCancelled << QStringLiteral("theme %1:%2").arg(id).arg(shelf().size());
    };
    SyncManager::setOperations(recording);

    SyncManager::beginSyncOperation();
    // The listed downloads are cancelled while the shelf is still full; then it is emptied.
    EXPECT_EQ(shelfWhenCancelled, (QStringList{QStringLiteral("102:MANUAL:3"), QStringLiteral("103:MANUAL:3"),
                                               QStringLiteral("theme 7:3")}));
    EXPECT_TRUE(shelf().isEmpty());
    EXPECT_EQ(
        SettingsStore::shared().dicAppSettings().value(QString::fromLatin1(SettingsKeys::kSyncDateTime)).toDateTime(),
        clock.now());

    ASSERT_TRUE(TestSupport::runMainUntil([&] { return syncEnded(); }, 30000));
    EXPECT_TRUE(TestSupport::runMainUntil([] { return shelf().size() == 3; }, 10000));
    EXPECT_EQ(demo->requestCount(kTokenPath), 0);
    EXPECT_GE(demo->requestCount(kFiltersPath), 1);
    EXPECT_GE(demo->requestCount(kLinksPath), 1);
    EXPECT_GE(demo->requestCount(kCataloguePath), 1);
    EXPECT_TRUE(alertMessages().isEmpty()) << alertMessages().join(u'|').toStdString();
    // It ended when the package checks did, not before.
    EXPECT_EQ(syncingAtPackageChecks, QList<bool>{true});
    // Its start time is on disk.
    EXPECT_EQ(savedSettingsFile().value(QString::fromLatin1(SettingsKeys::kSyncDateTime)).toDateTime(), clock.now());
}

TEST_F(SyncFlow, OfflineOnlyTheOfflineAlertIsShown)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    Reachability::setForcedOffline(true);
    SyncManager::beginSyncOperation();
    TestSupport::runMainUntil([&] { return !alertMessages().isEmpty(); });
    Queues::shared().databaseQueue().drain();
    TestSupport::processMainQueue();
    EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")});
    EXPECT_EQ(demo->requestCount(), 0);
    EXPECT_EQ(shelf().size(), 3);
    EXPECT_FALSE(SessionState::shared().isSynchingInProgress());
}

TEST_F(SyncFlow, AFailingCatalogueLeavesTheShelfRebuiltFromTheDatabaseWithTheMessage)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    for (const char *id : {"101", "102", "103"})
        DemoCatalogue::failDetailsContaining(demo.server(), QString::fromLatin1(id), 500, 10);
    SyncManager::beginSyncOperation();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return syncEnded() && !alertMessages().isEmpty(); }, 30000));
    EXPECT_EQ(alertMessages().size(), 1);
    // The records of the assigned products come back from the database, and
    // the shelf is filled again from them by the shelf query.
    EXPECT_TRUE(TestSupport::runMainUntil(
        [] { return BookshelfManager::singletonInstance()->bookShelfProductsData().get().size() == 3; }, 10000));
    EXPECT_TRUE(TestSupport::runMainUntil([] { return !shelf().isEmpty(); }, 10000));
    const auto records = BookshelfManager::singletonInstance()->bookShelfProductsData().get();
    for (const QString &id : shelf())
        EXPECT_TRUE(records.contains(id)) << id.toStdString();
}

} // namespace
