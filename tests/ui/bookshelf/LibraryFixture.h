/*
 * Runs the real bookshelf screens in a window for tests and gives those tests the steps they
 * share. SetUp puts doubles in place of alerts, document opening and launching, then builds the
 * delegate, the window and the library screen; TearDown waits for background work before it takes
 * them apart. A product added here goes into the database row, the shared record map and the
 * user's id list, and a grid shows it after the next population. Populations finish later than the
 * call that asks for them, so the helpers wait on the screen's counter and then run the main queue
 * before a test looks at rows.
 */
#pragma once

#include "LaunchScreenDouble.h"
#include "ListClicks.h"
#include "support/TestText.h"

#include "app/AppScenes.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/SettingsStore.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "support/TestLauncher.h"
#include "support/TestSupport.h"
#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/ShelfPopulation.h"
#include "ui/bookshelf/TilePictureCache.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/WidgetUiServices.h"
#include "unit/productdb/ProductDbFixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>

#include <memory>

// Alerts recorded instead of shown.
class AlertRecorder : public AlertPlatform
{
public:
    // Nothing answers the alert here. A test plays the button press later by calling the handler
    // kept in the request, for example handler(1000).
    void beginAlertSheet(const AlertRequest &request) override { requests.append(request); }
    QList<AlertRequest> requests;
};

// The main window with the real storyboard, the bookshelf screen as its
// content and a product database in a fresh data folder.
class LibraryFixture : public ProductDbFixture
{
protected:
    void SetUp() override
    {
        ProductDbFixture::SetUp();
        // Needed before a helper asks for the data or product path, where thumbnails and product
        // files are written.
        DataFolders::shared().setDirectoryPathForDownloadProducts();
        // The screens' texts in English (the keys when no table is selected).
        LocalizedStrings::selectTable(s("en"));
        UiServices::installWidgetImplementations();
        AppScenes::install();
        LaunchScreenDouble::install();
        documentOpener = std::make_unique<DocumentOpenerDouble>();
        // Read after the installs above, so TearDown puts back the platform that was in place at
        // this point.
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        // The stack is shared by the whole process; a screen left on it would otherwise be what
        // top() returns.
        PresentationStack::shared().clear();
        TestLauncher::install();
        delegate = std::make_unique<AppDelegate>();
        delegate->setMainStoryboard(MainStoryboard::load());
        window = std::make_unique<QMainWindow>();
        window->resize(1000, 760);
        delegate->setMainWindow(window.get());
        library = qobject_cast<LibraryViewController *>(delegate->mainStoryboard()->instantiateControllerWithIdentifier(
            QString::fromLatin1(MainStoryboard::kLibraryScene)));
        // A fatal failure in SetUp makes googletest skip the test body, so the tests use library
        // without checking it.
        ASSERT_NE(library, nullptr);
        delegate->setContentViewController(library);
        window->show();
        TestSupport::processMainQueue();
    }
    void TearDown() override
    {
        // Both waits come before the queue runs, so results that the workers have posted are
        // delivered while the screens still exist.
        ShelfPopulation::waitForWorker();
        TilePictureCache::shared().waitForDecodes();
        TestSupport::processMainQueue();
        PresentationStack::shared().clear();
        window.reset();
        delegate.reset();
        TestSupport::processMainQueue();
        // The recorder is a member of this fixture and was registered by its address, so the
        // registration has to end before the fixture is destroyed.
        UiServices::setAlerts(previousAlerts);
        documentOpener.reset();
        TestLauncher::uninstall();
        TilePictureCache::shared().clear();
        ProductDbFixture::TearDown();
    }

