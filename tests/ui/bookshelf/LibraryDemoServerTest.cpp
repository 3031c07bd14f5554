// The library screens after a real sign-in against the demo server on
// loopback: the teacher's shelf, a folder and the launch of a ready product
// from both screens.
#include "DemoCatalogue.h"
#include "DemoServer.h"
#include "core/bookshelf/BookshelfHooks.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/state/DataFolders.h"
#include "core/state/SessionState.h"
#include "ui/bookshelf/BrowseFilesViewController.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/ShelfPopulation.h"
#include "ui/bookshelf/TilePictureCache.h"
#include "ui/launch/MiscProductLaunchViewController.h"
#include "ui/shell/WidgetUiServices.h"
#include "ui/signin/SignInWindowFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>

using namespace SignInTesting;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class LibraryDemoServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiServices::installWidgetImplementations(); }

    void SetUp() override
    {
        TestSupport::resetAppState();
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        resetBookshelfHooks();
        // Twelve products: every kind of the catalogue, folder 110 with
        // 111 and 112.
        DemoCatalogue::setSize(demo.server(), 12, s("teacher"));
    }
    void TearDown() override
    {
        ShelfPopulation::waitForWorker();
        TilePictureCache::shared().waitForDecodes();
        screen.reset();
        resetBookshelfHooks();
        UiServices::setAlerts(previousAlerts);
        TilePictureCache::shared().clear();
        TestSupport::clearBundleOverlay();
        TestSupport::processMainQueue();
    }

    // The teacher signs in through the form; waits for the library with its shelf shown.
    LibraryViewController *signInAsTeacher()
    {
        TestSupport::installPathConfig(demo->hostAndPort(), s("dodizi-demo"));
        screen = std::make_unique<SignInWindow>();
        MainStoryboard::installLoader(*screen->delegate);
        QString error;
        EXPECT_TRUE(screen->delegate->applicationWillFinishLaunching(&error)) << error.toStdString();
        LoginViewController *login = screen->open();
        typeInto(login->textfieldUsername(), s("teacher"));
        typeInto(login->textfieldPassword(), s("demo123"));
        pressKey(login->textfieldPassword(), Qt::Key_Return);
        if (!TestSupport::runMainUntil([] { return topScreenName() == s("LibraryViewController"); }, 60000))
            return nullptr;
        auto *library = qobject_cast<LibraryViewController *>(PresentationStack::shared().top());
        if (!library ||
            !TestSupport::runMainUntil([] { return !SessionState::shared().isSynchingInProgress(); }, 60000) ||
            !TestSupport::runMainUntil([library] { return !library->arrProductList().isEmpty(); }, 30000))
            return nullptr;
        ShelfPopulation::waitForWorker();
        TestSupport::processMainQueue();
        return library;
    }

    // Marks a product of the shelf downloaded and unpacked, its content on disk.
    static QString makeReady(const QString &id, const QString &fileName)
    {
        const QString folder = DataFolders::shared().productDownloadPath() + QLatin1Char('/') + id;
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QLatin1Char('/') + fileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
        file.close();
        BookshelfManager::singletonInstance()->bookShelfProductsData().modify([&](auto &records) {
            records[id].insert(s("isProductDownloaded"), s("true"));
            records[id].insert(s("isProductExtracted"), s("true"));
            records[id].insert(s("productProgess"), s("1.0"));
        });
        return folder + QLatin1Char('/') + fileName;
    }

    static int rowOf(LibraryGridScreen *grid, const QString &id) { return int(grid->arrProductList().indexOf(id)); }

    static void clickRow(LibraryGridScreen *grid, int row)
    {
        LibraryGridView *view = grid->libraryCollectionView();
        view->scrollTo(view->model()->index(row, 0));
        const QPoint at = view->visualRect(view->model()->index(row, 0)).topLeft() + QPoint(75, 90);
        QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &release);
        TestSupport::processMainQueue();
    }

    DemoServerScope demo;
    RecordingAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    std::unique_ptr<SignInWindow> screen;
};

} // namespace

