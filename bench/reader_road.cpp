// The whole road of a pupil opening a book, in the real window (an X display:
// run it under Xvfb with scripts/bench-reader-road.sh), against the demo
// tenant server in its own process, through the application started as main()
// starts it.
//
// Set-up (not timed): the pupil signs in through the form, downloads the demo
// book 101 from its tile, and the downloaded book is then made 2,000 pages
// long (about 3 KB a page; the engine reads its table and page 1 only).
//
// BM_ReaderRoad: from the press on the book's tile to page 1 painted in the
// window (the pull of the reader data, the launch, the engine's first page,
// then the first paint of the web view once the engine announced page 1 and
// the 0.3-s fade-in ended),
// and from the reader's Close to the library's grid painted again (its first
// frame showing through the fading reader; reader_gone marks the end of the
// 0.5-s fade-out the screens' transitions ask for). The first
// opening of the process (whose web engine starts then) and its close are
// reported apart (first_*); every later opening starts once the previous
// close's spare page is ready, as a pupil's next click comes seconds after a
// close. *_stall_ms: the longest gap of a 5-ms timer on the main thread during
// each (longest of all runs). Each step's time from the press (or from Close)
// is a counter (step_*) and, for each opening and close, a line on stderr that
// also says how long the main thread ran and waited for a core in its longest
// gap (the rest it was blocked, as on the graphics driver's threads). The graphics
// driver's shader cache is the machine's (see main()): the first run on a
// machine without a graphics card also times the compiling of the shaders.
#include "BenchSmoke.h"
#include "BenchText.h"
#include "GeneratedBook.h"
#include "StallWatch.h"
#include "app/ApplicationStartup.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"
#include "platform/CredentialStore.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"
#include "ui/bookshelf/LibraryGridModel.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/reader/LearningRecordWebPage.h"
#include "ui/reader/ProductScheme.h"
#include "ui/reader/ReaderViewController.h"
#include "ui/shell/PresentationAnimator.h"
#include "ui/signin/LoginViewController.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr char kBook[] = "101";
constexpr int kPages = 2000;
constexpr int kTimeoutMs = 60000;

// ---- The trace: steps by the time they came, from the press or from Close.

// A step and the log line (its start) that marks it; the rest are marked by the benchmark itself.
struct LoggedStep
{
    const char *name;
    const char *line;
};
constexpr LoggedStep kLoggedSteps[] = {
    {"pull_start", "reader data pull started"},
    {"pull_end", "reader data pull ended"},
    {"launch", "reader launch"},
    {"page_made", "reader page made"},
    {"load_started", "reader navigation main frame"},
    {"load_finished", "reader load finished"},
    {"push_start", "reader data push started"},
    {"push_end", "reader data push ended"},
};

