// Bookshelf events reaching the tiles in place, and the tile's own buttons:
// download control, archive confirmation, Space and the tile's menu.
#include "LibraryFixture.h"

#include "core/bookshelf/ProductDownloadServices.h"
#include "platform/Reachability.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/details/ProductDetailViewController.h"

#include <QMenu>

using LibraryTiles::TileState;

namespace {

// The model's resets and row changes, as they come.
struct ModelWatch
{
    explicit ModelWatch(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &context, [this] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             changes.append({from.row(), to.row()});
                         });
    }
    QObject context;
    int resets = 0;
    QList<std::pair<int, int>> changes;
};

class LibraryTileEvents : public LibraryFixture
{
protected:
    void TearDown() override
    {
        Reachability::setForcedOffline(false);
        BookshelfManager::singletonInstance()->dicProductDownloadCounter().set({});
        LibraryFixture::TearDown();
    }
    // Three products in view: not downloaded, downloading at 0.2, ready.
    void showThree()
    {
        addProduct(s("41"), {{s("title"), s("Waiting")}, {s("productType"), s("PDF")}});
        addProduct(s("42"),
                   {{s("title"), s("Running")}, {s("productType"), s("PDF")}, {s("productProgess"), s("0.2")}});
        addProduct(s("43"), readyProduct("Ready", "PDF"));
        BookshelfManager::singletonInstance()->bookShelfProductsData().modify(
            [&](auto &records) { records[s("42")].insert(s("isProductDownloading"), s("true")); });
        populate(library, {s("41"), s("42"), s("43")});
        library->libraryCollectionView()->viewport()->repaint();
    }
    QString recordValue(const char *id, const char *key) const
    {
        return BookshelfManager::singletonInstance()
            ->bookShelfProductsData()
            .get()
            .value(s(id))
            .value(s(key))
            .toString();
    }
    QPoint centreOf(const QRect TileLayout::*part, int row)
    {
        const TileLayout layout = TileLayout::compute(stateOf(library, row).title, TileLayout::titlesHidden());
        return (layout.*part).center();
    }
};

TEST_F(LibraryTileEvents, ProgressAndStopChangeOneTileInPlace)
{
    showThree();
    LibraryGridModel *model = library->gridModel();
    ModelWatch watch(model);

    library->updateProgressBar(0.6f, s("41"));
    ASSERT_EQ(watch.changes.size(), 1);
    EXPECT_EQ(watch.changes.at(0), std::make_pair(0, 0));
    TileState tile = stateOf(library, 0);
    EXPECT_TRUE(tile.ringVisible && tile.maskVisible);
    EXPECT_NEAR(tile.ringFraction, 0.6, 1e-6);
    EXPECT_EQ(tile.actionState, s("download"));

    // An id not listed changes nothing.
    library->updateProgressBar(0.9f, s("77"));
    library->hideBookDownloadingProgressAndArchive(s("77"));
    EXPECT_EQ(watch.changes.size(), 1);

    // Stopped without a download: ring kept where it got to, "download".
    library->hideBookDownloadingProgressAndArchive(s("41"));
    tile = stateOf(library, 0);
    EXPECT_TRUE(tile.ringVisible);
    EXPECT_NEAR(tile.ringFraction, 0.6, 1e-6);
    EXPECT_EQ(tile.actionState, s("download"));
    // Stopped with the record downloaded: "archive", ring and mask gone.
    library->hideBookDownloadingProgressAndArchive(s("43"));
    tile = stateOf(library, 2);
    EXPECT_FALSE(tile.ringVisible || tile.maskVisible || tile.spinnerVisible);
    EXPECT_EQ(tile.actionState, s("archive"));
    EXPECT_EQ(watch.resets, 0);

    // Theme failure and the listed reload: the whole grid, then only the listed rows.
    library->reloadViewForTheme(s("theme-1"));
    EXPECT_EQ(watch.resets, 1);
    watch.changes.clear();
    library->reloadViewForProducts({s("42"), s("77")});
    ASSERT_EQ(watch.changes.size(), 1);
    EXPECT_EQ(watch.changes.at(0), std::make_pair(1, 1));
    EXPECT_EQ(watch.resets, 1);
}

TEST_F(LibraryTileEvents, FinishedResetsOnceThenQueuesTheSpinnerStep)
{
    addProduct(s("51"), {{s("title"), s("Video")}, {s("productType"), s("Video")}, {s("folder"), s("")}});
    addProduct(s("52"), {{s("title"), s("Book")}, {s("productType"), s("ePub")}, {s("folder"), s("")}});
    populate(library, {s("51"), s("52")});
    LibraryGridModel *model = library->gridModel();
    BookshelfManager::singletonInstance()->bookShelfProductsData().modify([&](auto &records) {
        for (const char *id : {"51", "52"})
            records[s(id)].insert(s("isProductDownloaded"), s("true"));
    });
    ModelWatch watch(model);

    library->updateBookShelfOnDownloadOfProduct(s("51"));
    EXPECT_EQ(watch.resets, 0); // scheduled, not run in the call
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return library->spinnerStepsRun() == 1; }));
    EXPECT_EQ(watch.resets, 1);
    EXPECT_TRUE(stateOf(library, 0).spinnerVisible);

    // A book on the library screen: the reset alone.
    library->updateBookShelfOnDownloadOfProduct(s("52"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return watch.resets == 2; }));
    TestSupport::processMainQueue();
    EXPECT_EQ(library->spinnerStepsRun(), 1);
    EXPECT_EQ(stateOf(library, 1).actionState, s("archive"));
}