    // A product on the shelf: stored row, record and assignment.
    void addProduct(const QString &id, const QVariantMap &values = {})
    {
        // A failure here marks the test as failed but only leaves this helper; the calling test
        // goes on.
        ASSERT_TRUE(store(id, values));
        QVariantMap record = product(id, values);
        // The downloading flag starts with the value of the downloaded one. A test that wants a
        // running download sets it to "true" in the record afterwards.
        record.insert(s("isProductDownloading"), record.value(s("isProductDownloaded")));
        // Without a given progress the record gets "-1"; a given "0.5" is kept as it is.
        record.insert(s("productProgess"), values.value(s("productProgess"), s("-1")));
        BookshelfManager::singletonInstance()->bookShelfProductsData().modify(
            [&](auto &records) { records.insert(id, record); });
        // Appended without a look for duplicates, so a test adds each id once.
        WebServices::singletonInstance()->arrUserProductIDs().modify([&](auto &ids) { ids.append(id); });
    }
    static QVariantMap readyProduct(const char *title, const char *type)
    {
        // The flags are the text "true", not booleans. Callers add or replace keys before
        // addProduct, such as "false" for isProductExtracted to get a product still unpacking.
        return {{s("title"), s(title)},
                {s("productType"), s(type)},
                {s("isProductDownloaded"), s("true")},
                {s("isProductExtracted"), s("true")},
                {s("productProgess"), s("1.0")}};
    }
    static void writeThumbnail(const QString &id, const QColor &colour = Qt::darkCyan)
    {
        // One flat colour, so the centre pixel still tells which picture a tile shows after
        // scaling.
        QImage image(240, 320, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(
            image.save(DataFolders::shared().dataDownloadPath() + QLatin1Char('/') + id + s("_GRID_THUMBNAIL.png")));
    }
    static void showOwnResources(bool on)
    {
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(
            s("MyResourcesVisibility"), QVariantMap{{s("visibilty"), on ? s("true") : s("false")}});
    }

    // Hands the ids to the screen as the bookshelf does and waits until shown.
    static void populate(LibraryGridScreen *screen, const QStringList &ids)
    {
        // Taken before the request, so a population that ends at once still counts: from 3 the
        // wait is over at 4. An older population still pending would end the wait as well, so none
        // should be running.
        const int before = screen->populationsApplied();
        screen->populateViewWithProducts(ids, false);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return screen->populationsApplied() > before; }));
        TestSupport::processMainQueue();
    }
    // The real shelf query, handed to the grid on top.
    static void reloadShelf(LibraryGridScreen *screen)
    {
        // Which products appear, and in what order, is decided by the query and not by the test.
        // The screen passed must be the one that receives the result, or its counter does not
        // move.
        const int before = screen->populationsApplied();
        BookshelfManager::singletonInstance()->reloadBookshelf();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return screen->populationsApplied() > before; }));
        TestSupport::processMainQueue();
    }
    static LibraryTiles::TileState stateOf(LibraryGridScreen *screen, int row)
    {
        // A row out of range gives a default TileState and no failure, because data() of an
        // invalid index is an empty QVariant.
        return screen->gridModel()->index(row).data(LibraryGridModel::TileStateRole).value<LibraryTiles::TileState>();
    }
    // A left click at a point of the tile of the row (tile coordinates).
    static void clickTile(LibraryGridScreen *screen, int row, QPoint inTile = QPoint(75, 90))
    {
        LibraryGridView *grid = screen->libraryCollectionView();
        // The rectangle is in viewport coordinates, so a tile at (20, 10) is clicked at (95, 100)
        // by default. Nothing scrolls here; the row has to be in view already.
        const QRect rect = grid->visualRect(grid->model()->index(row, 0));
        const QPoint at = rect.topLeft() + inTile;
        QMouseEvent press(QEvent::MouseButtonPress, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &press);
        // On release the button is still the left one, but the set of buttons held is empty by
        // then.
        QMouseEvent release(QEvent::MouseButtonRelease, at, grid->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &release);
    }
    static void key(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent straight to the widget, so the focus does not decide who gets it. No release
        // follows.
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(widget, &press);
    }
    QObject *top() const { return PresentationStack::shared().top(); }

    // Requests pile up during a test; a second alert is at index 1.
    AlertRecorder alerts;
    std::unique_ptr<DocumentOpenerDouble> documentOpener;
    AlertPlatform *previousAlerts = nullptr;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    // Not owned here; it is the delegate's content and must not be used after the window and
    // delegate are reset.
    LibraryViewController *library = nullptr;
};