class Trace
{
public:
    static Trace &shared()
    {
        static Trace trace;
        return trace;
    }
    void begin()
    {
        m_steps.clear();
        m_clock.start();
    }
    // The first time of each step since begin().
    void mark(const char *step)
    {
        if (m_clock.isValid() && !m_steps.count(step))
            m_steps[step] = m_clock.nsecsElapsed() / 1e6;
    }
    const std::map<std::string, double> &steps() const { return m_steps; }
    static void install() { s_previous = qInstallMessageHandler(&Trace::handle); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        for (const LoggedStep &step : kLoggedSteps)
            if (message.startsWith(QLatin1String(step.line)))
                shared().mark(step.name);
        // DODIZI_ROAD_LOG: every line, with its time since the press or Close.
        if (qEnvironmentVariableIsSet("DODIZI_ROAD_LOG"))
            std::fprintf(stderr, "%9.1f %s: %s\n",
                         shared().m_clock.isValid() ? shared().m_clock.nsecsElapsed() / 1e6 : 0.0, context.category,
                         qPrintable(message.left(200)));
        else if (type != QtDebugMsg && type != QtInfoMsg && s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    QElapsedTimer m_clock;
    std::map<std::string, double> m_steps;
};

// ---- Waiting on the real event loop.

// Runs start(quit), then the event loop until quit() or the time-out; true when quit() came.
bool runUntil(const std::function<void(const std::function<void()> &)> &start, int timeoutMs = kTimeoutMs)
{
    QEventLoop loop;
    bool quitted = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    start([&] {
        if (!quitted) {
            quitted = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    });
    if (!quitted)
        loop.exec();
    return quitted;
}

// Quits when a paint event reaches `widget` while `ready()` holds.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *widget, std::function<bool()> ready, std::function<void()> painted)
        : m_widget(widget), m_ready(std::move(ready)), m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    ~PaintWatch() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && m_ready() && m_painted) {
            // After the paint itself.
            QTimer::singleShot(0, this, std::exchange(m_painted, nullptr));
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    std::function<bool()> m_ready;
    std::function<void()> m_painted;
};

// ---- The application's parts the road goes through.

// The update offer of the demo's reader engine is declined (the engine in
// place is current enough); any other alert is kept and ends the run.
class RoadAlerts : public AlertPlatform
{
public:
    void beginAlertSheet(const AlertRequest &request) override
    {
        if (!request.alternateButton.isEmpty() && request.handler && !m_declinedOffer) {
            m_declinedOffer = true;
            request.handler(1001);
            return;
        }
        unexpected << request.message;
        if (request.handler)
            request.handler(1000);
    }
    QStringList unexpected;

private:
    bool m_declinedOffer = false;
};

LibraryViewController *library()
{
    return qobject_cast<LibraryViewController *>(PresentationStack::shared().top());
}

ReaderViewController *reader()
{
    for (QObject *screen : PresentationStack::shared().screens())
        if (auto *found = qobject_cast<ReaderViewController *>(screen))
            return found;
    return nullptr;
}

// A mouse press and release on a part of the book's tile, where the delegate lays it out.
bool pressTile(LibraryViewController *screen, LibraryTileDelegate::Part part)
{
    const int row = screen->gridModel()->rowOfProduct(s(kBook));
    if (row < 0)
        return false;
    LibraryGridView *grid = screen->libraryCollectionView();
    const QModelIndex index = grid->model()->index(row, 0);
    const LibraryTiles::TileState state = screen->gridModel()->tileState(row);
    const TileLayout layout = TileLayout::compute(state.title, TileLayout::titlesHidden());
    const QRect area = part == LibraryTileDelegate::Part::MainButton ? layout.mainButton : layout.cover;
    if (LibraryTileDelegate::hitTest(state, area.center()) != part)
        return false;
    const QPoint at = grid->visualRect(index).topLeft() + area.center();
    const QPoint global = grid->viewport()->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &up);
    return true;
}

void key(QWidget *widget, int code, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        key(widget, 0, QString(c));
}

// The downloaded book made 2,000 pages long.
bool lengthenBook()
{
    return GeneratedBook::write(DataFolders::shared().productDownloadPath() + QLatin1Char('/') + s(kBook),
                                "Demo product 101", kPages);
}

bool bookReady()
{
    const QVariantMap record = BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(s(kBook));
    return record.value(s("isProductDownloaded")).toString() == s("true") &&
           record.value(s("isProductExtracted")).toString() == s("true") &&
           QFileInfo(DataFolders::shared().readerThemesDownloadPath() + s("/t1/ostrel-0.3.9.css")).isFile();
}

// The queues' work in flight run out (a late theme check or reload meets no press of the road).
void settle()
{
    for (int round = 0; round < 3; ++round) {
        for (SerialQueue *queue : {&Queues::shared().databaseQueue(), &Queues::shared().operationsQueue(),
                                   &Queues::shared().readerDatabaseQueue()})
            runUntil([queue](const std::function<void()> &quit) { queue->async([quit] { MainQueue::async(quit); }); });
    }
}

// ---- The road.

struct Leg
{
    double ms = -1;
    double stallMs = 0;
    double stallAtMs = 0;
    double stallRanMs = 0;
    double stallQueuedMs = 0;
    std::map<std::string, double> steps;
};

// The press on the tile until page 1 painted.
Leg open()
{
    Leg leg;
    LibraryViewController *shelf = library();
    if (!shelf)
        return leg;
    StallWatch stall;
    QPointer<ReaderViewController> shown;
    std::unique_ptr<PaintWatch> paint;
    std::unique_ptr<QObject> watch;
    Trace &trace = Trace::shared();
    const bool painted = runUntil([&](const std::function<void()> &quit) {
        // The reader screen shows, its engine announces page 1, then its view paints.
        struct ShowWatch : QObject
        {
            std::function<void(ReaderViewController *)> onShow;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Show && onShow)
                    if (auto *screen = qobject_cast<ReaderViewController *>(watched))
                        std::exchange(onShow, nullptr)(screen);
                return false;
            }
        };
        auto *show = new ShowWatch;
        watch.reset(show);
        show->onShow = [&, quit, show](ReaderViewController *screen) {
            shown = screen;
            trace.mark("screen_shown");
            // The fade-in: the library's picture fading out over the screen; page 1 is painted once it is gone.
            QWidget *surface = screen->webView()->focusProxy() ? screen->webView()->focusProxy() : screen->webView();
            auto fading = std::make_shared<bool>(false);
            if (auto *fade = shelf->findChild<QAbstractAnimation *>(
                    QLatin1String(PresentationAnimator::PresentationAnimationName));
                fade && fade->state() == QAbstractAnimation::Running) {
                *fading = true;
                QObject::connect(fade, &QAbstractAnimation::finished, show, [&, fading, surface] {
                    *fading = false;
                    trace.mark("fade_in_done");
                    // Page 1 came during the fade: the frame without the picture is the one that counts.
                    if (trace.steps().count("first_page"))
                        surface->update();
                });
            }
            auto *page = qobject_cast<ReaderWebPage *>(screen->webView()->page());
            if (qEnvironmentVariableIsSet("DODIZI_ROAD_LOG"))
                std::fprintf(stderr, "renderer at show: %lld\n", static_cast<long long>(page->renderProcessPid()));
            QObject::connect(page, &QWebEnginePage::renderProcessPidChanged, show, [](qint64 pid) {
                if (qEnvironmentVariableIsSet("DODIZI_ROAD_LOG"))
                    std::fprintf(stderr, "renderer now: %lld\n", static_cast<long long>(pid));
            });
            QObject::connect(page, &ReaderWebPage::firstPageShown, show, [&, quit, surface, fading] {
                trace.mark("first_page");
                paint = std::make_unique<PaintWatch>(
                    surface, [fading] { return !*fading; },
                    [&, quit] {
                        trace.mark("painted");
                        quit();
                    });
                surface->update();
            });
        };
        qApp->installEventFilter(show);
        trace.begin();
        trace.mark("press");
        if (!pressTile(shelf, LibraryTileDelegate::Part::Body))
            quit();
    });
    paint.reset();
    watch.reset();
    leg.stallMs = stall.longest();
    leg.stallAtMs = stall.longestAt();
    leg.stallRanMs = stall.longestRanMs();
    leg.stallQueuedMs = stall.longestQueuedMs();
    leg.steps = trace.steps();
    if (painted && shown && leg.steps.count("painted"))
        leg.ms = leg.steps.at("painted");
    return leg;
}

