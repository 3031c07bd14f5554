// A product database found damaged at a start with a saved sign-in, against
// the demo tenant: the ready-made file takes its place, the user is told once,
// and the start's synchronisation puts every assigned product back on the
// shelf, a downloaded one found again.
#include "DemoServer.h"
#include "DemoTenant.h"
#include "support/TestText.h"

#include "core/app/AppSetup.h"
#include "core/app/ApplicationRoot.h"
#include "core/app/SplashLaunch.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/ProductState.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/PackageChecks.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/SSOLoginData.h"
#include "core/services/SavedCredentials.h"
#include "core/services/ServicesDataInfo.h"
#include "core/services/SessionDependencies.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/util/LocalizedStrings.h"
#include "platform/SerialQueue.h"
#include "platform/Sqlite.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

const QStringList kAssigned = {s("101"), s("102"), s("103")};
// An audio product: its package unpacks into a folder of its own.
const QString kDownloaded = s("102");

// Segues put a library screen on top, as the storyboard does.
class LibraryUi : public RecordingUi
{
public:
    LibraryUi() { contentView = &root; }
    void performSegue(QObject *screen, const QString &identifier) override
    {
        RecordingUi::performSegue(screen, identifier);
        PresentationStack::shared().append(new RecordingScreen(ScreenKind::Library, {}, &root));
    }
    QObject root;
};

class ProductDatabaseReset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(TestSupport::startAccountAgainst(demo.server(), true, &error)) << error.toStdString();
        clearSession();
        // The start after the damage synchronises by itself.
        DemoTenant::setFeatureVisibility(demo.server(), s("EnableTimerBasedSync"), true);
    }
    void TearDown() override
    {
        settle();
        PresentationStack::shared().clear();
        clearSession();
        ReaderConfigurationServices::requestQueue().drain();
        BookshelfManager::releaseSingletonInstance();
        TestSupport::clearBundleOverlay();
    }

    static void clearSession() { TestSupport::clearSessionSingletons(); }
    static void settle()
    {
        for (int round = 0; round < 3; ++round) {
            for (SerialQueue *queue : Queues::shared().all())
                queue->drain();
            ReaderConfigurationServices::requestQueue().drain();
            TestSupport::processMainQueue();
        }
    }
    static std::shared_ptr<BookshelfManager> bookshelf() { return BookshelfManager::singletonInstance(); }
    static QString flag(const QString &id, const char *key)
    {
        return ProductRecords::text(bookshelf()->bookShelfProductsData().get().value(id), key);
    }
    // The stored rows of the products, read where the database is used.
    static QMap<QString, QVariantMap> rows(const QStringList &ids)
    {
        QMap<QString, QVariantMap> found;
        TestSupport::runOnQueue(Queues::shared().databaseQueue(), [&] {
            for (const QString &id : ids) {
                const QVariantMap row = DatabaseConnect::getProductsDataFromProductTableForProduct(id);
                if (!row.isEmpty())
                    found.insert(id, row);
            }
        });
        return found;
    }
    static QString productFolder(const QString &id)
    {
        return DataFolders::shared().productDownloadPath() + QLatin1Char('/') + id;
    }
    static QString productDatabase() { return DataFolders::shared().dataDownloadPath() + s("/Dodizi.sqlite"); }

    // The pupil signed in through the chain, with the library on top.
    void signIn()
    {
        PresentationStack::shared().clear();
        PresentationStack::shared().append(new RecordingScreen(ScreenKind::SignIn, {}, &ui.root));
        auto ended = std::make_shared<std::atomic<int>>(0);
        sessionDependencies().loginWithUsername(s("pupil"), s("demo123"), 1,
                                                [ended](bool signedIn) { *ended = signedIn ? 1 : -1; });
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return *ended != 0; }, 30000));
        ASSERT_EQ(*ended, 1);
        ASSERT_TRUE(TestSupport::runMainUntil([] { return rows(kAssigned).size() == kAssigned.size(); }, 15000));
        settle();
    }

    // A quit, then a start with the user still signed in: the start-up
    // sequence (the databases judged and upgraded in it) and the first scene,
    // whose synchronisation is due. damage runs between the two.
    void restart(const std::function<void()> &damage)
    {
        settle();
        demo->resetRequestCounts();
        SettingsStore &settings = SettingsStore::shared();
        settings.dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kSyncDateTime),
                                           QDateTime::currentDateTime().addDays(-2));
        settings.saveAppSettings();
        settle();
        ApplicationRoot::resetForTesting();
        if (damage)
            damage();
        QString error;
        ASSERT_TRUE(AppSetup::initializeApp(&error)) << error.toStdString();
        PresentationStack::shared().clear();
        SplashLaunch::SceneActions actions;
        actions.performSegue = [this](const QString &) {
            PresentationStack::shared().append(new RecordingScreen(ScreenKind::Library, {}, &ui.root));
        };
        ASSERT_EQ(SplashLaunch::launchRootView(&scene, actions), SplashLaunch::Way::Resume);
    }

    qsizetype resetAlerts() const
    {
        return ui.alertMessages().count(CustomLocalizedString("ID_PRODUCT_DATA_RESET_MESSAGE"));
    }
    bool syncRan() { return demo->requestCount(s("/services/catalog/productdetaillist.json")) > 0; }
    bool syncEnded() { return syncRan() && !SessionState::shared().isSynchingInProgress(); }

    DemoServerScope demo;
    LibraryUi ui;
    QObject scene;
};

} // namespace

