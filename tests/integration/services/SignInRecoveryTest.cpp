// The end of a sign-in finishes or undoes unpacking that an earlier session
// left half done, for the products on the new shelf.
#include "ChainScreens.h"
#include "ServicesFixture.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include "DemoCatalogue.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/PendingTasks.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>

namespace {

class SignInRecovery : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        ui.showSignIn();
        // Both do nothing, so neither a sign-out nor a second sign-in can change the flags while
        // the test waits for them.
        sessionDependencies().logOutUserWithUpgrade = [](bool) {};
        sessionDependencies().autoLoginWithDelay = [](bool) {};
        // Reports success at once, so the sign-in does not wait on a real check.
        packageChecks().getCorvelPlayer = [](PackageChecks::Completion done) { done(true); };
    }
    void TearDown() override
    {
        // The order matters: picture workers finish first, then each serial queue runs dry, then
        // whatever was posted to the main queue runs. All of it happens while the fixture's
        // members still exist.
        ImageDownloadQueue::waitForAllWorkers(20000);
        for (SerialQueue *queue : Queues::shared().all())
            queue->drain();
        TestSupport::processMainQueue();
        ServicesFixture::TearDown();
    }

    // A product of an earlier session, downloaded and never unpacked.
    void storeDownloaded(int id)
    {
        const QString pid = QString::number(id);
        auto built = BookshelfRecords::buildRecordFromEntry(
            DemoCatalogue::makeEntry(id, demo->baseUrl()).toVariantMap(), pid, DataFolders::shared().dataDownloadPath(),
            QDateTime::currentDateTimeUtc());
        // The test body runs on the main thread, where database use otherwise counts as a failure;
        // the allowance lasts until this function returns.
        const Sqlite::MainThreadAllowance onTestThread;
        // The result holds one flag per product, so a single stored product gives a list with one
        // true.
        ASSERT_EQ(DatabaseConnect::insertOrUpdateCatalogueProducts({{built.record, pid, {}}}), QList<bool>{true});
        // The flags are stored as texts, not booleans, and the assertions compare them as texts
        // too. isProductExtracted is not set here, so a later "true" for 102 comes from the
        // sign-in.
        built.record.insert(s("isProductDownloaded"), s("true"));
        built.record.insert(s("isArchived"), s("false"));
        built.record.insert(s("productProgess"), s("1.0"));
        ASSERT_TRUE(DatabaseConnect::updateDataToProductTable(built.record));
        // Its pictures are on disk, so the merge updates the stored product.
        for (const char *kind : {"_GRID_THUMBNAIL", "_LIST_THUMBNAIL"}) {
            QFile picture(ProductRecords::thumbnailPath(DataFolders::shared().dataDownloadPath(), pid, kind));
            ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
            picture.write("png");
        }
    }
    static QString flag(const QString &id, const char *key)
    {
        return ProductRecords::text(BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(id),
                                    key);
    }

    ChainUi ui;
};

} // namespace

TEST_F(SignInRecovery, AFolderAloneIsMarkedExtractedAndNeitherIsNotDownloaded)
{
    storeDownloaded(102);
    storeDownloaded(103);
    // Only 102 gets a folder, and no archive is written for either product. That gives the two
    // cases of the test: folder alone, and neither.
    ASSERT_TRUE(QDir().mkpath(DataFolders::shared().productDownloadPath() + s("/102/media")));

    std::atomic<int> ends{0};
    sessionDependencies().loginWithUsername(s("pupil"), s("demo123"), 1, [&](bool) { ends += 1; });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return ends > 0; }, 20000));
    // The completion callback alone does not show that the recovery is done, so the shelf's flags
    // are awaited separately.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [] { return flag(s("102"), "isProductExtracted") == s("true") && flag(s("103"), "isArchived") == s("true"); },
        10000));
    // The shelf's data in memory can change before the table does; draining the queue lets pending
    // writes land before the rows are read.
    Queues::shared().databaseQueue().drain();
    const auto row = [](const char *id) {
        return onTestThread([id] { return DatabaseConnect::getProductsDataFromProductTableForProduct(s(id)); });
    };
    // Memory was checked by the wait above for 102; this checks the stored row. For 103 both
    // places are compared.
    EXPECT_EQ(row("102").value(s("isProductExtracted")), s("true"));
    EXPECT_EQ(flag(s("103"), "isProductDownloaded"), s("false"));
    EXPECT_EQ(row("103").value(s("isProductDownloaded")), s("false"));
}