// Close until the library's grid painted with the reader gone.
Leg close(ReaderViewController *screen)
{
    Leg leg;
    LibraryViewController *shelf = nullptr;
    for (QObject *below : PresentationStack::shared().screens())
        if (auto *found = qobject_cast<LibraryViewController *>(below))
            shelf = found;
    if (!shelf)
        return leg;
    StallWatch stall;
    Trace &trace = Trace::shared();
    QPointer<ReaderViewController> closing(screen);
    QObject::connect(screen, &QObject::destroyed, [] { Trace::shared().mark("reader_gone"); });
    std::unique_ptr<PaintWatch> paint;
    const bool painted = runUntil([&](const std::function<void()> &quit) {
        paint = std::make_unique<PaintWatch>(
            shelf->libraryCollectionView()->viewport(), [&] { return PresentationStack::shared().top() == shelf; },
            [&, quit] {
                trace.mark("library_painted");
                quit();
            });
        trace.begin();
        trace.mark("close");
        screen->close();
    });
    paint.reset();
    leg.stallMs = stall.longest();
    leg.stallAtMs = stall.longestAt();
    leg.stallRanMs = stall.longestRanMs();
    leg.stallQueuedMs = stall.longestQueuedMs();
    leg.steps = trace.steps();
    if (painted && leg.steps.count("library_painted"))
        leg.ms = leg.steps.at("library_painted");
    return leg;
}

