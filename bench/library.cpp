// Library grid speed with a folder of 10,000 products (rows in the product
// database, real-size covers): the shelf query's ids handed to the bookshelf
// screen until its first grid paint has ended (cold and warm picture cache),
// scrolling top to bottom by pages, a character typed into the search field,
// a download's progress event, the product detail screen's first paint and
// its progress event, and the peak memory of the application's
// start-up with a saved sign-in (measured in a fresh process).
#include "AccountBenchmarkMain.h"
#include "BenchSmoke.h"
#include "BenchText.h"
#include "DemoServer.h"
#include "app/AppScenes.h"
#include "app/ApplicationStartup.h"
#include "core/app/AppSetup.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/bookshelf/FilterSelection.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/SavedCredentials.h"
#include "core/services/SyncManager.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/Queues.h"
#include "core/state/SettingsKeys.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "support/TestSupport.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/bookshelf/ShelfPopulation.h"
#include "ui/bookshelf/TilePictureCache.h"
#include "ui/bookshelf/filter/FilterViewController.h"
#include "ui/bookshelf/filter/FiltersScrollView.h"
#include "ui/details/DetailBox.h"
#include "ui/details/ProductDetailViewController.h"
#include "ui/reader/ReaderViewController.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/MyCustomAnimator.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/WidgetUiServices.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListView>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// CI's smoke run, which only checks that each benchmark runs to its end, makes a tenth of the shelf.
const int kProducts = BenchSmoke::on() ? 1000 : 10000;
// The hidden argument that makes the program the application's start-up
// measured by BM_LibraryMemory.
constexpr char kStartupChildFlag[] = "--library-startup-child";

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

// The application object of the benchmarks: it adds up the time the GUI
// thread spends handling events (paints, queued tasks, picture deliveries),
// outermost dispatches only, so waiting for the decoders is not counted.
class TimedApplication : public QApplication
{
public:
    TimedApplication(int &argc, char **argv) : QApplication(argc, argv) {}

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread() || m_depth > 0) {
            ++m_depth;
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        m_busyNanoseconds += timer.nsecsElapsed();
        --m_depth;
        return handled;
    }
    static qint64 busyNanoseconds() { return m_busyNanoseconds; }

private:
    // Main thread only (other threads count nothing).
    thread_local static inline int m_depth = 0;
    static inline std::atomic<qint64> m_busyNanoseconds{0};
};

// Runs the main queue, sleeping while nothing is posted, until the condition
// holds or the deadline passes.
bool waitOnMain(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    // Wakes the wait now and then so the deadline is looked at.
    QTimer wake;
    wake.start(50);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Counts a widget's paints and the area they covered.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *target) : m_target(target) { target->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (m_target)
            m_target->removeEventFilter(this);
    }
    int paints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_target && event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }

private:
    QPointer<QWidget> m_target;
};

// A product of the school library as the catalogue stores it.
QVariantMap productRow(int i, const QString &id)
{
    return {{s("productId"), id},
            {s("productType"), s("ebook")},
            {s("title"), QStringLiteral("Product number %1 of the folder").arg(i)},
            {s("author"), QStringLiteral("Author %1").arg(i % 97)},
            {s("isbn13"), QStringLiteral("978%1").arg(i, 10, 10, QLatin1Char('0'))},
            {s("description"), QStringLiteral("A story about number %1").arg(i % 53)},
            {s("keywords"), QStringLiteral("reading, grade %1").arg(i % 8)},
            {s("readerThemeId"), s("3")},
            {s("readingLevel"), QStringLiteral("%1L").arg((i * 37) % 1400)},
            {s("productOrder"), QString::number(i % 50)},
            {s("isThumbnailDownloaded"), s("true")},
            {s("isProductDownloaded"), s("false")},
            {s("isProductDownloading"), s("false")},
            {s("productProgess"), s("-1")},
            {s("isArchived"), s("false")},
            {s("isProductExtracted"), s("false")},
            {s("isAvlToTeachers"), s("0")},
            {s("parent"), QString(QLatin1String(""))},
            {s("folder"), s("false")}};
}

