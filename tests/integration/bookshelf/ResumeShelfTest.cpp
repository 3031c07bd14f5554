// A restart with a saved sign-in: the shelf comes back from the product
// database as it was left, an interrupted download resumes where it stopped,
// and unpacking left half done is finished or undone.
#include "DownloadFlowFixture.h"

#include "core/app/DodiziManager.h"
#include "core/app/SplashLaunch.h"
#include "core/bookshelf/ProductDownloadServices.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
        return DatabaseConnect::getProductsDataFromProductTableForProduct(id).value(s(key)).toString();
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

    // Downloads the packages; the unpacking hand-off is only recorded, so
    // each package stays packed as when the application stopped mid-unpacking.
    void downloadPackages(const QStringList &ids)
    {
        for (const QString &id : ids) {
            addCatalogueProduct(id);
            bookshelf->onClickProductThumbnail(id, 0);
        }
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return unpacked.size() == ids.size(); }, 20000));
        settleQueues();
    }

    // What a new start of the application with the user still signed in does:
    // an empty bookshelf, the assigned ids from the settings, the first scene.
    void restart(const QStringList &assigned)
    {
        settleQueues();
        ASSERT_TRUE(ProductDownloadServices::sharedInstance().queuedProductIds().isEmpty());
        DodiziManager::singletonInstance()->dicAppSettings().setValue(
            QString::fromLatin1(SettingsKeys::kAssignedProducts), assigned);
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
    const QString serverFile = demo->dataDir() + s("/packages/101.zip");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(serverFile).absolutePath()));
    QByteArray package;
    for (int i = 0; i < 200000; ++i)
        package.append(char('a' + (i * 7) % 26));
    QFile file(serverFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(package);
    file.close();
    const QString path = s("/packages/101.zip");
    DemoFault drop;
    drop.path = path;
    drop.truncateAt = 50000;
    demo->addFault(drop);
    bookshelf->onClickProductThumbnail(id, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return transferEnded(id) && !ui.alertRequests.isEmpty(); }, 15000));

    restart({id, s("102")});
    // 102 has no stored row: no record, not on the shelf.
    EXPECT_EQ(bookshelf->bookShelfProductsData().get().keys(), QStringList{id});
    EXPECT_EQ(bookshelf->bookShelfProductIDList().get(), QStringList{id});
    EXPECT_EQ(flag(id, "productProgess"), s("0.250000"));
    EXPECT_EQ(flag(id, "isProductDownloaded"), s("false"));
    EXPECT_EQ(flag(id, "isProductDownloading"), s("false"));
    EXPECT_EQ(flag(id, "isDownloadCancelled"), s("true"));
    EXPECT_EQ(flag(id, "isThumbnailDownloaded"), column(id, "isBookThumbnailDownload"));

    library->events.clear();
    bookshelf->onClickProductThumbnail(id, 0);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return unpacked.contains(id); }, 15000));
    settleQueues();
    EXPECT_EQ(demo->rangeHeaders(path).last(), s("bytes=50000-"));
    EXPECT_EQ(demo->lastQuery(path).value(s("downloadStatus")), s("INPROGRESS"));
    EXPECT_EQ(fileBytes(content(s("101.zip"))), package);
    EXPECT_EQ(flag(id, "isProductDownloaded"), s("true"));
    EXPECT_EQ(column(id, "isBookThumbnailDownload"), s("true"));
}

TEST_F(ResumeShelf, UnpackingLeftHalfDoneIsFinishedOrUndone)
{
    const QStringList ids{s("102"), s("103"), s("104")};
    downloadPackages(ids);
    for (const QString &id : ids) {
        ASSERT_EQ(flag(id, "isProductDownloaded"), s("true"));
        ASSERT_TRUE(QFileInfo::exists(content(id + s(".zip"))));
    }
    // 103: the folder is there, its package gone; 104: neither.
    ASSERT_TRUE(QDir().mkpath(content(s("103/media"))));
    ASSERT_TRUE(QFile::remove(content(s("103.zip"))));
    ASSERT_TRUE(QFile::remove(content(s("104.zip"))));

    // The real unpacking this time.
    const BookshelfHooks recorded = bookshelfHooks();
    resetBookshelfHooks();
    const auto realUnzip = bookshelfHooks().unZipEBook;
    bookshelfHooks() = recorded;
    bookshelfHooks().unZipEBook = realUnzip;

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
