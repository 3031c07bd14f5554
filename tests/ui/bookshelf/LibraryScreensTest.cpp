// The bookshelf and folder screens as real widgets: population, tiles, the
// empty message, folders, keyboard and mouse, and what opening a tile does.
#include "LibraryFixture.h"
#include "Screenshots.h"

#include "LaunchScreenDouble.h"
#include "core/state/SessionState.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"
#include "ui/details/ProductDetailViewController.h"

#include <QDir>
#include <QFile>
#include <QLabel>

using LibraryTiles::TileState;

namespace {

// A class of its own gives these tests their own suite name on the shared fixture.
class LibraryScreens : public LibraryFixture
{
};

// The ids are handed over unsorted, and 99 has no record at all. It still gets a tile, so the grid
// has five rows.
TEST_F(LibraryScreens, PopulationKeepsOrderAndShowsProductsWithoutPictures)
{
    showOwnResources(true);
    addProduct(s("30"), {{s("title"), s("Folder")}, {s("folder"), s("true")}});
    addProduct(s("31"), {{s("title"), s("With picture")}});
    addProduct(s("32"), {{s("title"), s("No picture")}});
    writeThumbnail(s("31"));
    // Not an image at all: the tile shows the placeholder once decoding fails.
    QFile broken(DataFolders::shared().dataDownloadPath() + s("/33_GRID_THUMBNAIL.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    addProduct(s("33"), {{s("title"), s("Broken picture")}});

    populate(library, {s("33"), s("30"), s("32"), s("31"), s("99")});
    LibraryGridModel *model = library->gridModel();
    EXPECT_EQ(library->arrProductList(), (QStringList{s("33"), s("30"), s("32"), s("31"), s("99")}));
    // The kind is settled before decoding: 33 counts as a file because its thumbnail exists,
    // although it holds no picture. 32 has no file and 99 no record, so both get the placeholder.
    const QList<PictureSource::Kind> kinds{PictureSource::Kind::File, PictureSource::Kind::Folder,
                                           PictureSource::Kind::Placeholder, PictureSource::Kind::File,
                                           PictureSource::Kind::Placeholder};
    for (int row = 0; row < kinds.size(); ++row)
        EXPECT_EQ(model->arrGridViewData().at(row).kind, kinds.at(row)) << row;
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_TRUE(stateOf(library, 1).isFolder);
    // isHidden() looks at the label's own flag, while isVisible() would also depend on its parents
    // being shown.
    EXPECT_TRUE(library->labelNoContentAvailable()->isHidden());

    // Pictures decode off the GUI thread: the placeholder meanwhile, the cover after.
    for (int row : {0, 3})
        model->index(row).data(LibraryGridModel::PictureRole);
    // The reads above only start the decoding and their values are dropped. After this wait and
    // the queue run, the next read gets the finished picture.
    TilePictureCache::shared().waitForDecodes();
    TestSupport::processMainQueue();
    EXPECT_TRUE(TilePictureCache::shared().hasFailed(s("33")));
    const QImage cover = model->index(3).data(LibraryGridModel::PictureRole).value<QImage>();
    // The thumbnail was filled with one colour, so a pixel in the middle is enough to know the
    // right file was drawn.
    EXPECT_EQ(cover.pixelColor(cover.width() / 2, cover.height() / 2), QColor(Qt::darkCyan));
    EXPECT_LE(cover.width(), LibraryGridModel::coverSize().width());

    // The bookshelf dropping the picture entry makes the next population read the file again.
    writeThumbnail(s("31"), Qt::darkRed);
    BookshelfManager::singletonInstance()->dicDataOnDisplay().modify([](auto &shown) { shown.remove(s("31")); });
    populate(library, {s("31")});
    // Product 31 is now row 0. As before, the first read asks for the picture and the second one,
    // after the wait, gets it.
    model->index(0).data(LibraryGridModel::PictureRole);
    TilePictureCache::shared().waitForDecodes();
    TestSupport::processMainQueue();
    const QImage fresh = model->index(0).data(LibraryGridModel::PictureRole).value<QImage>();
    EXPECT_EQ(fresh.pixelColor(fresh.width() / 2, fresh.height() / 2), QColor(Qt::darkRed));
}

TEST_F(LibraryScreens, PopulationStoresNewPicturesThroughTheBookshelf)
{
    showOwnResources(true);
    addProduct(s("30"), {{s("title"), s("Folder")}, {s("folder"), s("true")}});
    addProduct(s("31"));
    writeThumbnail(s("31"));
    // Reads the map anew at each call, since it is checked both before and after the population.
    const auto shown = [] { return BookshelfManager::singletonInstance()->dicDataOnDisplay().get(); };

    // The worker's half only works the entries out; the shelf is written on the main queue.
    ShelfPopulation::Snapshot snapshot;
    // A snapshot filled by hand lets resolve() run on this thread without a screen, so an entry
    // found in the display map right after could only come from resolve() itself.
    snapshot.productIds = {s("30"), s("31")};
    snapshot.folderIds = {s("30")};
    snapshot.myResourcesVisible = true;
    snapshot.dataFolder = DataFolders::shared().dataDownloadPath();
    ShelfPopulation::resolve(snapshot);
    EXPECT_TRUE(shown().isEmpty());

    populate(library, {s("30"), s("31")});
    // A folder is stored under the marker ":folder" and not under a path; product 31 gets the path
    // of its thumbnail file.
    EXPECT_EQ(shown().value(s("30")).value(s("gridImage")), s(":folder"));
    EXPECT_EQ(shown().value(s("31")).value(s("gridImage")),
              ShelfPopulation::thumbnailPath(snapshot.dataFolder, s("31")));
    EXPECT_EQ(library->gridModel()->arrGridViewData().at(1).kind, PictureSource::Kind::File);
}

// Two requests follow each other with no wait between them, so the second is made while the first
// may still be under way.
TEST_F(LibraryScreens, LaterOfTwoPopulationsStays)
{
    addProduct(s("1"));
    addProduct(s("2"));
    library->populateViewWithProducts({s("1")}, false);
    library->populateViewWithProducts({s("2"), s("1")}, true);
    // Waits for both, so the earlier one has had its chance to land. Had it landed last, the list
    // would be just 1 and not 2, 1.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return library->populationsApplied() >= 2; }));
    TestSupport::processMainQueue();
    EXPECT_EQ(library->arrProductList(), (QStringList{s("2"), s("1")}));
}

TEST_F(LibraryScreens, EmptyMessageFollowsTheShelfAndTheSync)
{
    populate(library, {});
    // Visible here means on screen with all parents shown, which holds because SetUp has shown the
    // window.
    EXPECT_TRUE(library->labelNoContentAvailable()->isVisible());
    EXPECT_EQ(library->labelNoContentAvailable()->text(), CustomLocalizedString("ID_NO_CONTENT"));
    EXPECT_TRUE(library->libraryCollectionView()->isVisible()) << "the library grid stays";

    SessionState::shared().setIsSynchingInProgress(true);
    populate(library, {});
    EXPECT_FALSE(library->labelNoContentAvailable()->isVisible()) << "no message while a sync runs";
    // The session state is shared beyond this test, so it is set back. The check before it is an
    // EXPECT, which lets this line run even when the check fails.
    SessionState::shared().setIsSynchingInProgress(false);

    addProduct(s("5"));
    populate(library, {s("5")});
    EXPECT_FALSE(library->labelNoContentAvailable()->isVisible());
}

TEST_F(LibraryScreens, TileSizeFollowsTheTitleSetting)
{
    addProduct(s("5"));
    populate(library, {s("5")});
    LibraryGridView *grid = library->libraryCollectionView();
    // The full tile is 315 high. Without title and author it is 225, so the part left out takes
    // 90.
    EXPECT_EQ(grid->visualRect(grid->model()->index(0, 0)).size(), QSize(150, 315));
    SettingsStore::shared().dicAppSettings().setValue(s("HideTitleAndAuthorInfo"), s("1"));
    // Asks the grid to lay out again after the setting has changed; the size is read once the
    // queue has run.
    library->reloadCollectionView();
    TestSupport::processMainQueue();
    EXPECT_EQ(grid->visualRect(grid->model()->index(0, 0)).size(), QSize(150, 225));
    const TileLayout hidden = TileLayout::compute(s("Atlas"), true);
    EXPECT_FALSE(hidden.middleVisible);
    // QRect::bottom() is the last row inside the box, so bottom() + 1 is the first row below it.
    // With the middle gone, the lower box starts right under the top box.
    EXPECT_EQ(hidden.lowerBox.top(), hidden.topBox.bottom() + 1);
    // The last row is 224, which makes the computed layout as high as the 225 measured in the
    // grid.
    EXPECT_EQ(hidden.lowerBox.bottom() + 1, 225);
}

TEST_F(LibraryScreens, TitleHeightFollowsItsText)
{
    const QFont font = LibraryFonts::regular(14);
    const TileLayout shortTitle = TileLayout::compute(s("Atlas"), false);
    // Worked out from the font and not written as a number, because the height depends on the font
    // in use. The text is wrapped at 140, its height rounded and then 2 added: 16.6 would give 19.
    EXPECT_EQ(shortTitle.title.height(),
              qRound(QFontMetricsF(font).boundingRect(QRectF(0, 0, 140, 1000), Qt::TextWordWrap, s("Atlas")).height()) +
                  2);
    // The boxes follow each other without gaps: the title starts 4 below the top of the middle
    // box, the author directly under the title, and the lower box under the middle one.
    EXPECT_EQ(shortTitle.title.top(), shortTitle.middleBox.top() + 4);
    EXPECT_EQ(shortTitle.author.top(), shortTitle.title.bottom() + 1);
    EXPECT_EQ(shortTitle.lowerBox.top(), shortTitle.middleBox.bottom() + 1);
    const TileLayout longTitle =
        TileLayout::compute(s("A very long title that wraps over many lines of the tile and more"), false);
    // The height of a long title stops at 44, so the tile stays at 315 however long the text is.
    EXPECT_EQ(longTitle.title.height(), 44);
    EXPECT_EQ(longTitle.lowerBox.bottom() + 1, 315);
}

TEST_F(LibraryScreens, LongTitlesEndInAnEllipsisAndTheTileGivesThemWhole)
{
    const QString ellipsis(QChar(0x2026));
    // The expected number of lines and whether the last one ends in an ellipsis. The word without
    // spaces has no place to wrap, so it stays on one line and is cut there.
    const struct
    {
        const char *title;
        int lines;
        bool cut;
    } cases[] = {
        {"Atlas", 1, false},
        {"Demo product 102: Mrs O'Brien's garden", 2, true},
        {"Averyveryverylongwordwithoutanyspaceinsideitatall", 1, true},
        {"A very long title that wraps over many lines of the tile and more", 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const QString title = QString::fromUtf8(c.title);
        const QStringList lines = TileLayout::titleLines(title);
        // Fatal on purpose: last() below must not be called on an empty list.
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines.last().endsWith(ellipsis), c.cut);
        const QFontMetrics metrics(LibraryFonts::regular(14));
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), TileLayout::kWidth - 10) << line.toStdString();
        // What is shown is the title's beginning, in order.
        QString shown = lines.join(QString());
        // The ellipsis is not part of the title, and wrapping may drop the space where a line
        // ends. So spaces are taken out of both texts: the lines "A very" and "long" are compared
        // as "Averylong" with the start of the title.
        shown.remove(ellipsis);
        shown.remove(QLatin1Char(' '));
        EXPECT_TRUE(QString(title).remove(QLatin1Char(' ')).startsWith(shown)) << shown.toStdString();
    }

    const QString title = s("Demo product 102: Mrs O'Brien's garden");
    addProduct(s("1"), {{s("title"), title}});
    populate(library, {s("1")});
    const QModelIndex index = library->gridModel()->index(0);
    // The tile cuts this title, so the tooltip and the accessible text are where the user gets it
    // whole.
    EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), title);
    EXPECT_TRUE(index.data(Qt::AccessibleTextRole).toString().startsWith(title));
    saveScreenshot(window.get(), "long-title.png");
}