// Real-size covers (480 x 640 PNG, a gradient each, so they compress and
// decode like pictures rather than flat fills), written on a few threads.
bool writeCovers(const QString &folder, const QStringList &ids)
{
    std::atomic<int> failed{0};
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    constexpr int kBatch = 250;
    for (int first = 0; first < ids.size(); first += kBatch) {
        pool.start([&, first] {
            QImage cover(480, 640, QImage::Format_RGB32);
            for (int i = first; i < std::min<int>(first + kBatch, ids.size()); ++i) {
                QPainter painter(&cover);
                QLinearGradient gradient(0, 0, 480, 640);
                gradient.setColorAt(0, QColor::fromHsv(i % 360, 140, 230));
                gradient.setColorAt(1, QColor::fromHsv((i * 7) % 360, 200, 90));
                painter.fillRect(cover.rect(), gradient);
                painter.fillRect(QRect(40, 80 + i % 200, 400, 120), QColor::fromHsv((i * 3) % 360, 60, 250));
                painter.end();
                if (!cover.save(folder + QLatin1Char('/') + ids.at(i) + s("_GRID_THUMBNAIL.png")))
                    ++failed;
            }
        });
    }
    pool.waitForDone();
    return failed == 0;
}

// One window with the bookshelf screen over a data folder of 10,000 stored
// products with their covers, the records rebuilt from the rows as at a
// start-up, made once for every benchmark.
struct Shelf
{
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QMainWindow> window;
    LibraryViewController *library = nullptr;
    // The shelf query's list for the root, in display order.
    QStringList ids;

    bool make()
    {
        TestSupport::resetAppState();
        // The data folder and settings files as the application's set-up makes them.
        QString error;
        if (!AppSetup::initializeApp(&error))
            return false;
        if (DatabaseConnect::connectToDatabase().isEmpty())
            return false;
        QStringList assigned;
        QList<DatabaseConnect::CatalogueProductWrite> writes;
        for (int i = 0; i < kProducts; ++i) {
            assigned << QString::number(100000 + i);
            writes.append({productRow(i, assigned.last()), assigned.last(), {}});
        }
        for (const bool ok : DatabaseConnect::insertOrUpdateCatalogueProducts(writes))
            if (!ok)
                return false;
        writes.clear();
        if (!writeCovers(DataFolders::shared().dataDownloadPath(), assigned))
            return false;

        // The records as a start-up with a saved sign-in rebuilds them.
        WebServices::singletonInstance()->arrUserProductIDs().set(assigned);
        auto bookshelf = BookshelfManager::singletonInstance();
        Queues::shared().databaseQueue().async([bookshelf] { bookshelf->getProductsDataFromDBForSkipLogin(); });
        if (!waitOnMain([&] { return bookshelf->bookShelfProductsData().get().size() == kProducts; }))
            return false;

        UiServices::installWidgetImplementations();
        AppScenes::install();
        PresentationStack::shared().clear();
        delegate = std::make_unique<AppDelegate>();
        delegate->setMainStoryboard(MainStoryboard::load());
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 800);
        delegate->setMainWindow(window.get());
        library = qobject_cast<LibraryViewController *>(delegate->mainStoryboard()->instantiateControllerWithIdentifier(
            QString::fromLatin1(MainStoryboard::kLibraryScene)));
        if (!library)
            return false;
        delegate->setContentViewController(library);
        window->show();
        TestSupport::processMainQueue();

        // The shelf the real query gives the root: every stored product.
        if (!query())
            return false;
        ids = library->arrProductList();
        TilePictureCache::shared().waitForDecodes();
        TestSupport::processMainQueue();
        return ids.size() == kProducts;
    }

    // The bookshelf's shelf query, until its population has filled the grid.
    bool query()
    {
        const int before = library->populationsApplied();
        BookshelfManager::singletonInstance()->updateBookshelf();
        return waitOnMain([&] { return library->populationsApplied() > before; });
    }
};

std::unique_ptr<Shelf> &shelfHolder()
{
    static std::unique_ptr<Shelf> holder;
    return holder;
}

// The shared shelf, made on first use; none (and the benchmark skipped with
// the reason) when it could not be made.
Shelf *shelf(benchmark::State &state)
{
    static const bool made = [] {
        shelfHolder() = std::make_unique<Shelf>();
        return shelfHolder()->make();
    }();
    if (!made)
        state.SkipWithError("no shelf");
    return made ? shelfHolder().get() : nullptr;
}

