// The teacher's library on a real screen after a sign-in through the form
// against the demo server: a search typed, three filter chips (the popover open,
// then closed), tiles without titles, a folder open and tiles in every download
// state, each reached with the mouse as a user does.
// tools/screenshot-library-teacher.sh runs these under a virtual X server and
// saves the pictures into the folder named by DODIZI_SCREENSHOT; without it
// they are skipped.
#include "LibraryDemoFixture.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "support/QueueHold.h"
#include "support/TestLauncher.h"
#include "support/TestText.h"
#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/ShelfPopulation.h"
#include "ui/bookshelf/TilePictureCache.h"
#include "ui/bookshelf/filter/FilterViewController.h"
#include "ui/bookshelf/filter/FiltersScrollView.h"
#include "ui/bookshelf/filter/ToggleSwitch.h"
#include "ui/header/HeaderItems.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/SignInWindowFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <optional>

using namespace SignInTesting;

namespace {

// A left click at a point of the widget, as the mouse sends it.
void click(QWidget *widget, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// A click in the middle of a row of a list.
void clickRow(QListView *list, int row)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    ASSERT_TRUE(rect.isValid()) << row;
    click(list->viewport(), rect.center());
}

int rowNamed(QListView *list, const QString &text)
{
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->model()->index(row, 0).data().toString() == text)
            return row;
    }
    return -1;
}