TEST_F(LibraryTileEvents, DownloadControlCancelsRefusesAndStopsOfflineOrWithoutAGridOnTop)
{
    showThree();
    // The real download queue, its transfers ending without telling the
    // bookshelf: each goes to a host off its list, so it is refused on the
    // next turn of the main queue, before anything is sent.
    ProductDownloadServices &downloads = ProductDownloadServices::sharedInstance();
    downloads.setReportsToBookshelf(false);
    auto queue42 = [&] {
        downloads.requestForProductDownloading(s("https://cdn.example/packages/42.zip?productid=42"), s("42"));
        ASSERT_NE(downloads.operationForProduct(s("42")), nullptr);
    };
    auto bookshelf = BookshelfManager::singletonInstance();

    // Offline: the standard alert, the download keeps running.
    Reachability::setForcedOffline(true);
    library->updateCellAtIndexPath(1, s("42"));
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(recordValue("42", "isProductDownloading"), s("true"));
    Reachability::setForcedOffline(false);

    // Five running: a new one is refused and its progress goes to "-1"...
    bookshelf->dicProductDownloadCounter().set(
        {{s("a"), s("1")}, {s("b"), s("1")}, {s("c"), s("1")}, {s("d"), s("1")}, {s("e"), s("1")}});
    // The main button reached by its hit area, as a click.
    clickTile(library, 0, centreOf(&TileLayout::mainButton, 0));
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 2);
    EXPECT_EQ(alerts.requests.last().message, CustomLocalizedString("ID_MAX_DOWNLOAD_LIMIT_MSG"));
    EXPECT_EQ(recordValue("41", "productProgess"), s("-1"));
    EXPECT_FALSE(stateOf(library, 0).ringVisible);

    // ...while a running one is still cancelled from its tile.
    queue42();
    library->updateCellAtIndexPath(1, s("42"));
    EXPECT_TRUE(downloads.queuedProductIds().isEmpty()) << "its transfer stopped";
    TileState tile = stateOf(library, 1);
    EXPECT_TRUE(tile.ringVisible && tile.maskVisible);
    EXPECT_EQ(tile.mainButtonImage, s("download"));

    // The content update's road reaches the tile by product id.
    bookshelf->dicProductDownloadCounter().set({});
    const qsizetype before = alerts.requests.size();
    Reachability::setForcedOffline(true);
    EXPECT_TRUE(BookshelfScreens::sendToTile(s("41")));
    TestSupport::processMainQueue();
    EXPECT_EQ(alerts.requests.size(), before + 1);
    Reachability::setForcedOffline(false);

    // With the detail screen on top the control does nothing.
    clickTile(library, 2, centreOf(&TileLayout::infoButton, 2));
    TestSupport::processMainQueue();
    ASSERT_NE(qobject_cast<ProductDetailViewController *>(top()), nullptr);
    const ProductRecord kept = bookshelf->bookShelfProductsData().get().value(s("42"));
    queue42();
    library->updateCellAtIndexPath(1, s("42"));
    EXPECT_NE(downloads.operationForProduct(s("42")), nullptr) << "its transfer goes on";
    TestSupport::processMainQueue();
    EXPECT_EQ(bookshelf->bookShelfProductsData().get().value(s("42")), kept);
    EXPECT_EQ(alerts.requests.size(), before + 1);
}

TEST_F(LibraryTileEvents, SpaceAndTheTileMenuPressTheTilesButtons)
{
    addProduct(s("61"), readyProduct("Ready", "PDF"));
    QVariantMap update = readyProduct("Updated", "PDF");
    update.insert(s("ContentVersion"), s("2"));
    update.insert(s("NewContentVersion"), s("1"));
    addProduct(s("62"), update);
    QVariantMap tool = readyProduct("Tool", "EXT_RESOURCE");
    addProduct(s("63"), tool);
    populate(library, {s("61"), s("62"), s("63")});
    LibraryGridView *grid = library->libraryCollectionView();

    // Space on an "archive" tile: the confirmation, Cancel first and default.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    key(grid, Qt::Key_Space);
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    const AlertRequest confirm = alerts.requests.at(0);
    EXPECT_EQ(confirm.title, CustomLocalizedString("ID_ARCHIVE"));
    EXPECT_EQ(confirm.defaultButton, CustomLocalizedString("ID_ALERT_BUTTON_TITLE_CANCEL"));
    confirm.handler(1000);
    EXPECT_TRUE(BookshelfManager::singletonInstance()->arrArchiveEBooks().get().isEmpty());

    // The menu key: the visible buttons of the tile with an update offered.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    key(grid, Qt::Key_Menu);
    QMenu *menu = library->tileMenu();
    ASSERT_NE(menu, nullptr);
    QStringList names;
    for (QAction *action : menu->actions())
        names << action->objectName();
    EXPECT_EQ(names, (QStringList{s("tileMenuInfo"), s("tileMenuUpdate")}));
    // The update item prompts as the update button does.
    menu->findChild<QAction *>(s("tileMenuUpdate"))->trigger();
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 2);
    EXPECT_EQ(alerts.requests.last().alternateButton, CustomLocalizedString("ID_CONTENT_UPDATE_TITLE"));
    menu->close();

    // Shift+F10 on the external tool: the set-up item alone, and its press.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    key(grid, Qt::Key_F10, Qt::ShiftModifier);
    menu = library->tileMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().at(0)->objectName(), s("tileMenuSetup"));
    // The set-up workflow starts: offline, it ends in the offline alert alone.
    Reachability::setForcedOffline(true);
    menu->actions().at(0)->trigger();
    TestSupport::processMainQueue();
    Reachability::setForcedOffline(false);
    ASSERT_EQ(alerts.requests.size(), 3);
    EXPECT_EQ(alerts.requests.last().message, CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"));
    EXPECT_EQ(top(), library);
    menu->close();
}

} // namespace