TEST_F(LibraryDemoServer, TheTeachersShelfShowsTheClassResourcesInOrder)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    // The class resources by their order: not the teacher resources 104 and
    // 108, not the folders' children.
    // The shelf fills in as the catalogue merge reloads it; the last list is the one that counts.
    const QStringList expected{s("101"), s("102"), s("103"), s("105"), s("106"), s("107"), s("109")};
    TestSupport::runMainUntil([&] { return library->arrProductList() == expected; }, 30000);
    EXPECT_EQ(library->arrProductList(), expected);
    EXPECT_TRUE(library->libraryCollectionView()->isVisible());
}

TEST_F(LibraryDemoServer, ReadyProductsOnTheShelfOpenThroughTheLibrarysRoads)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();

    // A ready video on the shelf: the launch stand-in through the library's segue.
    const QString video = makeReady(s("103"), s("movie.mp4"));
    library->reloadCollectionView();
    clickRow(library, rowOf(library, s("103")));
    auto *launch = qobject_cast<MiscProductLaunchViewController *>(PresentationStack::shared().top());
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->productPath(), video);
    EXPECT_EQ(BookshelfManager::singletonInstance()->launchBookID(), s("103"));
    launch->back();
    TestSupport::processMainQueue();
    ASSERT_EQ(PresentationStack::shared().top(), library);

    // A ready ebook goes to the reader-data sync with its id.
    makeReady(s("101"), s("book.opf"));
    QStringList calls;
    bookshelfHooks().syncAndGetReaderDataWithServer = [&] {
        calls << s("sync:") + BookshelfManager::singletonInstance()->launchBookID();
    };
    library->reloadCollectionView();
    clickRow(library, rowOf(library, s("101")));
    EXPECT_EQ(calls, QStringList{s("sync:101")});
}

// Folders and their products are the teacher's own resources ("2"): they show
// once the teacher picks "my resources".
TEST_F(LibraryDemoServer, AFolderShowsItsProductsAndOpensAReadyOneThroughItsSegue)
{
    LibraryViewController *library = signInAsTeacher();
    ASSERT_NE(library, nullptr) << alerts.messages.join(QLatin1Char('|')).toStdString();
    BookshelfManager::singletonInstance()->setSelectedResourceType(2);
    library->updateFilters();
    ASSERT_TRUE(TestSupport::runMainUntil([library] { return library->arrProductList().contains(s("110")); }))
        << library->arrProductList().join(QLatin1Char(',')).toStdString();
    // Its products stay inside it; the own-resources folder sits beside it.
    EXPECT_FALSE(library->arrProductList().contains(s("111")));
    EXPECT_TRUE(library->arrProductList().contains(s("9001")));
    ShelfPopulation::waitForWorker();
    TestSupport::processMainQueue();
    const QStringList shelf = library->arrProductList();
    // Folder 110: its two products; back shows the shelf again.
    library->openFolder(s("110"));
    TestSupport::processMainQueue();
    auto *folder = qobject_cast<BrowseFilesViewController *>(PresentationStack::shared().top());
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([folder] { return !folder->arrProductList().isEmpty(); }));
    EXPECT_EQ(folder->arrProductList(), (QStringList{s("111"), s("112")}));
    pressKey(folder->libraryCollectionView(), Qt::Key_Escape);
    TestSupport::processMainQueue();
    ASSERT_EQ(PresentationStack::shared().top(), library);
    EXPECT_EQ(library->arrProductList(), shelf);

    // A ready PDF in folder 110: the stand-in through the folder's segue.
    const QString pdf = makeReady(s("112"), s("guide.pdf"));
    library->openFolder(s("110"));
    TestSupport::processMainQueue();
    folder = qobject_cast<BrowseFilesViewController *>(PresentationStack::shared().top());
    ASSERT_NE(folder, nullptr);
    ASSERT_TRUE(TestSupport::runMainUntil([folder] { return folder->arrProductList().contains(s("112")); }));
    clickRow(folder, rowOf(folder, s("112")));
    auto *launch = qobject_cast<MiscProductLaunchViewController *>(PresentationStack::shared().top());
    ASSERT_NE(launch, nullptr);
    EXPECT_EQ(launch->productPath(), pdf);
    launch->back();
    TestSupport::processMainQueue();
    EXPECT_EQ(PresentationStack::shared().top(), folder);
}