class LibraryTeacherScreenshot : public LibraryDemoFixture<RecordingAlerts>
{
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("DODIZI_SCREENSHOT");
        if (folder.isEmpty())
            GTEST_SKIP() << "DODIZI_SCREENSHOT names no folder for the pictures";
        ASSERT_TRUE(QDir().mkpath(folder));
        // Two cycles of the catalogue: every kind twice, folders 110 and 122.
        prepare(24, "teacher");
    }
    void TearDown() override
    {
        releaseUnpacking();
        LibraryDemoFixture::TearDown();
    }

    // The teacher signs in through the form; the window fills the virtual
    // screen; waits for the shelf.
    LibraryViewController *signInAsTeacher()
    {
        LibraryViewController *library = signIn(
            "teacher", [](const QStringList &shelf) { return !shelf.isEmpty(); },
            [](QWidget &window) {
                window.move(0, 0);
                window.resize(1280, 800);
            });
        // The library fades in over the sign-in screen; its opacity goes once it is fully shown.
        if (!library || !TestSupport::runMainUntil([library] { return library->graphicsEffect() == nullptr; }, 5000))
            return nullptr;
        settle(library);
        return library;
    }

    // Populations, pictures and queued steps done, the grid drawn afresh.
    static void settle(LibraryGridScreen *grid)
    {
        ShelfPopulation::waitForWorker();
        TestSupport::processMainQueue();
        grid->libraryCollectionView()->viewport()->repaint();
        TilePictureCache::shared().waitForDecodes();
        TestSupport::processMainQueue();
        QApplication::processEvents();
        grid->libraryCollectionView()->viewport()->repaint();
        QApplication::processEvents();
    }

    // The whole virtual screen, as the user sees it.
    void shoot(const QString &name)
    {
        QApplication::processEvents();
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(folder + QLatin1Char('/') + name));
    }

    // Waits for a query of the shelf to be shown after an action.
    static bool runAndWaitForShelf(LibraryGridScreen *grid, const std::function<void()> &action)
    {
        const int before = grid->populationsApplied();
        action();
        return TestSupport::runMainUntil([&] { return grid->populationsApplied() > before; }, 10000);
    }

    // The filter button's popover, opened with a click on the button.
    static FilterViewController *openPopover(LibraryViewController *library)
    {
        QPushButton *button = library->btnFilterProducts();
        click(button, button->rect().center());
        TestSupport::processMainQueue();
        FilterViewController *popover = library->filterPopover();
        if (popover)
            QApplication::processEvents();
        return popover;
    }

    // Escape closes the popover (and deletes it).
    static void closePopover(FilterViewController *popover)
    {
        const QPointer<FilterViewController> open(popover);
        pressKey(popover, Qt::Key_Escape);
        ASSERT_TRUE(TestSupport::runMainUntil([open] { return !open || !open->isVisible(); }));
    }

    // Ticks an option of a category in the open popover: a click on the
    // category, then on the option's tick box; waits for the shelf's query.
    static void chooseInPopover(LibraryViewController *library, FilterViewController *popover, const QString &category,
                                const QString &option)
    {
        const int categoryRow = rowNamed(popover->table1(), category);
        ASSERT_GE(categoryRow, 0) << category.toStdString();
        clickRow(popover->table1(), categoryRow);
        const int optionRow = rowNamed(popover->table2(), option);
        ASSERT_GE(optionRow, 0) << option.toStdString();
        ASSERT_TRUE(runAndWaitForShelf(library, [&] { clickRow(popover->table2(), optionRow); }));
        EXPECT_EQ(popover->table2()->model()->index(optionRow, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked)
            << option.toStdString();
        settle(library);
    }

    static LibraryTiles::TileState tileOf(LibraryGridScreen *grid, const QString &id)
    {
        const int row = grid->shownRowOfProduct(id);
        return row < 0 ? LibraryTiles::TileState{} : grid->gridModel()->tileState(row);
    }

    // A click on the main button of the product's tile (download, cancel, archive).
    static void pressMainButton(LibraryGridScreen *grid, const QString &id)
    {
        const int row = grid->shownRowOfProduct(id);
        ASSERT_GE(row, 0) << id.toStdString();
        LibraryGridView *view = grid->libraryCollectionView();
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        const TileLayout layout = TileLayout::compute(tileOf(grid, id).title, TileLayout::titlesHidden());
        click(view->viewport(), view->visualRect(index).topLeft() + layout.mainButton.center());
        TestSupport::processMainQueue();
    }

    static ProductRecord record(const QString &id)
    {
        return BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(id);
    }
    static double progressOf(const QString &id) { return record(id).value(s("productProgess")).toString().toDouble(); }
    static bool isReady(const QString &id)
    {
        const ProductRecord r = record(id);
        return r.value(s("isProductDownloaded")).toString() == s("true") &&
               r.value(s("isProductExtracted")).toString() == s("true");
    }

    // The product's package: a large one served slowly, so its download can
    // be watched and stopped part-way.
    void serveSlowly(const QString &id, int size, int bytesPerSecond)
    {
        QFile big(demo->dataDir() + s("/packages/") + id + s(".zip"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(big).absolutePath()));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(size, 'x'));
        big.close();
        DemoFault slow;
        slow.path = s("/packages/") + id + s(".zip");
        slow.bytesPerSecond = bytesPerSecond;
        demo->addFault(slow);
    }

    // Holds the unpacking queue: an unpacking started now shows its first
    // stage until the hold is released.
    void holdUnpacking() { unpackingHold.emplace(Queues::shared().autoUnzipQueue()); }
    void releaseUnpacking() { unpackingHold.reset(); }

    QString folder;
    std::optional<QueueHold> unpackingHold;
};

} // namespace

TEST_F(LibraryTeacherScreenshot, ASearchTypedShowsTheMatchingTilesOnly)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    QLineEdit *field = library->searchFieldLibraryProducts();
    click(field, field->rect().center());
    ASSERT_TRUE(runAndWaitForShelf(library, [&] { typeInto(field, s("product 11")); }));
    // The class resources whose titles hold the text; folder 110 and its
    // products are the teacher's own resources.
    const QStringList expected{s("113"), s("114"), s("115"), s("117"), s("118"), s("119")};
    TestSupport::runMainUntil([&] { return library->arrProductList() == expected; });
    EXPECT_EQ(library->arrProductList(), expected);
    // With the sort controls shown the search box ends 10 points left of the sort caption.
    ASSERT_TRUE(library->labelSortByProducts()->isVisible());
    EXPECT_EQ(library->searchBox()->geometry().right() + 1 + 10, library->labelSortByProducts()->x());
    settle(library);
    shoot(s("teacher-search.png"));
}

