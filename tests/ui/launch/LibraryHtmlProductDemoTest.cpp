// The demo tenant's HTML product opened by the pupil from the library, in the
// real media screen: its page reports to the demo server that it runs, and
// nothing of this machine (a system file, the settings file) reaches it.
// With the launch tests, as this executable links the media screen.
#include "DemoBeacon.h"
#include "DemoCatalogue.h"
#include "core/bookshelf/BookshelfManager.h"
#include "ui/bookshelf/LibraryDemoFixture.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/media/MediaUiServices.h"
#include "ui/media/MiscProductLaunchViewController.h"
#include "ui/media/ProductScheme.h"

#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

using Part = LibraryTileDelegate::Part;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class LibraryHtmlProductDemo : public LibraryDemoFixture<SignInTesting::RecordingAlerts>
{
protected:
    static void SetUpTestSuite()
    {
        LibraryDemoFixture::SetUpTestSuite();
        // The real screen in place of the fixture's stand-in.
        UiServices::installMediaImplementations();
    }
    void SetUp() override
    {
        // 101 to 104; the simulation 104 made a class resource, so the pupil has it.
        prepare(4, "pupil");
        DemoCatalogue::setEntryValue(demo.server(), s("104"), s("isAvlToTeachers"), 0);
        DemoBeacon::clear(demo.server());
    }
    void TearDown() override
    {
        if (auto *screen = qobject_cast<MiscProductLaunchViewController *>(PresentationStack::shared().top()))
            screen->back();
        TestSupport::processMainQueue();
        LibraryDemoFixture::TearDown();
    }

    // A click on a part of the product's tile, where the delegate lays it out.
    void press(const QString &id, Part part)
    {
        const int row = library->gridModel()->rowOfProduct(id);
        ASSERT_GE(row, 0) << id.toStdString();
        LibraryGridView *grid = library->libraryCollectionView();
        const QModelIndex index = grid->model()->index(row, 0);
        grid->scrollTo(index);
        TestSupport::processMainQueue();
        const LibraryTiles::TileState state = library->gridModel()->tileState(row);
        const TileLayout layout = TileLayout::compute(state.title, TileLayout::titlesHidden());
        const QPoint inTile = (part == Part::MainButton ? layout.mainButton : layout.cover).center();
        ASSERT_EQ(LibraryTileDelegate::hitTest(state, inTile), part) << id.toStdString();
        const QPoint at = grid->visualRect(index).topLeft() + inTile;
        const QPoint global = grid->viewport()->mapToGlobal(at);
        QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &up);
    }
    bool isReady(const QString &id) const
    {
        const QVariantMap record = BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(id);
        return record.value(s("isProductDownloaded")).toString() == s("true") &&
               record.value(s("isProductExtracted")).toString() == s("true");
    }

    LibraryViewController *library = nullptr;
};

} // namespace

TEST_F(LibraryHtmlProductDemo, ThePupilOpensTheSimulationAndOnlyItsAliveBeaconReachesTheServer)
{
    library = signIn("pupil", [](const QStringList &shelf) { return shelf.contains(s("104")); });
    ASSERT_NE(library, nullptr);
    press(s("104"), Part::MainButton);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return isReady(s("104")); }, 30000));
    ShelfPopulation::waitForWorker();
    TestSupport::processMainQueue();

    press(s("104"), Part::Body);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [] { return qobject_cast<MiscProductLaunchViewController *>(PresentationStack::shared().top()); }, 10000));
    auto *screen = qobject_cast<MiscProductLaunchViewController *>(PresentationStack::shared().top());
    ASSERT_FALSE(screen->isMediaMode());

    ASSERT_TRUE(TestSupport::runMainUntil([&] { return DemoBeacon::log(demo.server()).contains(s("alive")); }, 30000))
        << DemoBeacon::log(demo.server()).join(s("|")).toStdString();
    EXPECT_EQ(screen->webView()->page()->url().scheme(), s(ProductScheme::kScheme));
    // The page's reads of local files ran and were refused.
    EXPECT_TRUE(TestSupport::runMainUntil(
        [&] {
            const QStringList log = DemoBeacon::log(demo.server());
            return log.contains(s("refused:canary")) && log.contains(s("refused:settings")) &&
                   log.contains(s("refused:xhr"));
        },
        10000))
        << DemoBeacon::log(demo.server()).join(s("|")).toStdString();
    for (const QString &line : DemoBeacon::log(demo.server())) {
        EXPECT_FALSE(line.startsWith(s("canary:")) || line.startsWith(s("settings:")) || line.startsWith(s("xhr:")))
            << line.toStdString();
    }
}