TEST_F(LibraryScreens, TileStateAndAccessibleTextFollowTheRecord)
{
    addProduct(s("1"), {{s("title"), s("Fresh")}});
    addProduct(s("2"), {{s("title"), s("Halfway")}, {s("productProgess"), s("0.5")}});
    // Done after addProduct, which copies the downloading flag from the downloaded one; product 2
    // has no downloaded flag and would not count as running.
    BookshelfManager::singletonInstance()->bookShelfProductsData().modify(
        [](auto &records) { records[s("2")].insert(s("isProductDownloading"), s("true")); });
    addProduct(s("3"), readyProduct("Ready one", "PDF"));
    populate(library, {s("1"), s("2"), s("3")});
    // Product 1 has the default progress of "-1" and shows no ring. Product 2 at "0.5" with the
    // flag set shows ring and mask, and its button offers a pause.
    const TileState fresh = stateOf(library, 0);
    EXPECT_EQ(fresh.actionState, s("download"));
    EXPECT_FALSE(fresh.ringVisible);
    const TileState halfway = stateOf(library, 1);
    EXPECT_TRUE(halfway.ringVisible);
    EXPECT_TRUE(halfway.maskVisible);
    EXPECT_EQ(halfway.mainButtonImage, s("pause_download"));
    EXPECT_EQ(stateOf(library, 2).actionState, s("archive"));
    const QModelIndex index = library->gridModel()->index(2);
    EXPECT_EQ(index.data(LibraryGridModel::ActionStateRole).toString(), s("archive"));
    // The accessible text is the title, a comma and the action state.
    EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), s("Ready one, archive"));

    // A reused row shows only its new product.
    populate(library, {s("1")});
    // The expected state is worked out straight from the current record, so anything left over
    // from the three-row list would make the two differ.
    EXPECT_EQ(stateOf(library, 0),
              LibraryTiles::configure(
                  s("1"), BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(s("1")), {}));
}