TEST_F(LibraryTeacherScreenshot, ThreeFilterChipsNarrowTheShelf)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    FilterViewController *popover = openPopover(library);
    ASSERT_NE(popover, nullptr);
    chooseInPopover(library, popover, s("Subject"), s("Science"));
    chooseInPopover(library, popover, s("Grade"), s("Grades 3 and 4"));
    chooseInPopover(library, popover, s("Grade"), s("Grades 1 and 2"));
    // Science, and grade 1 to 4: the class resources 101, 105, 109, 113, 117 and 121.
    const QStringList expected{s("101"), s("105"), s("109"), s("113"), s("117"), s("121")};
    TestSupport::runMainUntil([&] {
        QStringList shown = library->arrProductList();
        shown.sort();
        return shown == expected;
    });
    QStringList shown = library->arrProductList();
    shown.sort();
    EXPECT_EQ(shown, expected);
    // The grade highlighted with its two options ticked, the switch on.
    const int grade = rowNamed(popover->table1(), s("Grade"));
    EXPECT_TRUE(popover->table1()->model()->index(grade, 0).data(Qt::UserRole + 2).toBool());
    EXPECT_TRUE(popover->toggleSwitch()->isChecked());
    popover->repaint();
    shoot(s("teacher-filters-popover.png"));

    // Escape closes the popover; the chips stay above the narrowed shelf, in
    // the order chosen.
    closePopover(popover);
    FiltersScrollView *bar = library->filtersScrollView();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    QStringList chips;
    for (CustomFilterCell *chip : bar->chips())
        chips << chip->labelFilterTitle().text();
    EXPECT_EQ(chips, (QStringList{s(" Science "), s(" Grades 3 and 4 "), s(" Grades 1 and 2 ")}));
    EXPECT_EQ(bar->height(), 50);
    EXPECT_TRUE(bar->btnLeftDirectionScroll()->isVisible());
    EXPECT_TRUE(bar->btnClearAllFilters()->isVisible());
    settle(library);
    shoot(s("teacher-filters.png"));
}

TEST_F(LibraryTeacherScreenshot, TheSwitchOffHidesTitlesAndAuthors)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    FilterViewController *popover = openPopover(library);
    ASSERT_NE(popover, nullptr);
    ToggleSwitch *toggle = popover->toggleSwitch();
    click(toggle, toggle->rect().center());
    EXPECT_FALSE(toggle->isChecked());
    closePopover(popover);
    TestSupport::processMainQueue();
    settle(library);
    LibraryGridView *view = library->libraryCollectionView();
    EXPECT_EQ(view->visualRect(view->model()->index(0, 0)).size(), TileLayout::tileSize());
    EXPECT_TRUE(TileLayout::titlesHidden());
    shoot(s("teacher-no-titles.png"));

    // On again, as the other pictures expect.
    popover = openPopover(library);
    ASSERT_NE(popover, nullptr);
    click(popover->toggleSwitch(), popover->toggleSwitch()->rect().center());
    closePopover(popover);
}