// The shelf query's ids handed to the bookshelf screen until the first paint
// of its grid has ended, with a cold or a warm picture cache. The cold paint
// shows the tiles without covers: their decoding runs afterwards, off the main
// thread, outside the measured time; the warm one paints the decoded covers.
void BM_ShelfFirstPaint(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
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
        if (!waitOnMain([&] { return s.library->populationsApplied() > before; })) {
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
    state.SetLabel(cold ? "cold cache, cover decoding excluded" : "warm cache, covers decoded");
}
BENCHMARK(BM_ShelfFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(5));

// Page by page from the top to the bottom (cold picture cache): the time the
// GUI thread is busy for each page, from the scroll through its paint to the
// delivery and repaint of every cover the page asked for.
void BM_ShelfScroll(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
    Shelf &s = *made;
    LibraryGridView *grid = s.library->libraryCollectionView();
    const int before = s.library->populationsApplied();
    s.library->populateViewWithProducts(s.ids, false);
    waitOnMain([&] { return s.library->populationsApplied() > before; });
    TilePictureCache &cache = TilePictureCache::shared();
    PaintWatch watch(grid->viewport());
    double total = 0, worst = 0;
    int pages = 0;
    for (auto _ : state) {
        grid->scrollToTop();
        cache.clear();
        TestSupport::processMainQueue();
        const int paintsBefore = watch.paints;
        QScrollBar *bar = grid->verticalScrollBar();
        while (true) {
            const qint64 busyBefore = TimedApplication::busyNanoseconds();
            QElapsedTimer scroll;
            scroll.start();
            // Called directly, outside any event: timed here.
            bar->setValue(bar->value() + bar->pageStep());
            qint64 busy = scroll.nsecsElapsed();
            // The page's paint asks for its covers; each arrives when decoded.
            TestSupport::processMainQueue();
            waitOnMain([&] { return cache.pendingDecodes() == 0; });
            TestSupport::processMainQueue();
            busy += TimedApplication::busyNanoseconds() - busyBefore;
            const double ms = busy / 1e6;
            total += ms;
            worst = std::max(worst, ms);
            ++pages;
            if (bar->value() >= bar->maximum() || (BenchSmoke::on() && pages >= 10))
                break;
        }
        state.counters["paints"] = watch.paints - paintsBefore;
    }
    state.counters["pages"] = pages;
    state.counters["avg_page_ms"] = pages ? total / pages : 0;
    state.counters["max_page_ms"] = worst;
}
BENCHMARK(BM_ShelfScroll)->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(1));

// The key of a character for a key event.
int keyOf(QChar c)
{
    if (c.isDigit())
        return Qt::Key_0 + c.digitValue();
    if (c == QLatin1Char(' '))
        return Qt::Key_Space;
    return Qt::Key_A + (c.toLower().unicode() - 'a');
}