TEST_F(LibraryScreens, ComingBackResetsTheFolderAndReloadsWithoutAQuery)
{
    addProduct(s("1"));
    populate(library, {s("1")});
    // Kept to prove below that no new population ran: the count must still be the same.
    const int populations = library->populationsApplied();
    // Stands for a folder having been open; viewWillAppear has to take this id away again.
    BookshelfManager::singletonInstance()->setCurrentFolderParentId(s("40"));
    library->viewWillAppear();
    TestSupport::processMainQueue();
    EXPECT_EQ(BookshelfManager::singletonInstance()->currentFolderParentId(), QString());
    EXPECT_EQ(library->populationsApplied(), populations);
    EXPECT_EQ(library->arrProductList(), QStringList{s("1")});
}

TEST_F(LibraryScreens, FolderOpensWithItsProductsAndGoesBack)
{
    showOwnResources(true);
    addProduct(s("40"), {{s("title"), s("Week 3")}, {s("folder"), s("true")}});
    addProduct(s("41"), {{s("title"), s("b inside")}, {s("parent"), s("40")}});
    addProduct(s("42"), {{s("title"), s("a inside")}, {s("parent"), s("40")}});
    addProduct(s("43"), {{s("title"), s("c outside")}});
    // The real query is used because it has to sort out which products lie inside folder 40;
    // populate() would show whatever list it was given.
    reloadShelf(library);
    // The query decides the order, so the row is looked up. A missing folder gives -1, which the
    // next check stops before the click.
    const int folderRow = int(library->arrProductList().indexOf(s("40")));
    ASSERT_GE(folderRow, 0);
    const QStringList rootList = library->arrProductList();

    clickTile(library, folderRow);
    auto *folder = qobject_cast<BrowseFilesViewController *>(top());
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->labelLibraryHeaderTitle()->text(), s("Week 3"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return folder->populationsApplied() == 1; }));
    TestSupport::processMainQueue();
    // Ordered by title and not by id or by the order of adding: "a inside" is 42 and "b inside" is
    // 41. Product 43 has no parent and stays out.
    EXPECT_EQ(folder->arrProductList(), (QStringList{s("42"), s("41")}));
    // Checked again after the queue has run, when a second population would have raised the count.
    EXPECT_EQ(folder->populationsApplied(), 1) << "one query per opening";

    // Coming back to the folder screen reloads without a query.
    folder->viewWillAppear();
    TestSupport::processMainQueue();
    EXPECT_EQ(folder->populationsApplied(), 1);
    EXPECT_EQ(folder->labelLibraryHeaderTitle()->text(), s("Week 3"));

    // Escape goes to the grid and not to the screen, as the grid is where the keyboard focus would
    // be.
    key(folder->libraryCollectionView(), Qt::Key_Escape);
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library);
    EXPECT_EQ(BookshelfManager::singletonInstance()->currentFolderParentId(), QString());
    // Opening and leaving the folder must not have touched the list of the shelf below.
    EXPECT_EQ(library->arrProductList(), rootList);
}

