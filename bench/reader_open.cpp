// Opening a book in the reader: a 500-page book launched from the bookshelf
// (BookshelfManager::launchBook) until our engine shows its first page in the
// reader screen (offscreen). Also checks that only the book's table and that
// page were read of the book's files.
//
// BM_OpenBook2000: a signed-in pupil against the in-process demo tenant opens
// a 2,000-page book (about 3 KB a page) with 300 annotations on the server,
// from the launcher's open (the pull, then the launch) until the
// engine reports "reader:first-page"; BM_OpenBook10 is the same with 10 pages.
//
// Every measured opening is a warm one: it uses the page (and its started
// renderer) that the previous close prepared. The first opening of a process,
// whose engine starts then, is left out of the times (first_open_ms).
#include "AccountBenchmarkMain.h"
#include "BenchEventLoop.h"
#include "BenchSmoke.h"
#include "BenchText.h"
#include "DemoReaderSync.h"
#include "DemoServer.h"
#include "GeneratedBook.h"
#include "app/AppScenes.h"
#include "core/app/ApplicationRoot.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/launch/ProductLauncher.h"
#include "core/reader/ReaderSync.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/SessionState.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/UtilityScreens.h"
#include "support/ReaderEngineSupport.h"
#include "ui/portal/WebUiServices.h"
#include "ui/reader/ReaderViewController.h"
#include "ui/reader/ReaderWebPage.h"
#include "ui/shell/ViewController.h"
#include "ui/shell/WidgetUiServices.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPages = 500;
constexpr int kTimeoutMs = 30000;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Book 7: its table and 500 pages of about 6 KB; the theme t1.
bool writeBook()
{
    const QString products = DataFolders::shared().productDownloadPath();
    QByteArray table = "{\"title\": \"A long book\", \"pages\": [";
    for (int i = 1; i <= kPages; ++i) {
        const QByteArray name = "pages/page-" + QByteArray::number(i).rightJustified(3, '0') + ".html";
        table += (i > 1 ? ", \"" : "\"") + name + "\"";
        QByteArray body = "<html><body><h2>Page " + QByteArray::number(i) + "</h2>";
        for (int p = 0; p < 12; ++p)
            body += "<p>" + QByteArray(480, char('a' + (i + p) % 26)) + "</p>";
        if (!writeFile(products + s("/7/") + QString::fromLatin1(name), body + "</body></html>"))
            return false;
    }
    return writeFile(products + s("/7/book.json"), table + "]}") &&
           writeFile(DataFolders::shared().readerThemesDownloadPath() + s("/t1/ostrel-0.3.9.css"),
                     "body { background: #f7f1e3; }\n");
}

// Watches for the reader screen an opening shows, then for its engine's
// "reader:first-page"; both arrive as events, so the wait takes nothing from
// the opening it measures.
class FirstPageWatch : public QObject
{
public:
    explicit FirstPageWatch(BenchEventLoop::Quit quit) : m_quit(std::move(quit)) { qApp->installEventFilter(this); }
    ~FirstPageWatch() override { qApp->removeEventFilter(this); }
    ReaderViewController *reader() const { return m_reader; }
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *reader = event->type() == QEvent::Show ? qobject_cast<ReaderViewController *>(watched) : nullptr;
        if (reader && !m_reader) {
            m_reader = reader;
            if (auto *page = qobject_cast<ReaderWebPage *>(reader->webView()->page())) {
                connect(page, &ReaderWebPage::firstPageShown, this, [this] {
                    m_shown = true;
                    m_quit();
                });
            }
        }
        return false;
    }

private:
    BenchEventLoop::Quit m_quit;
    QPointer<ReaderViewController> m_reader;
    bool m_shown = false;
};

// Runs open(), then waits for the reader screen it shows to announce page 1.
// The screen, or none when page 1 did not come in time.
ReaderViewController *openUntilFirstPage(const std::function<void()> &open)
{
    std::unique_ptr<FirstPageWatch> watch;
    BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            watch = std::make_unique<FirstPageWatch>(quit);
            open();
        },
        kTimeoutMs);
    return watch->shown() ? watch->reader() : nullptr;
}

// Closes the reader and waits until the screen is gone: the next opening
// starts with no other reader on the stack or alive.
bool closeAndWait(ReaderViewController *reader)
{
    return BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            QObject::connect(reader, &QObject::destroyed, [quit] { quit(); });
            reader->close();
        },
        kTimeoutMs);
}

// The answer of a script in the page's main world.
QVariant askPage(QWebEnginePage *page, const QString &script)
{
    QVariant answer;
    BenchEventLoop::run(
        [&](const BenchEventLoop::Quit &quit) {
            page->runJavaScript(script, [&answer, quit](const QVariant &value) {
                answer = value;
                quit();
            });
        },
        kTimeoutMs);
    return answer;
}