// One character typed into the library's search field (a key event to the
// field, as a user types) until the grid has been repainted with the new
// shelf: the query on the database queue, the population and the paint.
// "number 42" is typed letter by letter: the first seven keys still match the
// whole shelf (the worst case: 10,000 tiles populated), the last two narrow it
// to about 1,300 and 300 products.
void BM_SearchKeystroke(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
    Shelf &s = *made;
    QLineEdit *field = s.library->searchFieldLibraryProducts();
    LibraryGridView *grid = s.library->libraryCollectionView();
    PaintWatch watch(grid->viewport());
    // The paints done when the new population reset the grid's model.
    int paintsAtPopulation = 0;
    const QMetaObject::Connection reset = QObject::connect(s.library->gridModel(), &QAbstractItemModel::modelReset,
                                                           [&] { paintsAtPopulation = watch.paints; });
    const QString word = QStringLiteral("number 42");
    int typed = int(word.size());
    double total = 0, worst = 0;
    int keys = 0;
    qsizetype smallest = kProducts;
    for (auto _ : state) {
        if (typed == word.size()) {
            // An empty field and the whole shelf again, as after a sync.
            s.library->dismissSearchBar();
            if (!s.query()) {
                state.SkipWithError("no population");
                return;
            }
            TilePictureCache::shared().waitForDecodes();
            TestSupport::processMainQueue();
            typed = 0;
        }
        const QChar c = word.at(typed++);
        const int before = s.library->populationsApplied();
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, keyOf(c), Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, keyOf(c), Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
        const bool painted =
            waitOnMain([&] { return s.library->populationsApplied() > before && watch.paints > paintsAtPopulation; });
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!painted) {
            state.SkipWithError("no repaint after the keystroke");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds * 1000;
        worst = std::max(worst, seconds * 1000);
        ++keys;
        smallest = std::min(smallest, s.library->arrProductList().size());
        // The covers the new page asked for, before the next key.
        TilePictureCache::shared().waitForDecodes();
        TestSupport::processMainQueue();
    }
    QObject::disconnect(reset);
    s.library->dismissSearchBar();
    s.query();
    state.counters["mean_ms"] = keys ? total / keys : 0;
    state.counters["worst_ms"] = worst;
    state.counters["fewest_shown"] = double(smallest);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchSmoke::iterations(27));

// One progress event of a download from the bookshelf (the call its download
// reports make on the main queue) for a product in view, until its tile has
// been repainted; counts relayouts and model resets, which must stay 0.
void BM_ProgressEvent(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
    Shelf &s = *made;
    LibraryGridView *grid = s.library->libraryCollectionView();
    LibraryGridModel *model = s.library->gridModel();
    grid->scrollToTop();
    TilePictureCache::shared().waitForDecodes();
    TestSupport::processMainQueue();
    // A tile of the second row.
    const QString productId = s.library->arrProductList().value(8);
    const int row = s.library->shownRowOfProduct(productId);
    if (row < 0) {
        state.SkipWithError("product not in view");
        return;
    }
    int resets = 0, layoutChanges = 0, rowChanges = 0;
    const auto connections = {
        QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; }),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [&] { ++layoutChanges; }),
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++rowChanges; }),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&] { ++rowChanges; }),
    };
    PaintWatch watch(grid->viewport());
    const int relayoutsBefore = grid->relayouts();
    auto bookshelf = BookshelfManager::singletonInstance();
    int events = 0;
    qint64 paintedArea = 0;
    for (auto _ : state) {
        const int paintsBefore = watch.paints;
        watch.painted = QRegion();
        const float fraction = float(events % 100) / 100.0f;
        QElapsedTimer timer;
        timer.start();
        bookshelf->downloads().updateProgressBar(fraction, productId);
        if (!waitOnMain([&] { return watch.paints > paintsBefore; }, 10000)) {
            state.SkipWithError("tile not repainted");
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        ++events;
        const QRect bounds = watch.painted.boundingRect();
        paintedArea += qint64(bounds.width()) * bounds.height();
    }
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    const QRect tile = grid->visualRect(model->index(row));
    state.counters["relayouts"] = grid->relayouts() - relayoutsBefore;
    state.counters["model_resets"] = resets;
    state.counters["layout_changes"] = layoutChanges + rowChanges;
    state.counters["painted_px"] = events ? double(paintedArea) / events : 0;
    state.counters["tile_px"] = double(tile.width()) * tile.height();
    // The tile as the record now says (no download runs).
    s.library->reloadViewForProducts({productId});
    TestSupport::processMainQueue();
}
BENCHMARK(BM_ProgressEvent)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(BenchSmoke::iterations(200));

// The product detail screen of a shelf product with a 2,000-character
// description: made from the storyboard, presented over the library, built,
// laid out and painted once.
ProductDetailViewController *presentDetail(Shelf &shelf, const QString &productId)
{
    auto *detail = qobject_cast<ProductDetailViewController *>(
        shelf.delegate->mainStoryboard()->instantiateControllerWithIdentifier(
            QString::fromLatin1(MainStoryboard::kProductDetailScene)));
    if (!detail)
        return nullptr;
    detail->setSelectedProductID(productId);
    shelf.library->presentViewController(detail, new MyCustomAnimator);
    return detail;
}

