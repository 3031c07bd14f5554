// Launch speed.
// BM_HtmlProductLoad: a product folder of 300 scripts, styles and images
// (about 20 MB) opened in the media screen's web view through the product
// scheme, and the same folder opened through file:// in a plain web view,
// each on a fresh profile without a cache. Reports both times and their ratio
// (the scheme's cost over the engine's own file loading).
// BM_MediaCopy: a 1 GiB video launched (hard links off) until its private
// copy is made and the loader goes, against `cp` of the same file; the ratio.
// BM_MainQueueDuringValidate: a validated external-tool launch whose
// credential check takes 2 s at the demo tenant, with a 10-ms main-queue
// timer running: the longest the timer waited past its time.
#include "AccountBenchmarkMain.h"
#include "BenchEventLoop.h"
#include "BenchSmoke.h"
#include "BenchText.h"
#include "DemoProviderInfo.h"
#include "core/app/ApplicationRoot.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/ProductLauncher.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityScreens.h"
#include "ui/media/MiscProductLaunchViewController.h"
#include "ui/reader/ProductScheme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr int kFilesPerKind = 100;
// About 66 KB each, so the 300 files come to about 20 MB.
constexpr int kFileBytes = 66 * 1024;
// 128×128 pixels of noise: PNG cannot compress it below its raw 64 KB.
constexpr int kImageSide = 128;
constexpr int kLoadTimeoutMs = 60000;
constexpr char kProductId[] = "104";
constexpr char kStartPage[] = "index.html";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Text of the given size: a statement or rule, then a comment padding it out
// (so the engine still reads and parses every byte).
QByteArray padded(const QByteArray &head, const QByteArray &open, const QByteArray &close)
{
    QByteArray text = head + open;
    const qsizetype fill = kFileBytes - text.size() - close.size();
    for (qsizetype i = 0; i < fill; ++i)
        text.append(char('a' + i % 26));
    return text + close;
}

// The product's folder: a start page that pulls in every file, each script
// adding to a counter the page checks once all are run.
bool writeProduct(const QString &folder)
{
    QDir().mkpath(folder + s("/js"));
    QDir().mkpath(folder + s("/css"));
    QDir().mkpath(folder + s("/img"));
    QByteArray head;
    QByteArray body;
    QRandomGenerator random(104);
    for (int i = 0; i < kFilesPerKind; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (!writeFile(folder + s("/js/script") + QString::number(i) + s(".js"),
                       padded("window.loadedScripts = (window.loadedScripts || 0) + 1;\n", "/*", "*/\n")) ||
            !writeFile(folder + s("/css/style") + QString::number(i) + s(".css"),
                       padded(".box" + n + " { width: " + n + "px; }\n", "/*", "*/\n")))
            return false;
        QImage image(kImageSide, kImageSide, QImage::Format_ARGB32);
        for (int y = 0; y < kImageSide; ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < kImageSide; ++x)
                line[x] = random.generate();
        }
        if (!image.save(folder + s("/img/image") + QString::number(i) + s(".png")))
            return false;
        head += "<link rel=\"stylesheet\" href=\"css/style" + n + ".css\">\n";
        head += "<script src=\"js/script" + n + ".js\"></script>\n";
        body += "<img class=\"box" + n + "\" src=\"img/image" + n + ".png\">\n";
    }
    return writeFile(folder + QLatin1Char('/') + s(kStartPage),
                     "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Load</title>\n" + head +
                         "</head><body>\n" + body + "</body></html>\n");
}

// True when every script ran, every style sheet applied and every image
// decoded: a page whose files were refused still finishes loading.
bool loadedWhole(QWebEnginePage *page)
{
    const QString script = s("(window.loadedScripts === %1) && (document.styleSheets.length === %1) && "
                             "Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0).length === %1")
                               .arg(kFilesPerKind);
    bool whole = false;
    BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            page->runJavaScript(script, [&whole, quit](const QVariant &value) {
                whole = value.toBool();
                quit();
            });
        },
        kLoadTimeoutMs);
    return whole;
}

// Waits on the page's loadFinished; the time from the load's start, or -1
// when the page did not load.
double timeLoad(QWebEnginePage *page, const std::function<void()> &startLoad)
{
    bool ok = false;
    QElapsedTimer timer;
    QMetaObject::Connection connection;
    const bool finished = BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            connection = QObject::connect(page, &QWebEnginePage::loadFinished, page, [&ok, quit](bool success) {
                ok = success;
                quit();
            });
            timer.start();
            startLoad();
        },
        kLoadTimeoutMs);
    const double seconds = timer.nsecsElapsed() / 1e9;
    QObject::disconnect(connection);
    return finished && ok ? seconds : -1;
}