void printLeg(const char *what, int number, const Leg &leg)
{
    std::vector<std::pair<double, std::string>> ordered;
    for (const auto &[name, ms] : leg.steps)
        ordered.emplace_back(ms, name);
    std::sort(ordered.begin(), ordered.end());
    std::fprintf(stderr, "%s %d:", what, number);
    for (const auto &[ms, name] : ordered)
        std::fprintf(stderr, " %s=%.0f", name.c_str(), ms);
    std::fprintf(stderr, " | stall=%.0f from %.0f (main thread ran %.0f, waited for a core %.0f)\n", leg.stallMs,
                 leg.stallAtMs, leg.stallRanMs, leg.stallQueuedMs);
}

// Page 1 is on screen (read from the page after the timing); the page's own times go into the leg:
// from its document's start and from its engine script's start to page 1.
bool showsPageOne(ReaderViewController *screen, Leg &leg)
{
    QVariantList answer;
    runUntil([&](const std::function<void()> &quit) {
        screen->webView()->page()->runJavaScript(
            s("[document.body.dataset.state === 'ready' && document.body.dataset.page === '1',"
              " Number(document.body.dataset.firstPageMs), Number(document.body.dataset.engineMs)]"),
            [&answer, quit](const QVariant &value) {
                answer = value.toList();
                quit();
            });
    });
    leg.steps["in_page_document_to_page1"] = answer.value(1).toDouble();
    leg.steps["in_page_script_to_page1"] = answer.value(2).toDouble();
    return answer.value(0).toBool();
}

// One opening and its close, checked; false with the reason.
bool openAndClose(Leg &opened, Leg &closed, std::string *error)
{
    opened = open();
    ReaderViewController *screen = reader();
    if (opened.ms < 0 || !screen) {
        *error = "page 1 was not painted";
        return false;
    }
    if (!showsPageOne(screen, opened)) {
        *error = "the reader does not show page 1";
        return false;
    }
    closed = close(screen);
    if (closed.ms < 0) {
        *error = "the library was not painted after Close";
        return false;
    }
    // The next press comes once the close's work is done, the spare page is ready and the
    // launch guard (two seconds from the launch) is free, as for a pupil's next click.
    const bool ready = runUntil([](const std::function<void()> &quit) {
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, quit] {
            if (!reader() && ReaderViewController::nextOpeningReady() &&
                !LaunchContext::shared().isProductLaunchInProgress()) {
                poll->deleteLater();
                quit();
            }
        });
        poll->start(20);
    });
    if (!ready) {
        *error = "the reader did not go, or no spare page was made";
        return false;
    }
    // The end of the fade-out (the reader gone) and the spare page, marked meanwhile.
    closed.steps = Trace::shared().steps();
    settle();
    return true;
}

struct Road
{
    QString home;
    QString host;
    QString keyring;
    // The application quit for the resumed start: no opening of this process follows.
    bool quit = false;
    std::unique_ptr<QTemporaryDir> demoData;
    std::unique_ptr<QProcess> server;
    std::unique_ptr<ApplicationStartup::Session> session;
    RoadAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    QString error;
};

Road &road()
{
    static Road shared;
    return shared;
}

