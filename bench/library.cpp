// Library grid speed with a folder of 10,000 products (rows, real-size covers):
// the ids handed to the bookshelf screen until its first grid paint has ended
// (cold and warm picture cache), scrolling top to bottom by pages, and the
// peak memory of the process once the whole shelf has been scrolled through.
#include "AccountBenchmarkMain.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/state/DataFolders.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "support/TestSupport.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/ShelfPopulation.h"
#include "ui/bookshelf/TilePictureCache.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/WidgetUiServices.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kProducts = 10000;

// A "VmRSS"/"VmHWM" line of /proc/self/status in megabytes; 0 when unreadable.
double statusMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// One window with the bookshelf screen over a data folder of 10,000 stored
// products with their covers, made once for every benchmark.
struct Shelf
{
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    LibraryViewController *library = nullptr;
    QStringList ids;
    // Resident memory that the shelf's records added, in megabytes.
    double recordsMegabytes = 0;

    bool make()
    {
        TestSupport::resetAppState();
        if (!DodiziManager::singletonInstance()->setDirectoryPathForDownloadedData())
            return false;
        if (DatabaseConnect::connectToDatabase().isEmpty())
            return false;
        const QString folder = DataFolders::shared().dataDownloadPath();
        QImage cover(480, 640, QImage::Format_RGB32);
        auto bookshelf = BookshelfManager::singletonInstance();
        QMap<QString, QVariantMap> records;
        const double beforeRecords = statusMegabytes("VmRSS");
        for (int i = 0; i < kProducts; ++i) {
            const QString id = QString::number(100000 + i);
            ids << id;
            QVariantMap record{{QStringLiteral("productId"), id},
                               {QStringLiteral("title"), QStringLiteral("Product number %1 of the folder").arg(i)},
                               {QStringLiteral("author"), QStringLiteral("Author %1").arg(i % 97)},
                               {QStringLiteral("productType"), QStringLiteral("ebook")},
                               {QStringLiteral("isProductDownloaded"), QStringLiteral("false")},
                               {QStringLiteral("isProductDownloading"), QStringLiteral("false")},
                               {QStringLiteral("productProgess"), QStringLiteral("-1")},
                               {QStringLiteral("parent"), QStringLiteral("1")}};
            records.insert(id, record);
        }
        bookshelf->bookShelfProductsData().set(records);
        records.clear();
        recordsMegabytes = statusMegabytes("VmRSS") - beforeRecords;
        for (int i = 0; i < kProducts; ++i) {
            const QString &id = ids.at(i);
            cover.fill(QColor::fromHsv(i % 360, 120, 200));
            if (!cover.save(folder + QLatin1Char('/') + id + QStringLiteral("_GRID_THUMBNAIL.png")))
                return false;
        }

        UiServices::installWidgetImplementations();
        PresentationStack::shared().clear();
        delegate = std::make_unique<AppDelegate>();
        delegate->setMainStoryboard(MainStoryboard::load());
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 800);
        delegate->setMainWindow(window.get());
        library = qobject_cast<LibraryViewController *>(delegate->mainStoryboard()->instantiateControllerWithIdentifier(
            QString::fromLatin1(MainStoryboard::kLibraryScene)));
        delegate->setContentViewController(library);
        window->show();
        TestSupport::processMainQueue();
        return library != nullptr;
    }
};

Shelf *shelf()
{
    static Shelf s;
    static const bool made = s.make();
    return made ? &s : nullptr;
}

// The ids handed over until the first paint of the grid has ended.
void BM_ShelfFirstPaint(benchmark::State &state)
{
    Shelf *made = shelf();
    if (!made) {
        state.SkipWithError("no shelf");
        return;
    }
    Shelf &s = *made;
    const bool cold = state.range(0) == 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.library->libraryCollectionView()->scrollToTop();
        if (cold) {
            TilePictureCache::shared().clear();
            BookshelfManager::singletonInstance()->dicDataOnDisplay().set({});
        }
        const int before = s.library->populationsApplied();
        state.ResumeTiming();

        s.library->populateViewWithProducts(s.ids, false);
        if (!TestSupport::runMainUntil([&] { return s.library->populationsApplied() > before; }, 60000)) {
            state.SkipWithError("no population");
            return;
        }
        s.library->libraryCollectionView()->viewport()->repaint();

        state.PauseTiming();
        // Covers in view decoded before the next round.
        TilePictureCache::shared().waitForDecodes();
        TestSupport::processMainQueue();
        state.ResumeTiming();
    }
    state.SetLabel(cold ? "cold cache" : "warm cache");
}
BENCHMARK(BM_ShelfFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Page by page from the top to the bottom: the GUI time of each page's paint.
void BM_ShelfScroll(benchmark::State &state)
{
    Shelf *made = shelf();
    if (!made) {
        state.SkipWithError("no shelf");
        return;
    }
    Shelf &s = *made;
    LibraryGridView *grid = s.library->libraryCollectionView();
    const int before = s.library->populationsApplied();
    s.library->populateViewWithProducts(s.ids, false);
    TestSupport::runMainUntil([&] { return s.library->populationsApplied() > before; }, 60000);
    double total = 0, worst = 0;
    int pages = 0;
    for (auto _ : state) {
        grid->scrollToTop();
        QScrollBar *bar = grid->verticalScrollBar();
        while (true) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(bar->value() + bar->pageStep());
            grid->viewport()->repaint();
            TestSupport::processMainQueue();
            const double ms = timer.nsecsElapsed() / 1e6;
            total += ms;
            worst = std::max(worst, ms);
            ++pages;
            if (bar->value() >= bar->maximum())
                break;
        }
    }
    state.counters["pages"] = pages;
    state.counters["avg_page_ms"] = pages ? total / pages : 0;
    state.counters["max_page_ms"] = worst;
}
BENCHMARK(BM_ShelfScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The shelf populated, painted and scrolled to the end with every cover in
// view decoded: the process's peak resident memory and the records' share.
// Run it alone (--benchmark_filter=BM_LibraryMemory) for a peak of its own.
void BM_LibraryMemory(benchmark::State &state)
{
    Shelf *made = shelf();
    if (!made) {
        state.SkipWithError("no shelf");
        return;
    }
    Shelf &s = *made;
    LibraryGridView *grid = s.library->libraryCollectionView();
    for (auto _ : state) {
        const int before = s.library->populationsApplied();
        s.library->populateViewWithProducts(s.ids, false);
        if (!TestSupport::runMainUntil([&] { return s.library->populationsApplied() > before; }, 60000)) {
            state.SkipWithError("no population");
            return;
        }
        grid->scrollToTop();
        QScrollBar *bar = grid->verticalScrollBar();
        while (true) {
            bar->setValue(bar->value() + bar->pageStep());
            grid->viewport()->repaint();
            TilePictureCache::shared().waitForDecodes();
            TestSupport::processMainQueue();
            if (bar->value() >= bar->maximum())
                break;
        }
    }
    state.counters["peak_rss_mb"] = statusMegabytes("VmHWM");
    state.counters["rss_mb"] = statusMegabytes("VmRSS");
    state.counters["records_mb"] = s.recordsMegabytes;
}
BENCHMARK(BM_LibraryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return AccountBenchmarkMain::run<QApplication>(argc, argv, {}, [] {
        ShelfPopulation::waitForWorker();
        TilePictureCache::shared().waitForDecodes();
    });
}