TEST_F(ProductDatabaseReset, TheStartsSyncPutsEveryAssignedProductBackAndFindsDownloadedContent)
{
    ASSERT_NO_FATAL_FAILURE(signIn());
    bookshelf()->onClickProductThumbnail(kDownloaded, 0);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [] {
            return flag(kDownloaded, "isProductExtracted") == s("true") &&
                   QFileInfo(productFolder(kDownloaded)).isDir();
        },
        20000));
    settle();
    const QString database = productDatabase();

    const struct
    {
        const char *name;
        QByteArray bytes; // none: a foreign table instead
    } damages[] = {{"empty", QByteArray("")}, {"random bytes", QByteArray(32 * 1024, '\x5a')}, {"foreign table", {}}};
    for (const auto &damage : damages) {
        SCOPED_TRACE(damage.name);
        ui.alertRequests.clear();
        QFile::remove(database + s(".damaged"));
        ASSERT_NO_FATAL_FAILURE(restart([&] {
            Sqlite::removeJournalFiles(database);
            {
                QFile file(database);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                ASSERT_EQ(file.write(damage.bytes), damage.bytes.size());
            }
            if (damage.bytes.isNull()) {
                const Sqlite::MainThreadAllowance allowed;
                Sqlite::Connection connection;
                ASSERT_TRUE(connection.open(database, Sqlite::OpenMode::ReadWrite));
                ASSERT_TRUE(connection.execute(s("CREATE TABLE Foreign_Rows (x TEXT)")));
            }
        }));
        EXPECT_TRUE(QFileInfo::exists(database + s(".damaged")));

        ASSERT_TRUE(TestSupport::runMainUntil([&] { return syncEnded(); }, 30000)) << "no synchronisation ended";
        // Every assigned product is stored and on the shelf again.
        EXPECT_TRUE(TestSupport::runMainUntil([] { return rows(kAssigned).size() == kAssigned.size(); }, 15000))
            << rows(kAssigned).size();
        EXPECT_TRUE(TestSupport::runMainUntil(
            [] { return bookshelf()->bookShelfProductIDList().get().size() == kAssigned.size(); }, 15000));
        // The downloaded product is found again, ready to open.
        EXPECT_TRUE(TestSupport::runMainUntil(
            [] {
                return flag(kDownloaded, "isProductDownloaded") == s("true") &&
                       flag(kDownloaded, "isProductExtracted") == s("true");
            },
            15000));
        settle();
        const QVariantMap row = rows({kDownloaded}).value(kDownloaded);
        EXPECT_EQ(row.value(s("isProductDownloaded")).toString(), s("true"));
        EXPECT_EQ(row.value(s("isProductExtracted")).toString(), s("true"));
        EXPECT_EQ(row.value(s("isArchived")).toString(), s("false"));
        EXPECT_TRUE(QFileInfo(productFolder(kDownloaded)).isDir());
        // Told once (the reader engine's update offer may come too).
        EXPECT_EQ(resetAlerts(), 1) << ui.alertMessages().join(u'|').toStdString();

        // The next start finds the file whole: nothing told, the shelf as the sync left it.
        ui.alertRequests.clear();
        ASSERT_NO_FATAL_FAILURE(restart({}));
        EXPECT_TRUE(TestSupport::runMainUntil(
            [] { return bookshelf()->bookShelfProductIDList().get().size() == kAssigned.size(); }, 15000));
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return syncEnded(); }, 30000));
        settle();
        EXPECT_EQ(flag(kDownloaded, "isProductExtracted"), s("true"));
        EXPECT_EQ(resetAlerts(), 0) << ui.alertMessages().join(u'|').toStdString();
    }
    EXPECT_NE(CustomLocalizedString("ID_PRODUCT_DATA_RESET_MESSAGE"), s("ID_PRODUCT_DATA_RESET_MESSAGE"));
}