// The media screen as a launch opens it, on a fresh profile of its own.
double loadThroughScheme(const QString &folder, bool check = false)
{
    LaunchContext::shared().setLaunchBookID(s(kProductId));
    LaunchContext::shared().setLaunchBookTitle(s("Load"));
    LaunchContext::shared().setLaunchedProductType(s("simulation"));
    auto screen = std::make_unique<MiscProductLaunchViewController>();
    screen->resize(1024, 768);
    screen->setProductPath(folder + QLatin1Char('/') + s(kStartPage));
    // The screen starts its load as its view is made: time from there.
    QElapsedTimer timer;
    bool ok = false;
    const bool finished = BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            timer.start();
            screen->loadViewIfNeeded();
            screen->show();
            QObject::connect(screen->webView()->page(), &QWebEnginePage::loadFinished, screen.get(),
                             [&ok, quit](bool success) {
                                 ok = success;
                                 quit();
                             });
        },
        kLoadTimeoutMs);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (check && finished && ok && !loadedWhole(screen->webView()->page()))
        ok = false;
    Utility::dismissViewController(screen.get());
    screen.reset();
    return finished && ok ? seconds : -1;
}

// Each round times ours (the round's time) and theirs, a negative time for a
// failed run; the order alternates, which keeps either from always following
// the other. Reports the mean times as "<name>_ms" and ours over theirs as
// "ratio". The first failed run stops the benchmark with `failure`.
void timeInTurns(benchmark::State &state, const std::string &oursName, const std::function<double()> &ours,
                 const std::string &theirsName, const std::function<double()> &theirs, const char *failure)
{
    double oursTotal = 0;
    double theirsTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        const bool oursFirst = runs % 2 == 0;
        const double first = oursFirst ? ours() : theirs();
        const double second = oursFirst ? theirs() : ours();
        const double oursSeconds = oursFirst ? first : second;
        const double theirsSeconds = oursFirst ? second : first;
        if (oursSeconds < 0 || theirsSeconds < 0) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(oursSeconds);
        oursTotal += oursSeconds;
        theirsTotal += theirsSeconds;
        ++runs;
    }
    if (runs == 0)
        return;
    state.counters[oursName + "_ms"] = oursTotal / runs * 1000;
    state.counters[theirsName + "_ms"] = theirsTotal / runs * 1000;
    state.counters["ratio"] = oursTotal / theirsTotal;
}

// The same folder through file:// in a plain view, on a fresh off-the-record
// profile without a cache, as the screen's own.
double loadThroughFile(const QString &folder, bool check = false)
{
    auto profile = std::make_unique<QWebEngineProfile>();
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    auto view = std::make_unique<QWebEngineView>();
    auto *page = new QWebEnginePage(profile.get(), view.get());
    view->setPage(page);
    view->resize(1024, 768);
    view->show();
    const double seconds =
        timeLoad(page, [&] { page->load(QUrl::fromLocalFile(folder + QLatin1Char('/') + s(kStartPage))); });
    const bool whole = !check || (seconds >= 0 && loadedWhole(page));
    view.reset();
    profile.reset();
    return whole ? seconds : -1;
}

void BM_HtmlProductLoad(benchmark::State &state)
{
    QTemporaryDir root(QDir::tempPath() + s("/dodizi-bench-launch-XXXXXX"));
    const QString folder = root.path() + s("/") + s(kProductId);
    if (!root.isValid() || !writeProduct(folder)) {
        state.SkipWithError("could not write the product folder");
        return;
    }
    // One load of each first: the engine's processes start and the files
    // come into the page cache outside the measured runs.
    // Both loads are checked to have read every file.
    if (loadThroughScheme(folder, true) < 0 || loadThroughFile(folder, true) < 0) {
        state.SkipWithError("the product page did not load whole");
        return;
    }
    timeInTurns(
        state, "scheme", [&] { return loadThroughScheme(folder); }, "file", [&] { return loadThroughFile(folder); },
        "the product page did not load");
}
BENCHMARK(BM_HtmlProductLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(10));

constexpr qint64 kVideoBytes = qint64(1) << 30;
constexpr int kCopyTimeoutMs = 600000;

