// A restart with a saved sign-in: the shelf comes back from the product
// database as it was left, an interrupted download resumes where it stopped,
// and unpacking left half done is finished or undone.
#include "DownloadFlowFixture.h"
#include "support/TestText.h"
#include "support/TestThreadDatabase.h"

#include "DemoSampleLibrary.h"

#include "core/app/SplashLaunch.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class ResumeShelf : public DownloadFlowFixture
{
protected:
    void SetUp() override
    {
        DownloadFlowFixture::SetUp();
        DemoCatalogue::setSize(demo.server(), 8, {});
        SessionState::shared().setStrToken(s("demo-token"));
        // The automatic synchronisation after a resumed start is not under test.
        sessionDependencies().invokeSync = [this] {
            syncAsked = true;
            return true;
        };
    }

    QString flag(const QString &id, const char *key)
    {
        return ProductRecords::text(bookshelf->bookShelfProductsData().get().value(id), key);
    }
    QString column(const QString &id, const char *key)
    {
        return onTestThread([&] { return DatabaseConnect::getProductsDataFromProductTableForProduct(id); })
            .value(s(key))
            .toString();
    }
    QString content(const QString &name) const
    {
        return DataFolders::shared().productDownloadPath() + QLatin1Char('/') + name;
    }
    bool transferEnded(const QString &id)
    {
        return !ProductDownloadServices::sharedInstance().operationForProduct(id) &&
               !bookshelf->arrBooksDownloading().get().contains(id);
    }

    // Downloads and unpacks the packages, then leaves each as a stop in the
    // middle of its unpacking would: the row downloaded and not unpacked, the
    // package (as the server sent it) in place and no product folder.
    void downloadPackagesStoppedMidUnpacking(const QStringList &ids)
    {
        for (const QString &id : ids) {
            addCatalogueProduct(id);
            bookshelf->onClickProductThumbnail(id, 0);
        }
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] { return std::all_of(ids.cbegin(), ids.cend(), [&](const QString &id) { return isUnpacked(id); }); },
            20000));
        settleQueues();
        for (const QString &id : ids) {
            ProductRecord row = productRecord(id);
            row.insert(s("isProductExtracted"), s("false"));
            row.insert(s("isArchived"), s("true"));
            ASSERT_TRUE(onTestThread([&] { return DatabaseConnect::updateDataToProductTable(row); }));
            ASSERT_TRUE(QDir(content(id)).removeRecursively());
            ASSERT_TRUE(QFile::copy(demo->dataDir() + s("/packages/") + id + s(".zip"), content(id + s(".zip"))));
        }
    }

    // What a new start of the application with the user still signed in does:
    // an empty bookshelf, the assigned ids from the settings, the first scene.
    void restart(const QStringList &assigned)
    {
        settleQueues();
        ASSERT_TRUE(ProductDownloadServices::sharedInstance().queuedProductIds().isEmpty());
        SettingsStore::shared().dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kAssignedProducts),
                                                          assigned);
        WebServices::singletonInstance()->arrUserProductIDs().set({});
        BookshelfManager::releaseSingletonInstance();
        bookshelf = BookshelfManager::singletonInstance();
        PresentationStack::shared().clear();
        SplashLaunch::SceneActions actions;
        bool segued = false;
        actions.performSegue = [&](const QString &) {
            segued = true;
            PresentationStack::shared().append(library);
        };
        SplashLaunch::goWithPersistentLogin(&scene, actions);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return segued; }, 10000));
        // The first scene's last delayed step (it has no owner to be dropped with).
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return syncAsked; }, 10000));
        settleQueues();
    }

    QObject scene;
    bool syncAsked = false;
};

} // namespace

TEST_F(ResumeShelf, AStoppedDownloadShowsItsFractionAndFinishesFromThere)
{
    const QString id = s("101");
    addCatalogueProduct(id);
    // A real package of 101 (a video, its clip stored: well over the cut below).
    const QString serverFile = demo->dataDir() + s("/packages/101.zip");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(serverFile).absolutePath()));
    ASSERT_TRUE(DemoSampleLibrary::writeVideoPackage(serverFile, id));
    const qint64 size = QFileInfo(serverFile).size();
    constexpr qint64 cut = 20000;
    ASSERT_GT(size, 2 * cut);
    const QString path = s("/packages/101.zip");
    DemoFault drop;
    drop.path = path;
    drop.truncateAt = cut;
    demo->addFault(drop);
    bookshelf->onClickProductThumbnail(id, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return transferEnded(id) && !ui.alertRequests.isEmpty(); }, 15000));

    restart({id, s("102")});
    // 102 has no stored row: no record, not on the shelf.
    EXPECT_EQ(bookshelf->bookShelfProductsData().get().keys(), QStringList{id});
    EXPECT_EQ(bookshelf->bookShelfProductIDList().get(), QStringList{id});
    EXPECT_NEAR(flag(id, "productProgess").toDouble(), double(cut) / double(size), 1e-6);
    EXPECT_EQ(flag(id, "isProductDownloaded"), s("false"));
    EXPECT_EQ(flag(id, "isProductDownloading"), s("false"));
    EXPECT_EQ(flag(id, "isDownloadCancelled"), s("true"));
    EXPECT_EQ(flag(id, "isThumbnailDownloaded"), column(id, "isBookThumbnailDownload"));

    library->events.clear();
    bookshelf->onClickProductThumbnail(id, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return isUnpacked(id); }, 15000));
    settleQueues();
    EXPECT_EQ(demo->rangeHeaders(path).last(), QStringLiteral("bytes=%1-").arg(cut));
    EXPECT_EQ(demo->lastQuery(path).value(s("downloadStatus")), s("INPROGRESS"));
    // The two parts make the package the server holds.
    EXPECT_EQ(tree(content(id)), servedTree(id));
    EXPECT_EQ(flag(id, "isProductDownloaded"), s("true"));
    EXPECT_EQ(column(id, "isBookThumbnailDownload"), s("true"));
}

TEST_F(ResumeShelf, UnpackingLeftHalfDoneIsFinishedOrUndone)
{
    const QStringList ids{s("102"), s("103"), s("104")};
    downloadPackagesStoppedMidUnpacking(ids);
    for (const QString &id : ids) {
        ASSERT_EQ(flag(id, "isProductDownloaded"), s("true"));
        ASSERT_TRUE(QFileInfo::exists(content(id + s(".zip"))));
    }
    // 103: the folder is there, its package gone; 104: neither.
    ASSERT_TRUE(QDir().mkpath(content(s("103/media"))));
    ASSERT_TRUE(QFile::remove(content(s("103.zip"))));
    ASSERT_TRUE(QFile::remove(content(s("104.zip"))));

    restart(ids);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(s("102"), "isProductExtracted") == s("true"); }, 15000));
    settleQueues();
    EXPECT_TRUE(QFileInfo(content(s("102"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(content(s("102.zip"))));
    EXPECT_EQ(column(s("102"), "isProductExtracted"), s("true"));

    EXPECT_EQ(flag(s("103"), "isProductExtracted"), s("true"));
    EXPECT_EQ(column(s("103"), "isProductExtracted"), s("true"));
    EXPECT_TRUE(QFileInfo(content(s("103/media"))).isDir());

    EXPECT_EQ(flag(s("104"), "isProductDownloaded"), s("false"));
    EXPECT_EQ(flag(s("104"), "isArchived"), s("true"));
    EXPECT_EQ(flag(s("104"), "productProgess"), s("-1"));
    EXPECT_EQ(column(s("104"), "isProductDownloaded"), s("false"));
    EXPECT_TRUE(ui.alertRequests.isEmpty());
}