// The demo server in its own process on a free port; its address, empty when it did not start.
QString startServer(Road &r)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return {};
    const quint16 port = probe.serverPort();
    probe.close();
    r.demoData = std::make_unique<QTemporaryDir>();
    r.server = std::make_unique<QProcess>();
    r.server->setProcessChannelMode(QProcess::MergedChannels);
    r.server->start(s(DODIZI_DEMO_SERVER),
                    {s("--port"), QString::number(port), s("--data"), r.demoData->path(), s("--products"), s("3")});
    const bool listening = runUntil([&](const std::function<void()> &quit) {
        QObject::connect(r.server.get(), &QProcess::readyRead, [&r, quit] {
            if (r.server->readAll().contains("listening"))
                quit();
        });
        QObject::connect(r.server.get(), &QProcess::finished, [quit] { quit(); });
    });
    // The wait's handlers go with it.
    r.server->disconnect();
    if (!listening || r.server->state() != QProcess::Running)
        return {};
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// The application started, the pupil signed in through the form and the book downloaded and lengthened.
bool prepareRoad(Road &r)
{
    const QString host = startServer(r);
    if (host.isEmpty()) {
        r.error = s("the demo server did not start");
        return false;
    }
    r.host = host;
    TestSupport::installPathConfig(host);
    r.session = std::make_unique<ApplicationStartup::Session>();
    r.previousAlerts = UiServices::alerts();
    UiServices::setAlerts(&r.alerts);
    if (!r.session->launch(&r.error))
        return false;
    LoginViewController *login = nullptr;
    if (!TestSupport::runMainUntil(
            [&] {
                login = qobject_cast<LoginViewController *>(PresentationStack::shared().top());
                return login && login->isVisible() && login->isEnabled() && login->textfieldUsername()->isEnabled() &&
                       login->textfieldPassword()->isEnabled();
            },
            kTimeoutMs)) {
        r.error = s("no sign-in form");
        return false;
    }
    // Typed as keys, then Return in the password field.
    type(login->textfieldUsername(), s("pupil"));
    type(login->textfieldPassword(), s("demo123"));
    key(login->textfieldPassword(), Qt::Key_Return);
    if (!TestSupport::runMainUntil(
            [] {
                return library() && !SessionState::shared().isSynchingInProgress() &&
                       library()->gridModel()->rowOfProduct(s(kBook)) >= 0;
            },
            kTimeoutMs)) {
        r.error = s("the library did not show the book");
        return false;
    }
    settle();
    if (!pressTile(library(), LibraryTileDelegate::Part::MainButton) ||
        !TestSupport::runMainUntil(bookReady, kTimeoutMs)) {
        r.error = s("the book was not downloaded");
        return false;
    }
    settle();
    if (!lengthenBook()) {
        r.error = s("the book could not be lengthened");
        return false;
    }
    return true;
}

