// The content update of a ready product: the alerts that offer it, the
// content thrown away, and the download started again from the screen of
// that product, ending ready with the new version.
#include "DownloadFlowFixture.h"
#include "support/TestText.h"

#include "DemoCatalogue.h"
#include "core/launch/ProductLauncher.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/ui/KLAlert.h"
#include "core/ui/ReaderScreen.h"
#include "core/util/LocalizedStrings.h"
#include "support/ReaderEngineSupport.h"
#include "support/TestThreadDatabase.h"

#include <QFileInfo>

namespace {

class ContentUpdate : public DownloadFlowFixture
{
protected:
    // A ready product's tap goes through the launcher; its reader-data pull opens at once.
    std::shared_ptr<ProductLauncher> launcher =
        std::make_shared<ProductLauncher>([] { return BookshelfManager::singletonInstance(); },
                                          [](const QString &, std::function<void()> open) { open(); },
                                          [](std::function<void(bool)> done) { done(false); });

    void SetUp() override
    {
        DownloadFlowFixture::SetUp();
        DemoCatalogue::setSize(demo.server(), 20, {});
        SessionState::shared().setStrToken(s("demo-token"));
    }

    QString flag(const QString &id, const char *key)
    {
        return ProductRecords::text(bookshelf->bookShelfProductsData().get().value(id), key);
    }
    QString folder(const QString &id) const { return DataFolders::shared().productDownloadPath() + s("/") + id; }

    // Downloaded and unpacked through a tap, as the library does it.
    void makeReady(const QString &id)
    {
        bookshelf->onClickProductThumbnail(id, 0);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "isProductExtracted") == s("true"); }, 15000));
        // The book's reader theme follows the unpacking: nothing opens before it is in.
        const QString theme = DataFolders::shared().readerThemesDownloadPath() + s("/") + flag(id, "readerThemeId");
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] { return QFileInfo(theme).isDir() && bookshelf->arrReaderThemesDownloading().get().isEmpty(); },
            15000));
        settleQueues();
    }

    // The catalogue announces a newer content version, merged as a sign-in does.
    void announceVersion(const QString &id, const QString &version, bool forced)
    {
        DemoCatalogue::setEntryValue(demo.server(), id, s("contentVersion"), version);
        DemoCatalogue::setEntryValue(demo.server(), id, s("forceUpdate"), forced ? s("true") : s("false"));
        bookshelf->updateProductsData({DemoCatalogue::entry(demo.server(), id)->toVariantMap()}, id);
        settleQueues();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "ContentVersion") == version; }));
    }

    RecordingScreen *showDetail(const QString &id)
    {
        auto *detail = new RecordingScreen(ScreenKind::ProductDetail, id, &screens);
        detail->setObjectName(s("detail"));
        PresentationStack::shared().append(detail);
        return detail;
    }
    void TearDown() override
    {
        ReaderScreen::setOpener({});
        DownloadFlowFixture::TearDown();
    }
    // The book in the reader screen, once its reader data is synced.
    bool openedInReader(const QString &id)
    {
        return std::any_of(readerOpened.cbegin(), readerOpened.cend(),
                           [&](const QUrl &url) { return url.fragment().startsWith(s("/reader?id=") + id + s("&")); });
    }
    QList<QUrl> readerOpened;
};

} // namespace

