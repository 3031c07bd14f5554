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
// each (longest of all runs). Each repetition (--benchmark_repetitions) is a process of its own with a demo
// server and a home of its own, so that every repetition has its own first opening after a sign-in, and its
// figures can be taken as medians. Each step's time from the press (or from Close)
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
#include <QCoreApplication>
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
#include <optional>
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

bool enginePageInPlace()
{
    return QFileInfo(DataFolders::shared().dataDownloadPath() + s("/ostrel/web/build/index.html")).isFile();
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

// ---- The demo server, in a process of its own for each repetition.

struct DemoServer
{
    std::unique_ptr<QTemporaryDir> data;
    std::unique_ptr<QProcess> process;
    QString host;

    ~DemoServer()
    {
        if (process) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
};

// The demo server on a free port; false when it did not start.
bool startServer(DemoServer &server)
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return false;
    const quint16 port = probe.serverPort();
    probe.close();
    server.data = std::make_unique<QTemporaryDir>();
    server.process = std::make_unique<QProcess>();
    server.process->setProcessChannelMode(QProcess::MergedChannels);
    server.process->start(s(DODIZI_DEMO_SERVER), {s("--port"), QString::number(port), s("--data"), server.data->path(),
                                                  s("--products"), s("3")});
    QProcess *process = server.process.get();
    const bool listening = runUntil([process](const std::function<void()> &quit) {
        QObject::connect(process, &QProcess::readyRead, [process, quit] {
            if (process->readAll().contains("listening"))
                quit();
        });
        QObject::connect(process, &QProcess::finished, [quit] { quit(); });
    });
    // The wait's handlers go with it.
    process->disconnect();
    if (!listening || process->state() != QProcess::Running)
        return false;
    server.host = QStringLiteral("127.0.0.1:%1").arg(port);
    return true;
}

// ---- The application's processes: each repetition starts the application afresh, as a pupil's day does (the
// web engine starts once a process, so only a new process has a first opening).

// What a road process is given: its home (the data folder and the saved sign-in stay there between the
// processes of one repetition), the demo server's address and the keyring service of its secrets.
constexpr char kRoleVariable[] = "DODIZI_ROAD_ROLE";
constexpr char kHomeVariable[] = "DODIZI_ROAD_HOME";
constexpr char kHostVariable[] = "DODIZI_ROAD_HOST";
constexpr char kKeyringVariable[] = "DODIZI_ROAD_KEYRING";
constexpr char kOpeningsVariable[] = "DODIZI_ROAD_OPENINGS";

// The roles: the sign-in and the openings of BM_ReaderRoad; the sign-in, one opening and the quit before a
// resumed start; the resumed start and its first opening.
constexpr char kRoleRoad[] = "road";
constexpr char kRolePrepare[] = "prepare";
constexpr char kRoleResumed[] = "resumed";

// A leg on one line of the road process's output: "leg <kind> <ms> <stall ms> <step>=<ms> ...".
void reportLeg(const char *kind, const Leg &leg)
{
    std::printf("leg %s %.3f %.3f", kind, leg.ms, leg.stallMs);
    for (const auto &[name, ms] : leg.steps)
        std::printf(" %s=%.3f", name.c_str(), ms);
    std::printf("\n");
    std::fflush(stdout);
}

struct ReportedLeg
{
    QByteArray kind;
    Leg leg;
};

std::vector<ReportedLeg> readLegs(const QByteArray &output)
{
    std::vector<ReportedLeg> legs;
    for (const QByteArray &line : output.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() < 4 || words[0] != "leg")
            continue;
        ReportedLeg reported{words[1], {}};
        reported.leg.ms = words[2].toDouble();
        reported.leg.stallMs = words[3].toDouble();
        for (qsizetype i = 4; i < words.size(); ++i) {
            const QList<QByteArray> pair = words[i].split('=');
            if (pair.size() == 2)
                reported.leg.steps[pair[0].toStdString()] = pair[1].toDouble();
        }
        legs.push_back(std::move(reported));
    }
    return legs;
}

// One repetition's processes: its home, server and keyring service.
struct Repetition
{
    QTemporaryDir home{QDir::tempPath() + QStringLiteral("/dodizi-road-XXXXXX")};
    DemoServer server;
    QString keyring;
    QString error;

    bool start()
    {
        static int count = 0;
        keyring = QStringLiteral("dodizi-road-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
        if (!home.isValid()) {
            error = s("no home folder");
            return false;
        }
        if (!startServer(server)) {
            error = s("the demo server did not start");
            return false;
        }
        return true;
    }

    // Runs this program in a role; its legs, or none with the error set.
    std::optional<std::vector<ReportedLeg>> run(const char *role, int openings = 0)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(s(kRoleVariable), s(role));
        environment.insert(s(kHomeVariable), home.path());
        environment.insert(s(kHostVariable), server.host);
        environment.insert(s(kKeyringVariable), keyring);
        environment.insert(s(kOpeningsVariable), QString::number(openings));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {});
        const int timeoutMs = (openings + 3) * 2 * kTimeoutMs;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            error = QStringLiteral("the %1 process did not end").arg(s(role));
            return std::nullopt;
        }
        const QByteArray output = process.readAllStandardOutput();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            const QByteArray reason = output.mid(output.lastIndexOf("error ")).trimmed();
            error = QStringLiteral("the %1 process failed%2")
                        .arg(s(role), reason.startsWith("error ") ? s(": ") + QString::fromUtf8(reason.mid(6)) : s(""));
            return std::nullopt;
        }
        return readLegs(output);
    }
};