TEST_F(LibraryScreens, EmptyFolderHidesItsGrid)
{
    showOwnResources(true);
    addProduct(s("40"), {{s("title"), s("Empty")}, {s("folder"), s("true")}});
    reloadShelf(library);
    // Opens the folder by its id, without a click, so no row has to be looked up.
    library->manageProductLaunchThroughNotificationForProductId(s("40"));
    auto *folder = qobject_cast<BrowseFilesViewController *>(top());
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return folder->populationsApplied() == 1; }));
    TestSupport::processMainQueue();
    EXPECT_TRUE(folder->labelNoContentAvailable()->isVisible());
    // Unlike the library screen, which keeps its grid next to the message, the folder screen hides
    // it.
    EXPECT_FALSE(folder->libraryCollectionView()->isVisible());
}

TEST_F(LibraryScreens, ClosedFolderScreenDropsItsPendingPopulation)
{
    showOwnResources(true);
    addProduct(s("40"), {{s("title"), s("Week 3")}, {s("folder"), s("true")}});
    addProduct(s("41"), {{s("parent"), s("40")}});
    populate(library, {s("40")});
    library->openFolder(s("40"));
    // A QPointer turns null when the screen is destroyed, so it can still be tested after the
    // close.
    QPointer<BrowseFilesViewController> folder = qobject_cast<BrowseFilesViewController *>(top());
    ASSERT_TRUE(folder);
    // Asked for and then closed at once, with no queue run between, so the result finds the screen
    // already closed.
    folder->populateViewWithProducts({s("41")}, false);
    folder->btnBackDodiziLogoClicked();
    // Lets the worker finish before the queue runs, so the screen's deletion and the late result
    // are both dealt with in the wait below.
    ShelfPopulation::waitForWorker();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return folder.isNull(); }));
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library);
    // Product 41 would show up here if the late result had gone to the screen underneath.
    EXPECT_EQ(library->arrProductList(), QStringList{s("40")});
}