TEST_F(LibraryTeacherScreenshot, AFolderOfTheTeachersOwnResourcesOpens)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    // The popover's resources choice: the teacher's own resources.
    FilterViewController *popover = openPopover(library);
    ASSERT_NE(popover, nullptr);
    chooseInPopover(library, popover, s("Resources"), s("My Resources"));
    closePopover(popover);
    ASSERT_TRUE(TestSupport::runMainUntil([library] { return library->arrProductList().contains(s("110")); }))
        << library->arrProductList().join(QLatin1Char(',')).toStdString();
    settle(library);
    shoot(s("teacher-own-resources.png"));

    // A click on the folder's tile opens it on its two products.
    const int row = library->shownRowOfProduct(s("110"));
    ASSERT_GE(row, 0);
    LibraryGridView *view = library->libraryCollectionView();
    click(view->viewport(), view->visualRect(view->model()->index(row, 0)).topLeft() + QPoint(75, 90));
    TestSupport::processMainQueue();
    auto *folderScreen = qobject_cast<BrowseFilesViewController *>(PresentationStack::shared().top());
    ASSERT_NE(folderScreen, nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([folderScreen] { return folderScreen->arrProductList().size() == 2; }));
    EXPECT_EQ(folderScreen->arrProductList(), (QStringList{s("111"), s("112")}));
    // The screen slides in; the picture is taken once it is in place.
    TestSupport::runMainUntil([folderScreen] { return folderScreen->pos().x() == 0; }, 3000);
    settle(folderScreen);
    shoot(s("teacher-folder.png"));
}

TEST_F(LibraryTeacherScreenshot, TilesInEveryDownloadStateByTheirOwnButtons)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    const QString ready = s("102"), update = s("105"), cancelled = s("103"), unpacking = s("101"),
                  downloading = s("114");

    // Two products downloaded and unpacked from their tiles.
    for (const QString &id : {ready, update}) {
        pressMainButton(library, id);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return isReady(id); }, 20000)) << id.toStdString();
    }
    // The catalogue raises one's content version; the header's sync button
    // brings it in and its tile offers the update.
    DemoCatalogue::setEntryValue(demo.server(), update, s("contentVersion"), s("7"));
    QPushButton *sync = nullptr;
    for (QPushButton *button : library->headerView()->findChildren<QPushButton *>()) {
        if (button->property("tag").toInt() == HeaderItems::TagSync && button->isVisible())
            sync = button;
    }
    ASSERT_NE(sync, nullptr);
    click(sync, sync->rect().center());
    ASSERT_TRUE(TestSupport::runMainUntil([] { return SessionState::shared().isSynchingInProgress(); }, 5000));
    ASSERT_TRUE(waitForSyncEnd());
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return tileOf(library, update).updateButtonVisible; }, 20000));

    // A slowed download stopped part-way by a second press of its button.
    serveSlowly(cancelled, 1000000, 100000);
    pressMainButton(library, cancelled);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return progressOf(cancelled) >= 0.35; }, 20000));
    pressMainButton(library, cancelled);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return record(cancelled).value(s("isProductDownloading")).toString() != s("true"); }, 5000));

    // An ebook whose unpacking waits behind the held queue.
    holdUnpacking();
    pressMainButton(library, unpacking);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return tileOf(library, unpacking).messageVisible; }, 20000));

    // A slowed download running.
    serveSlowly(downloading, 4000000, 200000);
    pressMainButton(library, downloading);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return tileOf(library, downloading).ringFraction >= 0.2; }, 20000));

    const LibraryTiles::TileState stopped = tileOf(library, cancelled);
    EXPECT_TRUE(stopped.ringVisible);
    EXPECT_GT(stopped.ringFraction, 0.3);
    EXPECT_LT(stopped.ringFraction, 1.0);
    EXPECT_EQ(stopped.mainButtonImage, s("download"));
    const LibraryTiles::TileState running = tileOf(library, downloading);
    EXPECT_TRUE(running.ringVisible);
    EXPECT_EQ(running.mainButtonImage, s("pause_download"));
    EXPECT_EQ(tileOf(library, ready).actionState, s("archive"));
    EXPECT_EQ(tileOf(library, s("115")).mainButtonImage, s("download"));
    EXPECT_FALSE(tileOf(library, s("115")).ringVisible);
    settle(library);
    shoot(s("teacher-download-states.png"));

    // The running download is stopped from its tile before the server goes.
    pressMainButton(library, downloading);
    releaseUnpacking();
    TestSupport::runMainUntil([&] { return isReady(unpacking); }, 20000);
}