void setDetailRecordValue(const QString &productId, const char *key, const QString &value)
{
    BookshelfManager::singletonInstance()->bookShelfProductsData().modify([&](auto &records) {
        auto it = records.find(productId);
        if (it != records.end())
            it->insert(s(key), value);
    });
}

void BM_DetailFirstPaint(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
    const QString productId = made->ids.value(3);
    QString description;
    while (description.size() < 2000)
        description += s("A river runs through the old town, past the mill and the school. ");
    description.truncate(2000);
    setDetailRecordValue(productId, "description", description);
    for (auto _ : state) {
        ProductDetailViewController *detail = presentDetail(*made, productId);
        if (!detail || !detail->isInterfaceBuilt()) {
            state.SkipWithError("detail screen not built");
            return;
        }
        detail->repaint();

        state.PauseTiming();
        QPointer<ProductDetailViewController> gone(detail);
        detail->back();
        waitOnMain([&] { return gone.isNull(); }, 10000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DetailFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(20));

// One progress event of the shown product's download (the call its download
// reports make) until the bar over the launch box has been repainted; the
// column is never laid out again.
void BM_DetailProgressEvent(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
    const QString productId = made->ids.value(4);
    setDetailRecordValue(productId, "productProgess", s("0.01"));
    setDetailRecordValue(productId, "isProductDownloading", s("true"));
    QPointer<ProductDetailViewController> detail = presentDetail(*made, productId);
    if (!detail) {
        state.SkipWithError("no detail screen");
        return;
    }
    // The first bar step (0.2 s after the screen was filled) has run.
    waitOnMain([&] { return !detail->boxFilledProgress()->isHidden(); }, 10000);
    detail->repaint();
    TestSupport::processMainQueue();
    PaintWatch filled(detail->boxFilledProgress());
    PaintWatch empty(detail->boxEmptyProgress());
    const int layoutsBefore = detail->layoutsRun();
    auto bookshelf = BookshelfManager::singletonInstance();
    int events = 0;
    for (auto _ : state) {
        const int paintsBefore = filled.paints + empty.paints;
        const float fraction = 0.02f + float(events % 97) / 100.0f;
        QElapsedTimer timer;
        timer.start();
        bookshelf->downloads().updateProgressBar(fraction, productId);
        if (!waitOnMain([&] { return filled.paints + empty.paints > paintsBefore; }, 10000)) {
            state.SkipWithError("bar not repainted");
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        ++events;
    }
    state.counters["relayouts"] = detail->layoutsRun() - layoutsBefore;
    setDetailRecordValue(productId, "isProductDownloading", s("false"));
    setDetailRecordValue(productId, "productProgess", s("-1"));
    detail->back();
    waitOnMain([&] { return detail.isNull(); }, 10000);
}
BENCHMARK(BM_DetailProgressEvent)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(BenchSmoke::iterations(200));

// The filter's categories for the benchmarks below: the download state, and
// one category of `options` options (no product carries them).
void setFilterCategories(int options)
{
    QVariantList many;
    for (int i = 0; i < options; ++i)
        many.append(QVariantMap{{s("id"), QString::number(i)},
                                {s("name"), QStringLiteral("Theme number %1 of the school's list").arg(i)},
                                {s("range"), QString::number(i)}});
    const QVariantList categories{
        QVariantMap{{s("id"), s("theme")}, {s("title"), s("Theme")}, {s("filterList"), many}},
        QVariantMap{
            {s("id"), s("DownloadStatus")},
            {s("title"), s("Download Status")},
            {s("filterList"),
             QVariantList{
                 QVariantMap{{s("id"), s("Downloaded")}, {s("name"), s("Downloaded")}, {s("range"), s("true")}},
                 QVariantMap{
                     {s("id"), s("PendingDownload")}, {s("name"), s("Pending Download")}, {s("range"), s("false")}}}}}};
    FilterState::shared().setDicFilterInfo({{s("userAccSrvRes"), QVariantMap{{s("contentFilter"), categories}}}});
}

// The popover opened by the library, until its option list has painted.
FilterViewController *openFilterPopover(LibraryViewController *library)
{
    library->btnFilterProductsPressed();
    FilterViewController *popover = library->filterPopover();
    if (!popover)
        return nullptr;
    PaintWatch watch(popover->table2()->viewport());
    return waitOnMain([&] { return watch.paints > 0; }) ? popover : nullptr;
}

void closeFilterPopover(LibraryViewController *library)
{
    const QPointer<FilterViewController> open = library->filterPopover();
    if (open)
        open->close();
    waitOnMain([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return open.isNull();
    });
}

// The filter as it was before: nothing chosen, the whole shelf shown.
void clearFilter(Shelf &s)
{
    FilterSelection::clearAll();
    s.library->updateFilters();
    s.query();
    TilePictureCache::shared().waitForDecodes();
    TestSupport::processMainQueue();
}

// A click on an option of the open popover until the grid has been repainted
// with the new shelf: "Downloaded" chosen (no product) and unchosen (all
// 10,000 again) in turn; the chip bar, the query, the population and the paint.
void BM_FilterToggle(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
    Shelf &s = *made;
    setFilterCategories(0);
    FilterViewController *popover = openFilterPopover(s.library);
    if (!popover) {
        state.SkipWithError("no popover");
        return;
    }
    popover->table1()->setCurrentIndex(popover->table1()->model()->index(1, 0));
    QListView *options = popover->table2();
    LibraryGridView *grid = s.library->libraryCollectionView();
    PaintWatch watch(grid->viewport());
    int paintsAtPopulation = 0;
    const QMetaObject::Connection reset = QObject::connect(s.library->gridModel(), &QAbstractItemModel::modelReset,
                                                           [&] { paintsAtPopulation = watch.paints; });
    double worst = 0;
    for (auto _ : state) {
        const int before = s.library->populationsApplied();
        const QPoint at = options->visualRect(options->model()->index(0, 0)).center();
        QElapsedTimer timer;
        timer.start();
        QMouseEvent press(QEvent::MouseButtonPress, at, options->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(options->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, options->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(options->viewport(), &release);
        const bool painted =
            waitOnMain([&] { return s.library->populationsApplied() > before && watch.paints > paintsAtPopulation; });
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!painted) {
            state.SkipWithError("no repaint after the click");
            break;
        }
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds * 1000);
        TilePictureCache::shared().waitForDecodes();
        TestSupport::processMainQueue();
    }
    QObject::disconnect(reset);
    state.counters["worst_ms"] = worst;
    closeFilterPopover(s.library);
    clearFilter(s);
}
BENCHMARK(BM_FilterToggle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchSmoke::iterations(10));

// The popover with 1,000 options opened until its option list has painted
// (arg 0), and a page of that list scrolled until repainted (arg 1).
void BM_PopoverOpen(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
    Shelf &s = *made;
    setFilterCategories(1000);
    const bool scroll = state.range(0) == 1;
    FilterViewController *popover = scroll ? openFilterPopover(s.library) : nullptr;
    if (scroll && !popover) {
        state.SkipWithError("no popover");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        if (!scroll) {
            timer.start();
            if (!openFilterPopover(s.library)) {
                state.SkipWithError("the popover did not paint");
                break;
            }
            state.SetIterationTime(timer.nsecsElapsed() / 1e9);
            closeFilterPopover(s.library);
            continue;
        }
        QScrollBar *bar = popover->table2()->verticalScrollBar();
        if (bar->value() >= bar->maximum())
            bar->setValue(0);
        TestSupport::processMainQueue();
        PaintWatch watch(popover->table2()->viewport());
        timer.start();
        bar->setValue(bar->value() + bar->pageStep());
        if (!waitOnMain([&] { return watch.paints > 0; })) {
            state.SkipWithError("no repaint after the scroll");
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    if (scroll)
        closeFilterPopover(s.library);
    FilterSelection::clearAll();
}
BENCHMARK(BM_PopoverOpen)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(BenchSmoke::iterations(20));

// The chip bar reloaded with 100 chips until its strip has painted: over the
// chips it shows, each with another option (arg 0, as after a change; the
// order turned round each time), or made anew (arg 1).
void BM_ChipReload(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
    Shelf &s = *made;
    setFilterCategories(100);
    FilterSelection::selectAll(0);
    s.library->updateFilters();
    s.query();
    FiltersScrollView *bar = s.library->filtersScrollView();
    if (!bar || bar->chips().size() != 100) {
        state.SkipWithError("no chip bar of 100 chips");
        return;
    }
    TestSupport::processMainQueue();
    QStringList order = FilterState::shared().arrFilterSelectionOrder().get();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            std::reverse(order.begin(), order.end());
            FilterState::shared().arrFilterSelectionOrder().set(order);
        } else {
            FilterState::shared().arrFilterSelectionOrder().set({});
            bar->reloadData();
            FilterState::shared().arrFilterSelectionOrder().set(order);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            TestSupport::processMainQueue();
        }
        PaintWatch watch(bar->collectionViewFilters());
        QElapsedTimer timer;
        timer.start();
        bar->reloadData();
        if (!waitOnMain([&] { return watch.paints > 0; })) {
            state.SkipWithError("no repaint after the reload");
            break;
        }
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        TestSupport::processMainQueue();
    }
    clearFilter(s);
}
BENCHMARK(BM_ChipReload)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(BenchSmoke::iterations(20));

// The start-up of the application with a saved sign-in (a fresh process, as
// main() starts it) until the shelf is painted and scrolled to the end with
// every cover in view decoded, while the pupil's pointer moves: the library's
// own peak resident memory (library_peak_rss_mb, VmHWM) and the records' share
// of it; then, once the input rests, the reader's page readied ahead for the
// first opening (its web engine started, the engine's page loaded): the whole
// peak (peak_rss_mb) and the warm-up's addition (reader_warm_up_mb).
void BM_LibraryMemory(benchmark::State &state)
{
    Shelf *made = shelf(state);
    if (!made)
        return;
    // What a sign-in of the pupil and a synchronisation left in the data
    // folder the shelf was made in: the user and the tenant's configuration
    // in the settings, the token in the keyring, the assigned products, the
    // last sync just now (so the start-up shows the stored shelf). The
    // start-up checks the token with the tenant server: the demo server here.
    DemoServerScope demo;
    const QString overlay = TestSupport::installPathConfig(demo->hostAndPort());
    TestSupport::signedInAtDemo(demo.server(), s("pupil"), false);
    DodiziManager *manager = DodiziManager::singletonInstance();
    SavedCredentials::setToken(manager->strToken());
    manager->dicAppSettings().setValue(QString::fromLatin1(SettingsKeys::kAssignedProducts), made->ids);
    SyncManager::setSyncTime();
    SettingsStore::shared().saveAppSettings();
    manager->flushPendingSaves();
    SavedCredentials::flushPendingWrites();
    DatabaseConnect::checkpoint();

    QMap<QByteArray, double> reported;
    for (auto _ : state) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {s(kStartupChildFlag), overlay,
                     QStringLiteral("dodizi-bench-%1").arg(QCoreApplication::applicationPid()),
                     QString::number(made->ids.size())});
        if (!child.waitForFinished(300000) || child.exitCode() != 0) {
            child.kill();
            state.SkipWithError("the start-up did not reach the end of the shelf");
            break;
        }
        // "peak_rss_mb=… records_mb=… …", each a counter.
        for (const QByteArray &field : child.readAllStandardOutput().trimmed().split(' ')) {
            const QList<QByteArray> pair = field.split('=');
            if (pair.size() == 2)
                reported.insert(pair.at(0), pair.at(1).toDouble());
        }
    }
    TestSupport::clearBundleOverlay();
    for (auto it = reported.cbegin(); it != reported.cend(); ++it)
        state.counters[it.key().toStdString()] = it.value();
    const double libraryPeak = reported.value("library_peak_rss_mb");
    state.counters["records_share_pct"] = libraryPeak > 0 ? 100.0 * reported.value("records_mb") / libraryPeak : 0;
}
BENCHMARK(BM_LibraryMemory)->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(1));