TEST_F(LibraryScreens, KeyboardMovesThroughTilesAndOpensTheCurrentOne)
{
    QStringList ids;
    // Ids 101 to 130, so row r holds id 101 + r, and there are enough tiles for several rows.
    for (int i = 1; i <= 30; ++i) {
        const QString id = QString::number(100 + i);
        addProduct(id, {{s("title"), QStringLiteral("Item %1").arg(i)}});
        ids << id;
    }
    populate(library, ids);
    LibraryGridView *grid = library->libraryCollectionView();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    key(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    key(grid, Qt::Key_Down);
    // Down moves to the same column one row lower, so the distance from row 1 is the number of
    // tiles in a row. With six to a row it goes from 1 to 7, which gives 6.
    const int perRow = grid->currentIndex().row() - 1;
    EXPECT_GT(perRow, 1) << "tiles wrap into rows";
    key(grid, Qt::Key_End);
    EXPECT_EQ(grid->currentIndex().row(), 29);
    key(grid, Qt::Key_Home);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    key(grid, Qt::Key_PageDown);
    EXPECT_GE(grid->currentIndex().row(), perRow) << "a page is at least a row";
    key(grid, Qt::Key_PageUp);
    // Page up has to end in the first row, whose indexes are all below perRow.
    EXPECT_LT(grid->currentIndex().row(), perRow);
    // Set directly, so the product opened does not depend on how many tiles fit in a row. Row 2 is
    // id 103.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    key(grid, Qt::Key_Return);
    auto *detail = qobject_cast<ProductDetailViewController *>(top());
    ASSERT_NE(detail, nullptr) << "Enter opens the current tile as a click does";
    EXPECT_EQ(detail->selectedProductID(), s("103"));
}

TEST_F(LibraryScreens, OpeningATileByItsState)
{
    // Not ready: the detail screen of the product; back returns to the shelf.
    addProduct(s("1"), {{s("title"), s("Not here yet")}});
    addProduct(s("2"), readyProduct("A PDF", "PDF"));
    // The file lies in a folder named after the product, and its own name is the id again:
    // 2/2.pdf.
    const QString folder = DataFolders::shared().productDownloadPath() + s("/2");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile pdf(folder + s("/2.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4");
    pdf.close();
    // Product 3 was never added, so its tile has no record behind it.
    populate(library, {s("1"), s("2"), s("3")});

    clickTile(library, 0);
    // Read without running the queue, so the detail screen has to be on the stack by the time the
    // click returns.
    auto *detail = qobject_cast<ProductDetailViewController *>(top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->selectedProductID(), s("1"));
    detail->back();
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library);

    // Ready: the document handed to the desktop's viewer, the shelf on top.
    clickTile(library, 1);
    TestSupport::processMainQueue();
    // The double keeps the path it was given; comparing the whole list also proves the document
    // was opened once.
    EXPECT_EQ(documentOpener->opened, QStringList{folder + s("/2.pdf")});
    EXPECT_EQ(BookshelfManager::singletonInstance()->launchBookID(), s("2"));
    EXPECT_EQ(top(), library);

    // No record: the alert, nothing opened.
    clickTile(library, 2);
    TestSupport::processMainQueue();
    EXPECT_EQ(top(), library);
    // Fatal on purpose, as first() below needs an entry.
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.first().message, CustomLocalizedString("ID_CONTENT_DOES_NOT_EXIST"));
}