// Runs start, then waits for the next stop of the main window's loader.
bool untilLoaderStops(const std::function<void()> &start, int timeoutMs)
{
    const std::function<void()> previous = UiServices::loaderStopObserver();
    const bool stopped = BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            UiServices::setLoaderStopObserver([quit, previous] {
                quit();
                if (previous)
                    previous();
            });
            start();
        },
        timeoutMs);
    UiServices::setLoaderStopObserver(previous);
    return stopped;
}

void BM_MediaCopy(benchmark::State &state)
{
    TestSupport::resetAppState();
    QTemporaryDir root(QDir::tempPath() + s("/dodizi-bench-media-XXXXXX"));
    const QString products = root.path() + s("/content/en");
    const QString video = products + s("/7/7.mp4");
    QDir().mkpath(products + s("/7"));
    {
        // Not sparse: every byte is on disk, as a downloaded video's are.
        QFile file(video);
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator random(7);
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (!root.isValid() || !file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("could not write the video");
            return;
        }
        for (qint64 written = 0; written < kVideoBytes; written += block.size())
            file.write(block);
    }
    DataFolders::shared().setDataDownloadPath(root.path());
    DataFolders::shared().setProductDownloadPath(products);
    ProductLauncher::setMediaCopyHardLinks(false);
    auto bookshelf = BookshelfManager::singletonInstance();
    const QString copy = root.path() + s("/content/.launchedProduct/7.mp4");
    const QString cpTarget = root.path() + s("/cp.mp4");
    const auto launch = [&] {
        QElapsedTimer timer;
        const bool ended = untilLoaderStops(
            [&] {
                timer.start();
                bookshelf->setLaunchedProductType(s("video"));
                ApplicationRoot::productLauncher()->launchAudioVideo(s("7"));
            },
            kCopyTimeoutMs);
        return ended && QFileInfo(copy).size() == kVideoBytes ? timer.nsecsElapsed() / 1e9 : -1.0;
    };
    const auto cp = [&] {
        QFile::remove(cpTarget);
        QElapsedTimer timer;
        timer.start();
        const int code = QProcess::execute(s("cp"), {video, cpTarget});
        const double seconds = timer.nsecsElapsed() / 1e9;
        return code == 0 ? seconds : -1.0;
    };
    // The video into the page cache first, outside the measured runs.
    if (launch() < 0 || cp() < 0) {
        state.SkipWithError("the copy failed");
        return;
    }
    timeInTurns(state, "launch", launch, "cp", cp, "the copy failed");
    ProductLauncher::setMediaCopyHardLinks(true);
    BookshelfManager::releaseSingletonInstance();
}
BENCHMARK(BM_MediaCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(3));

void BM_MainQueueDuringValidate(benchmark::State &state)
{
    DemoServerScope demo;
    QString error;
    if (!TestSupport::startAccountAgainst(demo.server(), true, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    TestSupport::signedInAtDemo(demo.server(), s("pupil"), false);
    SessionState::shared().setIsUserLoggedIn(true);
    BookshelfManager::releaseSingletonInstance();
    auto bookshelf = BookshelfManager::singletonInstance();
    bookshelf->bookShelfProductsData().modify([](auto &records) {
        records.insert(s("118"), ProductRecord{{s("productType"), s("EXT_RESOURCE")},
                                               {s("title"), s("Tool")},
                                               {s("launchToolId"), s("pssx-118")}});
    });
    DemoProviderInfo::setValidateDelayMs(demo.server(), 2000);
    constexpr int kTickMs = 10;
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        QElapsedTimer whole;
        // The credential check (2 s), the read of the credentials, the dialog:
        // the loader goes at the dialog.
        const bool ended = untilLoaderStops(
            [&] {
                clock.start();
                tick.start(kTickMs);
                whole.start();
                ApplicationRoot::productLauncher()->launchPSSExternalResource(s("118"), true);
            },
            30000);
        tick.stop();
        if (!ended || whole.elapsed() < 2000) {
            state.SkipWithError("the launch did not run its check");
            return;
        }
        const double waitedMs = double(longest) / 1e6 - kTickMs;
        state.SetIterationTime(whole.nsecsElapsed() / 1e9);
        worst = std::max(worst, waitedMs);
    }
    BookshelfManager::releaseSingletonInstance();
    state.counters["longest_wait_ms"] = worst;
}
BENCHMARK(BM_MainQueueDuringValidate)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::iterations(3));

} // namespace

int main(int argc, char **argv)
{
    // The web engine needs shared GL contexts set before the application
    // object, and runs without a sandbox or GPU here (offscreen, maybe as root).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // The scheme is known to the engine before it starts.
    ProductScheme::registerScheme();
    return AccountBenchmarkMain::run<QApplication>(argc, argv);
}