// Heap bytes in use (all arenas, small and mapped blocks).
double heapMegabytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The child of BM_LibraryMemory: the application's start-up as main() runs
// it, in the data folder of the inherited home, then the shelf scrolled to
// its end; prints its peak memory and the records' share on one line.
// Arguments: the start-up configuration's folder (the demo server's address),
// the keyring service of the saved secrets, the number of shelf products.
int startupChild(int argc, char **argv)
{
    const QString overlay = QString::fromLocal8Bit(argv[2]);
    const QString keyringService = QString::fromLocal8Bit(argv[3]);
    const int expected = QByteArray(argv[4]).toInt();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The start-up of main(), with the start-up configuration pointed at the demo server.
    ApplicationStartup::prepareApplicationObject();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(s("*.debug=false\n*.info=false\n*.warning=false"));
    CredentialStore::setServiceName(keyringService);
    Bundle::setOverlayDirectory(overlay);
    ApplicationStartup::Session session;
    QString error;
    if (!session.launch(&error)) {
        fprintf(stderr, "start-up failed: %s\n", qPrintable(error));
        return 1;
    }
    TestSupport::processMainQueue();
    // Before the stored shelf is read (the splash's choice comes 2 s later).
    const double splashRss = statusMegabytes("VmRSS");
    // The pupil's pointer moves over the window until the shelf has been scrolled to its end: the reader's
    // page is readied ahead only once the input rests, so the library's own peak comes before it.
    QTimer pointer;
    QObject::connect(&pointer, &QTimer::timeout, [] {
        if (QWidget *window = QApplication::activeWindow() ? QApplication::activeWindow()
                                                           : QApplication::topLevelWidgets().value(0)) {
            const QPointF at(window->width() / 2.0, window->height() / 2.0);
            QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(window, &move);
        }
    });
    pointer.start(100);

    // The splash's choice, the stored shelf, the segue to the library and its population.
    LibraryViewController *library = nullptr;
    const bool shown = waitOnMain(
        [&] {
            library = qobject_cast<LibraryViewController *>(PresentationStack::shared().top());
            return library && library->gridModel()->rowCount() == expected && library->isVisible();
        },
        120000);
    if (!shown) {
        QObject *top = PresentationStack::shared().top();
        fprintf(stderr, "the library did not show the %d stored products (on top: %s, %d shown)\n", expected,
                top ? qPrintable(top->objectName()) : "nothing", library ? library->gridModel()->rowCount() : -1);
        return 1;
    }
    LibraryGridView *grid = library->libraryCollectionView();
    grid->viewport()->repaint();
    const double shelfRss = statusMegabytes("VmRSS");
    TilePictureCache &cache = TilePictureCache::shared();
    QScrollBar *bar = grid->verticalScrollBar();
    while (true) {
        TestSupport::processMainQueue();
        waitOnMain([&] { return cache.pendingDecodes() == 0; });
        TestSupport::processMainQueue();
        if (bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep());
    }
    const double libraryPeak = statusMegabytes("VmHWM");
    // Then the input rests: the reader's page readied ahead (its web engine started, its page loaded).
    pointer.stop();
    if (!waitOnMain([] { return ReaderViewController::nextOpeningReady(); })) {
        fprintf(stderr, "the reader's page was not readied ahead once the input rested\n");
        return 1;
    }
    const double peak = statusMegabytes("VmHWM");
    const double rss = statusMegabytes("VmRSS");
    // The records' share: the heap they free when dropped.
    const double heapWithRecords = heapMegabytes();
    BookshelfManager::singletonInstance()->bookShelfProductsData().set({});
    const double records = heapWithRecords - heapMegabytes();
    printf("peak_rss_mb=%.1f library_peak_rss_mb=%.1f reader_warm_up_mb=%.1f rss_mb=%.1f records_mb=%.1f "
           "splash_rss_mb=%.1f shelf_rss_mb=%.1f pictures_mb=%.1f\n",
           peak, libraryPeak, peak - libraryPeak, rss, records, splashRss, shelfRss,
           cache.bytesHeld() / (1024.0 * 1024.0));
    fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::strcmp(argv[1], kStartupChildFlag) == 0)
        return startupChild(argc, argv);
    return AccountBenchmarkMain::run<TimedApplication>(argc, argv, {}, [] {
        ShelfPopulation::waitForWorker();
        TilePictureCache::shared().waitForDecodes();
        // The widgets go while the application object still exists.
        PresentationStack::shared().clear();
        shelfHolder().reset();
    });
}