void BM_ReaderRoad(benchmark::State &state)
{
    Road &r = road();
    if (r.quit || (!r.session && !prepareRoad(r))) {
        state.SkipWithError(r.quit ? "the application has quit" : r.error.toStdString().c_str());
        return;
    }
    std::string error;
    Leg firstOpen, firstClose;
    if (!openAndClose(firstOpen, firstClose, &error)) {
        state.SkipWithError(("first opening: " + error).c_str());
        return;
    }
    printLeg("first opening", 1, firstOpen);
    printLeg("first close", 1, firstClose);
    std::map<std::string, double> openSteps, closeSteps;
    double openTotal = 0, closeTotal = 0, openStall = 0, closeStall = 0;
    int runs = 0;
    for (auto _ : state) {
        Leg opened, closed;
        if (!openAndClose(opened, closed, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        ++runs;
        printLeg("opening", runs + 1, opened);
        printLeg("close", runs + 1, closed);
        state.SetIterationTime(opened.ms / 1000);
        openTotal += opened.ms;
        closeTotal += closed.ms;
        openStall = std::max(openStall, opened.stallMs);
        closeStall = std::max(closeStall, closed.stallMs);
        for (const auto &[name, ms] : opened.steps)
            openSteps[name] += ms;
        for (const auto &[name, ms] : closed.steps)
            closeSteps[name] += ms;
    }
    if (!r.alerts.unexpected.isEmpty())
        state.SkipWithError(("an alert came: " + r.alerts.unexpected.first().toStdString()).c_str());
    state.counters["first_open_ms"] = firstOpen.ms;
    state.counters["first_open_stall_ms"] = firstOpen.stallMs;
    state.counters["first_close_ms"] = firstClose.ms;
    state.counters["first_close_stall_ms"] = firstClose.stallMs;
    if (runs > 0) {
        state.counters["open_ms"] = openTotal / runs;
        state.counters["close_ms"] = closeTotal / runs;
        state.counters["open_stall_ms"] = openStall;
        state.counters["close_stall_ms"] = closeStall;
        for (const auto &[name, ms] : openSteps)
            state.counters["step_" + name] = ms / runs;
        // The close's steps apart: the spare page's load after a close is no step of an opening.
        for (const auto &[name, ms] : closeSteps)
            state.counters["closing_step_" + name] = ms / runs;
    }
    state.SetLabel("real window; later openings start with the previous close's spare page ready");
}
BENCHMARK(BM_ReaderRoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(8));

// ---- The first opening after a resumed start.

// The application started again on the signed-in pupil's data (this program, in a process of its own: the web
// engine starts once a process): the automatic sign-in shows the library; a moment later (once the reader's page
// is ready ahead, at most 3 s, as a pupil's first click comes) the book's tile is pressed. Prints the opening as
// "resumed-first-open <ms> <stall ms>" on its output; 0 when it went to its end.
int runResumedOpening(const QString &host)
{
    TestSupport::installPathConfig(host);
    RoadAlerts alerts;
    AlertPlatform *previousAlerts = UiServices::alerts();
    UiServices::setAlerts(&alerts);
    auto session = std::make_unique<ApplicationStartup::Session>();
    QString error;
    int result = 1;
    if (!session->launch(&error)) {
        std::fprintf(stderr, "resumed start: %s\n", qPrintable(error));
    } else if (!TestSupport::runMainUntil(
                   [] {
                       return library() && library()->gridModel()->rowOfProduct(s(kBook)) >= 0 && bookReady() &&
                              !SessionState::shared().isSynchingInProgress();
                   },
                   kTimeoutMs)) {
        std::fprintf(stderr, "resumed start: the library did not show the book\n");
    } else {
        TestSupport::runMainUntil([] { return ReaderViewController::nextOpeningReady(); }, 3000);
        settle();
        Leg opened = open();
        ReaderViewController *screen = reader();
        if (opened.ms >= 0 && screen && showsPageOne(screen, opened)) {
            printLeg("resumed first opening", 1, opened);
            std::printf("resumed-first-open %.1f %.1f\n", opened.ms, opened.stallMs);
            std::fflush(stdout);
            result = close(screen).ms >= 0 ? 0 : 1;
        } else {
            std::fprintf(stderr, "resumed start: page 1 was not painted\n");
        }
    }
    PresentationStack::shared().clear();
    UiServices::setAlerts(previousAlerts);
    session.reset();
    return result;
}

void BM_ReaderRoadResumedStart(benchmark::State &state)
{
    Road &r = road();
    if (r.quit || (!r.session && !prepareRoad(r))) {
        state.SkipWithError(r.quit ? "the application has quit" : r.error.toStdString().c_str());
        return;
    }
    // The pupil read before quitting (the engine is in place, as on a pupil's computer), then quits; the data
    // folder and the saved sign-in stay for the next start.
    Leg opened, closed;
    std::string error;
    if (!openAndClose(opened, closed, &error)) {
        state.SkipWithError(("the opening before the quit: " + error).c_str());
        return;
    }
    PresentationStack::shared().clear();
    UiServices::setAlerts(r.previousAlerts);
    r.session.reset();
    r.quit = true;
    std::vector<double> openings, stalls;
    for (auto _ : state) {
        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(s("DODIZI_ROAD_RESUMED_HOME"), r.home);
        environment.insert(s("DODIZI_ROAD_RESUMED_HOST"), r.host);
        environment.insert(s("DODIZI_ROAD_RESUMED_KEYRING"), r.keyring);
        start.setProcessEnvironment(environment);
        start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start.start(QCoreApplication::applicationFilePath(), {});
        if (!start.waitForFinished(2 * kTimeoutMs) || start.exitCode() != 0) {
            state.SkipWithError("the resumed start did not open the book");
            return;
        }
        const QList<QByteArray> words = start.readAllStandardOutput().trimmed().split(' ');
        if (words.size() != 3 || words[0] != "resumed-first-open") {
            state.SkipWithError("the resumed start gave no figures");
            return;
        }
        openings.push_back(words[1].toDouble());
        stalls.push_back(words[2].toDouble());
        state.SetIterationTime(openings.back() / 1000);
    }
    if (openings.empty())
        return;
    double sum = 0;
    for (const double ms : openings)
        sum += ms;
    state.counters["resumed_first_open_ms"] = sum / double(openings.size());
    state.counters["resumed_first_open_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.SetLabel("real window; each start a process of its own, resumed from the saved sign-in");
}
BENCHMARK(BM_ReaderRoadResumedStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(BenchSmoke::iterations(3));

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_reader_road measures the real window: run it with QT_QPA_PLATFORM=xcb on an X "
                             "display (scripts/bench-reader-road.sh starts Xvfb)\n");
        return 2;
    }
    // The graphics driver's compiled shaders stay in the machine's cache, not the private home: a pupil's
    // computer compiled the window's shaders at its first use. Without a graphics card (Mesa's llvmpipe, as
    // under Xvfb) a run on an empty cache compiles them in its first two openings, 30-60 ms of the main thread.
    if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DIR")) {
        const QString cache = qEnvironmentVariableIsEmpty("XDG_CACHE_HOME") ? QDir::homePath() + s("/.cache")
                                                                            : qEnvironmentVariable("XDG_CACHE_HOME");
        qputenv("MESA_SHADER_CACHE_DIR", QString(cache + s("/mesa_shader_cache")).toUtf8());
    }
    std::fprintf(stderr, "graphics driver's shader cache: %s (%s)\n", qgetenv("MESA_SHADER_CACHE_DIR").constData(),
                 QDir(qEnvironmentVariable("MESA_SHADER_CACHE_DIR")).isEmpty() ? "empty: this run compiles them"
                                                                               : "filled by an earlier run");
    // A resumed start (BM_ReaderRoadResumedStart's own process) runs in the home of the road it resumes.
    const QString resumedHome = qEnvironmentVariable("DODIZI_ROAD_RESUMED_HOME");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/dodizi-road-XXXXXX"));
    road().home = resumedHome.isEmpty() ? home.path() : resumedHome;
    TestSupport::usePrivateHome(road().home);
    // The start-up of main().
    ApplicationStartup::prepareApplicationObject();
    ProductScheme::registerScheme();
    LearningRecordWebPage::registerScheme();
    QApplication app(argc, argv);
    road().keyring = resumedHome.isEmpty() ? QStringLiteral("dodizi-road-%1").arg(QCoreApplication::applicationPid())
                                           : qEnvironmentVariable("DODIZI_ROAD_RESUMED_KEYRING");
    CredentialStore::setServiceName(road().keyring);
    // The trace reads the application's own log lines; none is printed unless DODIZI_ROAD_LOG is set.
    QLoggingCategory::setFilterRules(s("*.debug=false\ndodizi.*.info=true\nqt.*=false"));
    Trace::install();
    if (!resumedHome.isEmpty()) {
        const int result = runResumedOpening(qEnvironmentVariable("DODIZI_ROAD_RESUMED_HOST"));
        (void)CredentialStore::shutdown(std::chrono::seconds(5));
        return result;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Road &r = road();
    if (r.session) {
        PresentationStack::shared().clear();
        UiServices::setAlerts(r.previousAlerts);
        r.session.reset();
    }
    if (r.server) {
        r.server->terminate();
        r.server->waitForFinished(5000);
        r.server.reset();
    }
    r.demoData.reset();
    (void)CredentialStore::shutdown(std::chrono::seconds(5));
    return 0;
}