TEST_F(LibraryScreens, ReadyBookGoesThroughTheReaderDataSync)
{
    addProduct(s("7"), readyProduct("A book", "ePub"));
    QStringList calls;
    // Takes the place of the launcher from SetUp. It notes the product id and never calls the
    // function it is handed, so the sync stays unfinished and no book may open.
    TestLauncher::install(
        [&](const QString &productId, std::function<void()>) { calls << QStringLiteral("sync:") + productId; });
    populate(library, {s("7")});
    clickTile(library, 0);
    TestSupport::processMainQueue();
    EXPECT_EQ(calls, QStringList{s("sync:7")});
    EXPECT_EQ(top(), library) << "only the sync opens a book";
}

TEST_F(LibraryScreens, ContentUpdatePromptFromTheTile)
{
    QVariantMap values = readyProduct("Updated", "video");
    // Versions 2 and 1 make the tile offer an update, and "false" for ForceUpdate makes it the
    // optional one that can be turned down.
    values.insert(s("ContentVersion"), s("2"));
    values.insert(s("NewContentVersion"), s("1"));
    values.insert(s("ForceUpdate"), s("false"));
    addProduct(s("8"), values);
    ASSERT_TRUE(QDir().mkpath(DataFolders::shared().productDownloadPath() + s("/8")));
    QFile video(DataFolders::shared().productDownloadPath() + s("/8/8.mp4"));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    // Left empty: the test checks only where the file goes, never its content.
    video.close();
    // Written to the record as well, so the tile sees these versions whatever the stored row has
    // made of them.
    BookshelfManager::singletonInstance()->bookShelfProductsData().modify([&](auto &records) {
        records[s("8")].insert(s("ContentVersion"), s("2"));
        records[s("8")].insert(s("NewContentVersion"), s("1"));
    });
    populate(library, {s("8")});
    // Fatal on purpose: without a visible button, the click below would not test what it is meant
    // to.
    ASSERT_TRUE(stateOf(library, 0).updateButtonVisible);
    // The update button on the tile asks the same as a click on it.
    const TileLayout layout = TileLayout::compute(s("Updated"), false);
    clickTile(library, 0, layout.updateButton.center());
    TestSupport::processMainQueue();
    ASSERT_EQ(alerts.requests.size(), 1);
    EXPECT_EQ(alerts.requests.at(0).message, CustomLocalizedString("ID_OPTIONAL_CONTENT_UPDATE_MSG"));
    // Not now: the product opens through the launch segue.
    alerts.requests.at(0).handler(1000);
    // The copy of the video is made in the background, so the launch screen appears some time
    // after the handler returns.
    ASSERT_TRUE(TestSupport::runMainUntil([this] { return dynamic_cast<LaunchScreenDouble *>(top()) != nullptr; }));
    auto *launch = dynamic_cast<LaunchScreenDouble *>(top());
    // The private copy of the video, made off the main queue.
    EXPECT_EQ(launch->productPath(), DataFolders::shared().dataDownloadPath() + s("/content/.launchedProduct/8.mp4"));
    EXPECT_EQ(BookshelfManager::singletonInstance()->launchBookID(), s("8"));
    launch->back();
    TestSupport::processMainQueue();

    // Update: the content update runs; offline, as here, it clears the launch
    // context and shows the offline alert, the content kept.
    Reachability::setForcedOffline(true);
    // The same recorded request is answered a second time, now with the other button: 1000 was not
    // now, 1001 is update.
    alerts.requests.at(0).handler(1001);
    TestSupport::processMainQueue();
    Reachability::setForcedOffline(false);
    EXPECT_EQ(top(), library);
    // The first request is still in the list, so the offline alert is the second.
    ASSERT_EQ(alerts.requests.size(), 2);
    EXPECT_EQ(alerts.requests.at(1).message, CustomLocalizedString("ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"));
    EXPECT_TRUE(BookshelfManager::singletonInstance()->launchBookID().isEmpty());
}

} // namespace