TEST_F(ContentUpdate, ANewerVersionReplacesTheContentFromTheDetailScreen)
{
    const struct
    {
        bool forced;
        const char *message;
    } cases[] = {
        {true, "ID_FORCE_CONTENT_UPDATE_MSG"},
        {false, "ID_OPTIONAL_CONTENT_UPDATE_MSG"},
    };
    const QString id = s("101");
    addCatalogueProduct(id);
    makeReady(id);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const QString oldVersion = flag(id, "ContentVersion");
        ASSERT_EQ(flag(id, "NewContentVersion"), oldVersion);
        const QString newVersion = QString::number(oldVersion.toInt() + 1);
        announceVersion(id, newVersion, c.forced);
        bookshelf->arrArchiveEBooks().set({s("999")});

        RecordingScreen *detail = showDetail(id);
        const int alertsBefore = int(ui.alertRequests.size());
        launcher->tap(id);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return ui.alertRequests.size() > alertsBefore; }));
        EXPECT_EQ(ui.alertRequests.last().message, CustomLocalizedString(c.message));
        ui.answerAlert(int(ui.alertRequests.size()) - 1, KLAlert::AlertSecondButtonReturn);

        ASSERT_TRUE(TestSupport::runMainUntil([&] { return detail->events.contains(s("updateDetail")); }, 5000));
        // Refreshed first, restarted after.
        EXPECT_LT(detail->events.indexOf(s("setProductData")), detail->events.indexOf(s("updateDetail")));
        settleQueues();
        EXPECT_FALSE(QFileInfo::exists(folder(id)));
        EXPECT_FALSE(QFileInfo::exists(folder(id) + s(".zip")));
        EXPECT_EQ(flag(id, "isProductDownloaded"), s("false"));
        EXPECT_EQ(flag(id, "isProductExtracted"), s("false"));
        EXPECT_EQ(flag(id, "isArchived"), s("true"));
        EXPECT_EQ(flag(id, "productProgess"), s("-1"));
        EXPECT_EQ(flag(id, "ContentVersion"), s(""));
        const QVariantMap row =
            onTestThread([&] { return DatabaseConnect::getProductsDataFromProductTableForProduct(id); });
        EXPECT_EQ(row.value(s("isProductDownloaded")).toString(), s("false"));
        EXPECT_EQ(row.value(s("isArchived")).toString(), s("true"));
        EXPECT_TRUE(bookshelf->launchBookID().isEmpty());
        // The archive list is not the update's business.
        EXPECT_EQ(bookshelf->arrArchiveEBooks().get(), QStringList{s("999")});

        // The detail screen's download action, as the restart asks of it.
        bookshelf->onClickProductThumbnail(id, 0);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return flag(id, "isProductExtracted") == s("true"); }, 15000));
        settleQueues();
        EXPECT_EQ(flag(id, "ContentVersion"), newVersion);
        EXPECT_EQ(flag(id, "NewContentVersion"), newVersion);
        EXPECT_TRUE(QFileInfo(folder(id)).isDir());

        // Opens without a prompt now.
        const int alertsAfter = int(ui.alertRequests.size());
        ASSERT_TRUE(TestSupport::placeReaderEngine());
        SessionState::shared().setStrUserName(s("pupil"));
        readerOpened.clear();
        ReaderScreen::setOpener([this](const QUrl &url) {
            readerOpened << url;
            return true;
        });
        launcher->tap(id);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return openedInReader(id); }));
        EXPECT_EQ(ui.alertRequests.size(), alertsAfter);
        PresentationStack::shared().remove(detail);
    }
}

TEST_F(ContentUpdate, OfflineOrAnotherProductsScreenStartsNothing)
{
    const QString id = s("101");
    addCatalogueProduct(id);
    makeReady(id);
    announceVersion(id, s("9"), true);

    // Offline: the offline alert and the product as it was.
    Reachability::setForcedOffline(true);
    bookshelf->preserveLaunchProductID(id);
    bookshelf->updateContentWithProductID(id);
    settleQueues();
    EXPECT_EQ(alertMessages(), QStringList{CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")});
    EXPECT_TRUE(QFileInfo(folder(id)).isDir());
    EXPECT_EQ(flag(id, "isProductExtracted"), s("true"));
    EXPECT_TRUE(bookshelf->launchBookID().isEmpty());
    Reachability::setForcedOffline(false);

    // The detail screen of another product on top: the content goes, nothing restarts.
    RecordingScreen *other = showDetail(s("102"));
    bookshelf->preserveLaunchProductID(id);
    bookshelf->updateContentWithProductID(id);
    // The restart always ends by clearing the launch context.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return bookshelf->launchBookID().isEmpty(); }, 5000));
    settleQueues();
    EXPECT_TRUE(other->events.isEmpty()) << other->events.join(s(",")).toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder(id)));
    EXPECT_EQ(flag(id, "isProductDownloaded"), s("false"));
    EXPECT_TRUE(bookshelf->arrBooksDownloading().get().isEmpty());
    EXPECT_EQ(alertMessages().size(), 1);
}