// ---- Inside a road process.

struct Road
{
    std::unique_ptr<ApplicationStartup::Session> session;
    RoadAlerts alerts;
    AlertPlatform *previousAlerts = nullptr;
    QString error;

    // The application started as main() starts it, against the demo server; false with the error set.
    bool launch()
    {
        TestSupport::installPathConfig(qEnvironmentVariable(kHostVariable));
        previousAlerts = UiServices::alerts();
        UiServices::setAlerts(&alerts);
        session = std::make_unique<ApplicationStartup::Session>();
        return session->launch(&error);
    }

    ~Road()
    {
        PresentationStack::shared().clear();
        if (session)
            UiServices::setAlerts(previousAlerts);
        session.reset();
    }
};

// The application started, the pupil signed in through the form and the book downloaded and lengthened.
bool prepareRoad(Road &r)
{
    if (!r.launch())
        return false;
    LoginViewController *login = nullptr;
    // The pupil takes longer to type than the first start takes to put the reader's engine in place.
    if (!TestSupport::runMainUntil(
            [&] {
                login = qobject_cast<LoginViewController *>(PresentationStack::shared().top());
                return login && login->isVisible() && login->isEnabled() && login->textfieldUsername()->isEnabled() &&
                       login->textfieldPassword()->isEnabled() && enginePageInPlace();
            },
            kTimeoutMs)) {
        r.error = s("no sign-in form, or no reader engine in place");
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

// The road process of BM_ReaderRoad: the sign-in, the first opening and close, then `openings` more; or, for
// a resumed start, the sign-in and one opening and close before the quit. Its legs on its output.
int runRoad(bool prepareOnly, int openings)
{
    Road r;
    std::string error;
    auto failed = [](const std::string &reason) {
        std::printf("error %s\n", reason.c_str());
        std::fflush(stdout);
        return 1;
    };
    if (!prepareRoad(r))
        return failed(r.error.toStdString());
    // The pupil's first click comes a moment after the download, once the reader's page is readied ahead (as
    // after a resumed start; at most 10 s).
    TestSupport::runMainUntil([] { return ReaderViewController::nextOpeningReady(); }, 10000);
    settle();
    Leg opened, closed;
    if (!openAndClose(opened, closed, &error))
        return failed((prepareOnly ? "the opening before the quit: " : "first opening: ") + error);
    if (!prepareOnly) {
        printLeg("first opening", 1, opened);
        printLeg("first close", 1, closed);
        reportLeg("first-open", opened);
        reportLeg("first-close", closed);
        for (int run = 1; run <= openings; ++run) {
            if (!openAndClose(opened, closed, &error))
                return failed(error);
            printLeg("opening", run + 1, opened);
            printLeg("close", run + 1, closed);
            reportLeg("open", opened);
            reportLeg("close", closed);
        }
    }
    if (!r.alerts.unexpected.isEmpty())
        return failed("an alert came: " + r.alerts.unexpected.first().toStdString());
    return 0;
}

// The resumed start: the application started again on the signed-in pupil's data: the automatic sign-in shows
// the library; a moment later (once the reader's page is ready ahead, at most 3 s, as a pupil's first click
// comes) the book's tile is pressed.
int runResumedOpening()
{
    Road r;
    if (!r.launch()) {
        std::fprintf(stderr, "resumed start: %s\n", qPrintable(r.error));
        return 1;
    }
    if (!TestSupport::runMainUntil(
            [] {
                return library() && library()->gridModel()->rowOfProduct(s(kBook)) >= 0 && bookReady() &&
                       !SessionState::shared().isSynchingInProgress();
            },
            kTimeoutMs)) {
        std::fprintf(stderr, "resumed start: the library did not show the book\n");
        return 1;
    }
    TestSupport::runMainUntil([] { return ReaderViewController::nextOpeningReady(); }, 3000);
    settle();
    Leg opened = open();
    ReaderViewController *screen = reader();
    if (opened.ms < 0 || !screen || !showsPageOne(screen, opened)) {
        std::fprintf(stderr, "resumed start: page 1 was not painted\n");
        return 1;
    }
    printLeg("resumed first opening", 1, opened);
    reportLeg("resumed-first-open", opened);
    return close(screen).ms >= 0 ? 0 : 1;
}

// ---- The benchmarks, in the runner process.

void BM_ReaderRoad(benchmark::State &state)
{
    Repetition repetition;
    const auto legs = repetition.start() ? repetition.run(kRoleRoad, int(state.max_iterations)) : std::nullopt;
    if (!legs) {
        state.SkipWithError(repetition.error.toStdString().c_str());
        return;
    }
    Leg firstOpen, firstClose;
    std::vector<Leg> openings, closes;
    for (const ReportedLeg &reported : *legs) {
        if (reported.kind == "first-open")
            firstOpen = reported.leg;
        else if (reported.kind == "first-close")
            firstClose = reported.leg;
        else if (reported.kind == "open")
            openings.push_back(reported.leg);
        else if (reported.kind == "close")
            closes.push_back(reported.leg);
    }
    if (openings.size() != std::size_t(state.max_iterations) || closes.size() != openings.size()) {
        state.SkipWithError("the road process gave too few openings");
        return;
    }
    std::map<std::string, double> openSteps, closeSteps;
    double openTotal = 0, closeTotal = 0, openStall = 0, closeStall = 0;
    std::size_t runs = 0;
    for (auto _ : state) {
        const Leg &opened = openings[runs];
        const Leg &closed = closes[runs];
        ++runs;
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
    state.counters["first_open_ms"] = firstOpen.ms;
    state.counters["first_open_stall_ms"] = firstOpen.stallMs;
    state.counters["first_close_ms"] = firstClose.ms;
    state.counters["first_close_stall_ms"] = firstClose.stallMs;
    for (const char *step : {"first_page", "in_page_script_to_page1"})
        if (firstOpen.steps.count(step))
            state.counters[std::string("first_step_") + step] = firstOpen.steps.at(step);
    if (runs > 0) {
        const double count = double(runs);
        state.counters["open_ms"] = openTotal / count;
        state.counters["close_ms"] = closeTotal / count;
        state.counters["open_stall_ms"] = openStall;
        state.counters["close_stall_ms"] = closeStall;
        for (const auto &[name, ms] : openSteps)
            state.counters["step_" + name] = ms / count;
        // The close's steps apart: the spare page's load after a close is no step of an opening.
        for (const auto &[name, ms] : closeSteps)
            state.counters["closing_step_" + name] = ms / count;
    }
    state.SetLabel("real window, a process of its own; the first opening follows the sign-in, later ones start "
                   "with the previous close's spare page ready");
}
BENCHMARK(BM_ReaderRoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(8));

// The first opening after a resumed start: the pupil signed in, read (the engine is in place, as on a pupil's
// computer) and quit; each iteration starts the application again on those data, a process of its own.
void BM_ReaderRoadResumedStart(benchmark::State &state)
{
    Repetition repetition;
    if (!repetition.start() || !repetition.run(kRolePrepare)) {
        state.SkipWithError(repetition.error.toStdString().c_str());
        return;
    }
    std::vector<double> openings, stalls;
    for (auto _ : state) {
        const auto legs = repetition.run(kRoleResumed);
        if (!legs || legs->size() != 1 || legs->front().kind != "resumed-first-open") {
            state.SkipWithError(legs ? "the resumed start gave no figures" : repetition.error.toStdString().c_str());
            return;
        }
        openings.push_back(legs->front().leg.ms);
        stalls.push_back(legs->front().leg.stallMs);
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
    const QByteArray role = qgetenv(kRoleVariable);
    if (role.isEmpty()) {
        // The runner: each repetition's processes, their figures.
        QCoreApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    // The graphics driver's compiled shaders stay in the machine's cache, not the private home: a pupil's
    // computer compiled the window's shaders at its first use. Without a graphics card (Mesa's llvmpipe, as
    // under Xvfb) a run on an empty cache compiles them in its first two openings, 30-60 ms of the main thread.
    if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DIR")) {
        const QString cache = qEnvironmentVariableIsEmpty("XDG_CACHE_HOME") ? QDir::homePath() + s("/.cache")
                                                                            : qEnvironmentVariable("XDG_CACHE_HOME");
        qputenv("MESA_SHADER_CACHE_DIR", QString(cache + s("/mesa_shader_cache")).toUtf8());
    }
    if (role != kRoleResumed)
        std::fprintf(stderr, "graphics driver's shader cache: %s (%s)\n", qgetenv("MESA_SHADER_CACHE_DIR").constData(),
                     QDir(qEnvironmentVariable("MESA_SHADER_CACHE_DIR")).isEmpty() ? "empty: this run compiles them"
                                                                                   : "filled by an earlier run");
    TestSupport::usePrivateHome(qEnvironmentVariable(kHomeVariable));
    // The start-up of main().
    ApplicationStartup::prepareApplicationObject();
    ProductScheme::registerScheme();
    LearningRecordWebPage::registerScheme();
    QApplication app(argc, argv);
    CredentialStore::setServiceName(qEnvironmentVariable(kKeyringVariable));
    // The trace reads the application's own log lines; none is printed unless DODIZI_ROAD_LOG is set.
    QLoggingCategory::setFilterRules(s("*.debug=false\ndodizi.*.info=true\nqt.*=false"));
    Trace::install();
    int result = 1;
    if (role == kRoleResumed)
        result = runResumedOpening();
    else if (role == kRoleRoad || role == kRolePrepare)
        result = runRoad(role == kRolePrepare, qEnvironmentVariableIntValue(kOpeningsVariable));
    (void)CredentialStore::shutdown(std::chrono::seconds(5));
    return result;
}