// From launchBook to page 1 on screen; -1 when it did not show.
double openOnce(std::shared_ptr<BookshelfManager> bookshelf)
{
    QElapsedTimer timer;
    timer.start();
    // As a tile's tap does: the product being opened is named first; the reader
    // reads only its folder.
    ReaderViewController *reader = openUntilFirstPage([&] {
        bookshelf->preserveLaunchProductID(s("7"));
        ApplicationRoot::productLauncher()->launchBook(s("7"));
    });
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!reader)
        return -1;
    const bool shown = askPage(reader->webView()->page(),
                               s("document.body.dataset.state === 'ready' && document.body.dataset.page === '1'"))
                           .toBool();
    return closeAndWait(reader) && shown ? seconds : -1;
}

void BM_ReaderOpen(benchmark::State &state)
{
    TestSupport::resetAppState();
    DataFolders &folders = DataFolders::shared();
    if (!folders.setDirectoryPathForDownloadedData()) {
        state.SkipWithError("no data folder");
        return;
    }
    folders.setDirectoryPathForDownloadProducts();
    folders.setDirectoryPathForDownloadReaderThemes();
    SessionState::shared().setStrUserName(s("pupil"));
    if (!TestSupport::placeReaderEngine() || !writeBook()) {
        state.SkipWithError("could not write the engine or the book");
        return;
    }
    auto bookshelf = BookshelfManager::singletonInstance();
    bookshelf->bookShelfProductsData().modify([](auto &records) {
        records.insert(s("7"), ProductRecord{{s("productType"), s("ebook")},
                                             {s("title"), s("A long book")},
                                             {s("isProductDownloading"), s("true")},
                                             {s("isProductDownloaded"), s("true")},
                                             {s("isProductExtracted"), s("true")},
                                             {s("isArchived"), s("false")},
                                             {s("readerThemeId"), s("t1")}});
    });
    auto base = std::make_unique<ViewController>();
    base->resize(1024, 768);
    base->show();
    PresentationStack::shared().append(base.get());

    // One opening first: the engine's processes start outside the measured runs.
    // Every book file's access time is set far back: the files read during it
    // show a new one (the data folder is not mounted noatime).
    const QString bookFolder = folders.productDownloadPath() + s("/7");
    const QDateTime longAgo(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    QDirIterator before(bookFolder, QDir::Files, QDirIterator::Subdirectories);
    while (before.hasNext()) {
        QFile file(before.next());
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(longAgo, QFileDevice::FileAccessTime);
    }
    if (openOnce(bookshelf) < 0) {
        state.SkipWithError("the book's first page was not shown");
        return;
    }
    QStringList names;
    QDirIterator after(bookFolder, QDir::Files, QDirIterator::Subdirectories);
    while (after.hasNext()) {
        const QString path = after.next();
        if (QFileInfo(path).lastRead() > longAgo.addDays(1))
            names << path.mid(bookFolder.size() + 1);
    }
    names.sort();
    if (names != QStringList{s("book.json"), s("pages/page-001.html")}) {
        state.SkipWithError(("book files read: " + names.join(s(", ")).toStdString()).c_str());
        return;
    }
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const double seconds = openOnce(bookshelf);
        if (seconds < 0) {
            state.SkipWithError("the book's first page was not shown");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    if (runs > 0)
        state.counters["open_ms"] = total / runs * 1000;
    state.counters["book_files_read"] = double(names.size());
    state.SetLabel("warm: each opening uses the page the previous close prepared");
    PresentationStack::shared().clear();
}
BENCHMARK(BM_ReaderOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(10));

// A book of the given pages (about 3 KB each) under the id, with the theme t1.
bool writeGeneratedBook(const QString &id, int pages)
{
    const QString folder = DataFolders::shared().productDownloadPath() + QLatin1Char('/') + id;
    QDir(folder).removeRecursively();
    return GeneratedBook::write(folder, "Generated book", pages) &&
           writeFile(DataFolders::shared().readerThemesDownloadPath() + s("/t1/ostrel-0.3.9.css"),
                     "body { background: #f7f1e3; }\n");
}

// The server's annotations of the book: highlights, notes and bookmarks over its first pages.
QJsonArray serverAnnotations(const QString &id, int count)
{
    QJsonArray objects;
    for (int i = 0; i < count; ++i) {
        const int kind = 1 + i % 3;
        const int page = 1 + i % 10;
        QJsonObject object{{s("transactionId"), QStringLiteral("b%1-%2").arg(id).arg(i)},
                           {s("content_id"), id},
                           {s("userName"), s("pupil")},
                           {s("type_id"), kind},
                           {s("object_id"), QString::number(page)},
                           {s("creationDate"), s("2026-12-14T10:00:00Z")},
                           {s("modifyDate"), s("2026-12-14T10:05:00Z")},
                           {s("action"), s("insert")}};
        if (kind != 3)
            object.insert(s("cfi"), QStringLiteral("%1:%2-%3").arg(page).arg(10 + i % 400).arg(20 + i % 400));
        if (kind == 1)
            object.insert(s("color"), s("yellow"));
        if (kind == 2)
            object.insert(s("body_text"), QString(120, QLatin1Char('n')));
        objects.append(object);
    }
    return objects;
}

struct DemoAccount
{
    std::unique_ptr<DemoServerScope> demo;
    std::unique_ptr<ViewController> base;
};

// The signed-in pupil at the in-process demo tenant, with the reader's base screen; once per process.
DemoAccount *demoAccount()
{
    static DemoAccount *account = [] {
        auto *a = new DemoAccount;
        TestSupport::resetAppState();
        a->demo = std::make_unique<DemoServerScope>();
        QString error;
        if (!TestSupport::startAccountAgainst(a->demo->server(), true, &error))
            return static_cast<DemoAccount *>(nullptr);
        TestSupport::signedInAtDemo(a->demo->server(), s("pupil"), false);
        SessionState::shared().setStrUserName(s("pupil"));
        DataFolders &folders = DataFolders::shared();
        if (!folders.setDirectoryPathForDownloadedData())
            return static_cast<DemoAccount *>(nullptr);
        folders.setDirectoryPathForDownloadProducts();
        folders.setDirectoryPathForDownloadReaderThemes();
        if (!TestSupport::placeReaderEngine())
            return static_cast<DemoAccount *>(nullptr);
        a->base = std::make_unique<ViewController>();
        a->base->resize(1024, 768);
        a->base->show();
        return a;
    }();
    return account;
}

// From ProductLauncher::open (the pull, then the launch) to the engine's "reader:first-page"
// (the reader's page signals it); -1 when it did not come.
// pageMs (two values): the part of it from the page's own start and from the
// engine script's start, as the page measured them.
double openSynced(const QString &id, double *pageMs = nullptr)
{
    LaunchContext::shared().setIsProductLaunchInProgress(false);
    LaunchContext::shared().setLaunchBookID(id);
    QElapsedTimer timer;
    timer.start();
    ReaderViewController *reader = openUntilFirstPage([id] { ApplicationRoot::productLauncher()->open(id); });
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!reader)
        return -1;
    if (pageMs) {
        const QVariantList measured =
            askPage(reader->webView()->page(),
                    s("[Number(document.body.dataset.firstPageMs), Number(document.body.dataset.engineMs)]"))
                .toList();
        pageMs[0] = measured.value(0).toDouble();
        pageMs[1] = measured.value(1).toDouble();
    }
    return closeAndWait(reader) ? seconds : -1;
}

void openBook(benchmark::State &state, const QString &id, int pages)
{
    DemoAccount *account = demoAccount();
    if (!account) {
        state.SkipWithError("no demo account");
        return;
    }
    if (!writeGeneratedBook(id, pages)) {
        state.SkipWithError("could not write the book");
        return;
    }
    BookshelfManager::singletonInstance()->bookShelfProductsData().modify([&](auto &records) {
        records.insert(id, ProductRecord{{s("productType"), s("ebook")},
                                         {s("title"), s("Generated book")},
                                         {s("isProductDownloading"), s("true")},
                                         {s("isProductDownloaded"), s("true")},
                                         {s("isProductExtracted"), s("true")},
                                         {s("isArchived"), s("false")},
                                         {s("readerThemeId"), s("t1")}});
    });
    DemoReaderSync::Settings pull;
    pull.pullSeeded = true;
    pull.pullObject = serverAnnotations(id, 300);
    DemoReaderSync::configure(account->demo->server(), pull);
    PresentationStack::shared().clear();
    PresentationStack::shared().append(account->base.get());

    // The first opening: as the process's first page when this benchmark runs alone.
    const double first = openSynced(id);
    if (first < 0) {
        state.SkipWithError("the book's first page was not announced");
        return;
    }
    double total = 0, inPage = 0, inEngine = 0;
    int runs = 0;
    for (auto _ : state) {
        double pageMs[2] = {0, 0};
        const double seconds = openSynced(id, pageMs);
        if (seconds < 0) {
            state.SkipWithError("the book's first page was not announced");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        inPage += pageMs[0];
        inEngine += pageMs[1];
        ++runs;
    }
    if (runs > 0) {
        state.counters["open_ms"] = total / runs * 1000;
        state.counters["page_ms"] = inPage / runs;
        state.counters["engine_ms"] = inEngine / runs;
    }
    state.counters["first_open_ms"] = first * 1000;
    state.counters["pages"] = pages;
    state.SetLabel(
        "warm: each opening uses the page the previous close prepared; first_open_ms: the process's first page");
    PresentationStack::shared().clear();
}

void BM_OpenBook2000(benchmark::State &state)
{
    openBook(state, s("2000"), 2000);
}
BENCHMARK(BM_OpenBook2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(10));

void BM_OpenBook10(benchmark::State &state)
{
    openBook(state, s("10"), 10);
}
BENCHMARK(BM_OpenBook10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchSmoke::iterations(10));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // The application's screens and web services, as main() installs them:
    // a closed reader is dismissed and deleted, and its caches emptied.
    return AccountBenchmarkMain::run<QApplication>(argc, argv, [] {
        UiServices::installWidgetImplementations();
        AppScenes::install();
        UiServices::installWebImplementations();
    });
}
