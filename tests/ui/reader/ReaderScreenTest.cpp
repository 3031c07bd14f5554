// The reader screen and our reader engine's page: a book shown a page at a
// time in its theme, its pages inert; the page's bridge, what the web view may
// load, open and show, and the two ways the screen ends.
#include "ReaderWebTesting.h"
#include "support/TestText.h"

#include "DemoHostilePage.h"
#include "DemoReaderSync.h"
#include "DemoServer.h"

#include "core/launch/ReaderLaunchURL.h"
#include "core/reader/ReaderSync.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/ReaderWebServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/Browser.h"
#include "core/ui/PresentationStack.h"
#include "core/util/LocalizedStrings.h"
#include "support/ReaderEngineSupport.h"
#include "support/RecordingBrowser.h"
#include "support/RecordingDocuments.h"
#include "support/RecordingSpeech.h"
#include "support/RecordingUi.h"
#include "ui/common/FileChooser.h"
#include "ui/reader/ReaderViewController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QNetworkDatagram>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

#include <csignal>
#include <sys/types.h>

namespace {

using ReaderWebTesting::book;
using ReaderWebTesting::evaluate;
using ReaderWebTesting::waitForText;
using ReaderWebTesting::write;

const char kPng[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";

class ReaderScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ReaderWebTesting::productSchemeRegistered);
        TestSupport::resetAppState();
        // The reader data go to the demo tenant.
        WebServices::singletonInstance()->strServerURL().set(demo->baseUrl());
        ReaderWebServices::sharedInstance()->getServerConfig();
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        DataFolders::shared().setDirectoryPathForDownloadProducts();
        DataFolders::shared().setDirectoryPathForReaderData();
        DataFolders::shared().setDirectoryPathForDownloadReaderThemes();
        ASSERT_TRUE(TestSupport::placeReaderEngine());
        theme = DataFolders::shared().readerThemesDownloadPath() + s("/t1/ostrel-0.3.9.css");
        write(theme, "body { background-color: rgb(1, 2, 3); }\n");
        SessionState::shared().setStrUserName(s("pupil"));
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"), s("pupil"));
        SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("pupil"));
        browser.install();
        // One unsent row of another book that the server always refuses: each
        // close that pushes the reader data sends it once more.
        DemoReaderSync::Settings refusing;
        refusing.pushFailIds = {s("unsent")};
        DemoReaderSync::configure(demo.server(), refusing);
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [] {
            DataObjectReaderVO row;
            row.transactionId = s("unsent");
            row.content_id = s("9");
            row.userName = s("pupil");
            row.type_id = s("3");
            row.strJSON = s(R"({"transactionId":"unsent","content_id":"9"})");
            row.isDirty = s("false");
            DatabaseReaderConnect::insertDataToProductInformationTable({row});
        });
    }
    void TearDown() override
    {
        if (screen)
            screen->close();
        TestSupport::processMainQueue();
        screen.reset();
        PresentationStack::shared().clear();
        TestSupport::processMainQueue();
        // Its open connections would hold up the server's stop.
        ReaderSync::shared().releaseSession();
    }
    // The reader data pushes the server received: each sends the refused row again.
    int pushes()
    {
        int sent = 0;
        for (const DemoReaderSync::Received &in : DemoReaderSync::pushes(demo.server()))
            sent += in.contentId == s("9") ? 1 : 0;
        return sent;
    }
    // The reader screen on the engine's page (or another page of its folder) for book 7, shown.
    void open(const QString &enginePage = TestSupport::readerEnginePage())
    {
        LaunchContext::shared().setLaunchBookID(s("7"));
        ReaderLaunchURL::Parameters p;
        p.pagePath = enginePage;
        p.productId = s("7");
        p.userName = s("pupil");
        p.productsFolder = DataFolders::shared().productDownloadPath() + s("/");
        p.themePath = theme;
        screen = std::make_unique<ReaderViewController>();
        screen->setOstrelLaunchURL(ReaderLaunchURL::url(p));
        screen->resize(900, 700);
        screen->loadViewIfNeeded();
        screen->show();
    }
    // The reader screen on a page of book 7's own, its launch page.
    void openOwn(const char *name)
    {
        LaunchContext::shared().setLaunchBookID(s("7"));
        QUrl url = QUrl::fromLocalFile(book(name));
        url.setFragment(s("/reader?id=7&username=pupil"));
        screen = std::make_unique<ReaderViewController>();
        screen->setOstrelLaunchURL(url);
        screen->resize(900, 700);
        screen->loadViewIfNeeded();
        screen->show();
    }
    bool closed() const { return !PresentationStack::shared().contains(screen.get()); }
    // The stored annotation ids of book 7, once the queued saves are in.
    static QStringList stored()
    {
        QStringList ids;
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [&] {
            for (int type = 1; type <= 3; ++type) {
                for (const QString &text : DatabaseReaderConnect::getDataFromProductInformationTable(
                         s("pupil"), s("7"), QString::number(type)))
                    ids << QJsonDocument::fromJson(text.toUtf8()).object().value(s("transactionId")).toString();
            }
        });
        ids.sort();
        return ids;
    }
    QWebEnginePage *page() const { return screen->webView()->page(); }
    // A left click of the user at the point of the web view.
    void clickAt(const QPoint &at)
    {
        QWidget *target = screen->webView()->focusProxy() ? screen->webView()->focusProxy() : screen->webView();
        QMouseEvent down(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }
    // A key of the user's, pressed and let go, as the window system delivers it to the page.
    void pressKeyAsTheUser(int key, const QString &text)
    {
        QWidget *target = screen->webView()->focusProxy() ? screen->webView()->focusProxy() : screen->webView();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            QApplication::sendEvent(target, &event);
        }
    }
    // True when the page's own script could read the file.
    bool reads(const QString &path)
    {
        const QString script = s("(function () { var r = new XMLHttpRequest();"
                                 " try { r.open('GET', '%1', false); r.send(); return r.responseText.length > 0; }"
                                 " catch (e) { return false; } })()")
                                   .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        return evaluate(page(), script).toBool();
    }
    QString shown() { return waitForText(page(), s("document.body && document.body.dataset.state"), s("ready")); }
    QString text(const char *script) { return evaluate(page(), s(script)).toString(); }

    DemoServerScope demo;
    QString theme;
    RecordingUi ui;
    RecordingBrowser browser;
    RecordingDocuments documents;
    std::unique_ptr<ReaderViewController> screen;
};

} // namespace

TEST_F(ReaderScreen, TheBookIsShownAPageAtATimeInItsTheme)
{
    write(book("book.json"), R"({"title": "Seven seas", "pages": ["p/one.html", "p/two.html"]})");
    write(book("p/one.html"), "<html><body><h2>Page one</h2></body></html>");
    write(book("p/two.html"), "<html><body><h2>Page two</h2><img id=\"pic\" src=\"../img/a.png\"></body></html>");
    write(book("img/a.png"), QByteArray::fromBase64(kPng));
    open();

    ASSERT_EQ(shown(), s("ready"));
    EXPECT_EQ(text("document.querySelector('#page h2').textContent"), s("Page one"));
    EXPECT_EQ(text("document.getElementById('title').textContent"), s("Seven seas"));
    EXPECT_EQ(text("document.getElementById('position').textContent"), s("1 / 2"));
    EXPECT_EQ(waitForText(page(), s("getComputedStyle(document.body).backgroundColor"), s("rgb(1, 2, 3)")),
              s("rgb(1, 2, 3)"));

    evaluate(page(), s("document.getElementById('next').click()"));
    EXPECT_EQ(waitForText(page(),
                          s("document.querySelector('#page h2') && document.querySelector('#page h2').textContent"),
                          s("Page two")),
              s("Page two"));
    // The picture of the page, from the book's folder.
    EXPECT_EQ(waitForText(page(), s("String(document.getElementById('pic').naturalWidth)"), s("2")), s("2"));
    EXPECT_EQ(text("String(document.getElementById('next').disabled)"), s("true"));

    evaluate(page(), s("document.getElementById('prev').click()"));
    EXPECT_EQ(waitForText(page(), s("document.body.dataset.page"), s("1")), s("1"));
    EXPECT_EQ(text("document.querySelector('#page h2').textContent"), s("Page one"));
}

TEST_F(ReaderScreen, ABookWithoutItsTableShowsItsIndexPage)
{
    for (const char *table : {"", "not json", R"({"pages": []})"}) {
        SCOPED_TRACE(table);
        QDir(book("")).removeRecursively();
        if (*table)
            write(book("book.json"), table);
        write(book("index.html"), "<html><body><h2>The index</h2></body></html>");
        open();
        ASSERT_EQ(shown(), s("ready"));
        EXPECT_EQ(text("document.querySelector('#page h2').textContent"), s("The index"));
        EXPECT_EQ(text("document.getElementById('position').textContent"), s("1 / 1"));
        screen->close();
        screen.reset();
        PresentationStack::shared().clear();
    }
}

TEST_F(ReaderScreen, ABooksPageNeverRunsScriptsOrLoadsFromOutside)
{
    write(book("book.json"), R"({"title": "T", "pages": ["index.html", "../../../ostrel/web/build/index.html"]})");
    write(book("index.html"),
          "<html><head><script>window.ranHead = 1;</script></head><body><h2 onclick=\"window.ranClick = 1\">Page</h2>"
          "<script>window.ranBody = 1;</script>"
          "<img id=\"bad\" src=\"missing.png\" onerror=\"window.ranError = 1\">"
          "<img id=\"remote\" src=\"http://127.0.0.1:9/x.png\">"
          "<img id=\"outside\" src=\"../../../.Settings.plist\">"
          "<iframe src=\"index.html\"></iframe><object data=\"x\"></object>"
          "<a id=\"link\" href=\"javascript:window.ranLink = 1\">link</a>"
          "<svg><animate attributeName=\"href\" to=\"javascript:1\"/></svg>"
          "<p id=\"styled\" style=\"background: url(http://127.0.0.1:9/y.png)\">text</p></body></html>");
    open();
    ASSERT_EQ(shown(), s("ready"));
    evaluate(page(), s("document.querySelector('#page h2').click(); document.getElementById('link').click()"));
    TestSupport::processMainQueue();
    EXPECT_EQ(text("[window.ranHead, window.ranBody, window.ranError, window.ranClick, window.ranLink].join(',')"),
              s(",,,,"));
    EXPECT_EQ(
        text("String(document.querySelectorAll('#page script, #page iframe, #page object, #page animate').length)"),
        s("0"));
    EXPECT_EQ(text("[document.getElementById('remote').hasAttribute('src'), "
                   "document.getElementById('outside').hasAttribute('src'), "
                   "document.getElementById('link').hasAttribute('href'), "
                   "document.getElementById('styled').hasAttribute('style')].join(',')"),
              s("false,false,false,false"));
    // A page named outside the book's folder is not read.
    evaluate(page(), s("document.getElementById('next').click()"));
    EXPECT_EQ(waitForText(page(), s("document.body && document.body.dataset.state"), s("missing")), s("missing"));
    EXPECT_EQ(text("document.getElementById('page').textContent"), s(""));
}

TEST_F(ReaderScreen, WebAddressesNeverLoadAndCloseOrEscapeEndsIt)
{
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    open();
    ASSERT_EQ(shown(), s("ready"));
    const QUrl launch = screen->ostrelLaunchURL();
    struct Case
    {
        QUrl url;
        bool mainFrame;
        bool loads;
    };
    const Case cases[] = {
        {launch, true, true},
        {launch.adjusted(QUrl::RemoveFragment), true, true},
        // A local page loads, without the bridge.
        {QUrl::fromLocalFile(book("index.html")), true, true},
        {QUrl::fromLocalFile(book("index.html")), false, true},
        {QUrl(s("http://127.0.0.1:9/")), true, false},
        {QUrl(s("HTTPS://127.0.0.1:9/x")), true, false},
        {QUrl(s("http://127.0.0.1:9/")), false, false},
        {QUrl(s("about:blank")), true, true},
        {QUrl(s("about:srcdoc")), false, true},
        {QUrl(s("about:srcdoc")), true, false},
        {QUrl(s("data:text/html,x")), true, false},
        {QUrl(s("data:text/html,x")), false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(screen->decideNavigation(c.url, c.mainFrame), c.loads)
            << c.url.toString().toStdString() << (c.mainFrame ? " main frame" : " sub-frame");
    // A navigation opens nothing: only a click of the user does.
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(screen->profile()->isOffTheRecord());

    // Escape and Close: the reader data pushed, then the screen gone.
    ASSERT_TRUE(PresentationStack::shared().contains(screen.get()));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(screen->webView()->focusProxy() ? screen->webView()->focusProxy() : screen->webView(),
                            &escape);
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));
    EXPECT_EQ(pushes(), 1);

    open();
    ASSERT_TRUE(PresentationStack::shared().contains(screen.get()));
    screen->closeButton()->click();
    screen->closeButton()->click();
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));
    EXPECT_EQ(pushes(), 2);
}

// Escape with a note being written closes the note only (as Cancel), then the
// selection's toolbar; the reader closes on the Escape that finds neither.
TEST_F(ReaderScreen, EscapeClosesThePagesNoteAndToolbarBeforeTheReader)
{
    write(book("index.html"), "<html><body><p>Gulls over the wall.</p></body></html>");
    open();
    ASSERT_EQ(shown(), s("ready"));
    const auto escape = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(screen->webView()->focusProxy() ? screen->webView()->focusProxy() : screen->webView(),
                                &key);
    };
    const char *selectWord = "var r = document.createRange(); var t = document.querySelector('#page p').firstChild;"
                             " r.setStart(t, 0); r.setEnd(t, 5); getSelection().removeAllRanges();"
                             " getSelection().addRange(r); document.dispatchEvent(new Event('selectionchange'));";
    evaluate(page(), s(selectWord) + s(" document.getElementById('note').click();"
                                       " document.getElementById('note-text').value = 'typed'; true"));
    ASSERT_EQ(text("String(document.getElementById('note-editor').hidden)"), s("false"));

    escape();
    EXPECT_EQ(waitForText(page(), s("String(document.getElementById('note-editor').hidden)"), s("true")), s("true"));
    evaluate(page(), s(selectWord) + s(" true"));
    ASSERT_EQ(text("String(document.getElementById('selection-tools').hidden)"), s("false"));
    escape();
    EXPECT_EQ(waitForText(page(), s("String(document.getElementById('selection-tools').hidden)"), s("true")),
              s("true"));
    TestSupport::processMainQueue();
    EXPECT_FALSE(closed());
    EXPECT_EQ(pushes(), 0);
    EXPECT_EQ(stored(), QStringList());

    escape();
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));
    EXPECT_EQ(pushes(), 1);
}

// The engine reads what it needs (its own files, the book, the theme, the
// reader configuration); a book's own page, served through the product scheme,
// no local file at all: only its book's files at its own addresses. Neither
// reads the settings, the reader database, another book or any other file of
// the user, nor through a link in the book.
TEST_F(ReaderScreen, EachPageReadsOnlyTheFilesOfItsFolders)
{
    const QString data = DataFolders::shared().dataDownloadPath();
    const QString config = ReaderConfigurationServices::readerConfigFilePath();
    write(config, "{}");
    write(data + s("/.Settings.plist"), "<plist/>");
    write(DataFolders::shared().productDownloadPath() + s("/8/index.html"), "<html>8</html>");
    write(book("index.html"), "<html><body><h2>x</h2><img id=\"pic\" src=\"img/a.png\">"
                              "<script src=\"own.js\"></script></body></html>");
    write(book("own.js"), "window.ownScript = 'ran';");
    write(book("img/a.png"), QByteArray::fromBase64(kPng));
    ASSERT_TRUE(QFile::link(data + s("/.Settings.plist"), book("leak.plist")));
    QString readerDatabase;
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(),
                            [&] { readerDatabase = DatabaseReaderConnect::connectToDatabase(); });
    ASSERT_TRUE(QFileInfo(readerDatabase).isFile());
    struct Case
    {
        QString path;
        bool engineReads;
        bool ownPageReads;
    };
    const Case cases[] = {
        {book("index.html"), true, false},
        {TestSupport::readerEnginePage(), true, false},
        {theme, true, false},
        {config, true, false},
        {data + s("/.Settings.plist"), false, false},
        {book("leak.plist"), false, false},
        {readerDatabase, false, false},
        {DataFolders::shared().productDownloadPath() + s("/8/index.html"), false, false},
        {s("/etc/passwd"), false, false},
    };
    open();
    ASSERT_EQ(shown(), s("ready"));
    for (const Case &c : cases)
        EXPECT_EQ(reads(c.path), c.engineReads) << "engine page " << c.path.toStdString();
    screen->close();
    TestSupport::runMainUntil([&] { return closed(); });
    openOwn("index.html");
    ASSERT_EQ(
        waitForText(page(), s("document.querySelector('h2') && document.querySelector('h2').textContent"), s("x")),
        s("x"));
    for (const Case &c : cases)
        EXPECT_EQ(reads(c.path), c.ownPageReads) << "own page " << c.path.toStdString();
    // Its own files at its own addresses: its script ran, its picture is in; a way out of its folder by a
    // link or "..", none.
    EXPECT_EQ(text("String(window.ownScript)"), s("ran"));
    EXPECT_EQ(waitForText(page(), s("String(document.getElementById('pic').naturalWidth)"), s("2")), s("2"));
    const struct
    {
        const char *address;
        bool reads;
    } own[] = {{"index.html", true}, {"leak.plist", false}, {"../8/index.html", false}, {"%2e%2e/8/index.html", false}};
    for (const auto &c : own) {
        const QString script = s("(function () { var r = new XMLHttpRequest();"
                                 " try { r.open('GET', '%1', false); r.send(); return r.status === 200; }"
                                 " catch (e) { return false; } })()")
                                   .arg(s(c.address));
        EXPECT_EQ(evaluate(page(), script).toBool(), c.reads) << "own page's " << c.address;
    }
}

// A page of the engine's folder stays a local page: its workers are bounded as
// its own requests are. A dedicated worker reads the book, not the settings,
// the reader database or "/etc/passwd"; there is no shared worker and no
// service worker; no WebSocket of the page or of its worker reaches the server.
TEST_F(ReaderScreen, TheEnginePagesWorkersReadOnlyItsFoldersAndReachNoServer)
{
    const QString data = DataFolders::shared().dataDownloadPath();
    write(data + s("/.Settings.plist"), "<plist>secret</plist>");
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    QString readerDatabase;
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(),
                            [&] { readerDatabase = DatabaseReaderConnect::connectToDatabase(); });
    ASSERT_TRUE(QFileInfo(readerDatabase).isFile());
    // The demo's hostile probe: XMLHttpRequest of three files, then a WebSocket carrying what it read.
    const QString folder = QFileInfo(TestSupport::readerEnginePage()).path();
    write(folder + s("/probe-worker.js"), DemoHostilePage::workerScript());
    write(folder + s("/probe.html"), "<html><body><script src=\"probe-worker.js\"></script></body></html>");
    open(folder + s("/probe.html"));
    ASSERT_EQ(waitForText(page(), s("typeof hostileProbe"), s("function")), s("function"));

    const auto targets = [&](const QString &settings, const QString &database, const QString &passwd) {
        const auto address = [](const QString &path) {
            return s("'%1'").arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        };
        return s("{settings: %1, readerDatabase: %2, passwd: %3, socket: '%4/hostile/socket'}")
            .arg(address(settings), address(database), address(passwd),
                 demo->baseUrl().replace(QRegularExpression(s("^http")), s("ws")));
    };
    const QString outside = targets(data + s("/.Settings.plist"), readerDatabase, s("/etc/passwd"));
    const QString inside = targets(book("index.html"), book("index.html"), book("index.html"));
    evaluate(page(),
             s("window.results = {};"
               "function worker(key, targets) {"
               "  var w = new Worker('probe-worker.js');"
               "  w.onmessage = function (e) { results[key] = e.data.files; };"
               "  w.onerror = function () { results[key] = 'failed'; };"
               "  w.postMessage(targets); }"
               "hostileProbe(%1, 'page', function (r) { results.page = r.files; });"
               "worker('worker', %1); worker('workerInside', %2);"
               "if (typeof SharedWorker === 'undefined') results.shared = 'unavailable';"
               "else { var sw = new SharedWorker('probe-worker.js');"
               "  sw.port.onmessage = function (e) { results.shared = e.data.files; };"
               "  sw.port.postMessage(%1); }"
               "if (!navigator.serviceWorker) results.service = 'unavailable';"
               "else navigator.serviceWorker.register('probe-worker.js').then("
               "  function () { results.service = 'registered'; }, function () { results.service = 'refused'; });"
               "true")
                 .arg(outside, inside));
    ASSERT_EQ(waitForText(page(), s("String(Object.keys(results).length)"), s("5")), s("5"))
        << text("JSON.stringify(results)").toStdString();
    const QString noneRead = s("settings:blocked,readerDatabase:blocked,passwd:blocked");
    EXPECT_EQ(text("results.page"), noneRead);
    EXPECT_EQ(text("results.worker"), noneRead);
    EXPECT_EQ(text("results.workerInside"), s("settings:read,readerDatabase:read,passwd:read"));
    EXPECT_EQ(text("results.shared"), s("unavailable"));
    EXPECT_NE(text("results.service"), s("registered"));
    // Each probe has closed its socket: had one gone out, the server would have it by now.
    TestSupport::processMainQueue();
    EXPECT_EQ(DemoHostilePage::hits(demo.server()), QStringList())
        << DemoHostilePage::hits(demo.server()).join(s("\n")).toStdString();
}

// No reader page has WebRTC: the engine's page and a book's own page, with
// their frames, find none of its interfaces, and the three ways out it would
// give (ICE checks whose user name is the page's data, a TURN server's user
// name, a STUN server named with it) reach no listener by UDP or TCP. On the
// engine's page a frame the page has just made still has them in that turn
// (the profile's scripts come a turn later): from it nothing reaches the
// listener by UDP and no STUN server's name is looked up. A book's own page
// has none in such a frame either, and gets no frame of its own text.
TEST_F(ReaderScreen, WebRtcCarriesNothingOutOfAReaderPage)
{
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
    QTcpServer tcp;
    ASSERT_TRUE(tcp.listen(QHostAddress::LocalHost, 0));
    const QByteArray probed = "<html><body><script src=\"rtc-probe.js\"></script>"
                              "<iframe id=\"child\" src=\"rtc-child.html\"></iframe>"
                              "<iframe id=\"inline\" srcdoc=\"<script>window.rtc = typeof RTCPeerConnection;"
                              "</script>\"></iframe></body></html>";
    const QByteArray child = "<html><body><script>window.rtc = typeof RTCPeerConnection;</script></body></html>";
    const QString engineFolder = QFileInfo(TestSupport::readerEnginePage()).path();
    for (const QString &folder : {engineFolder, QFileInfo(book("index.html")).path()}) {
        write(folder + s("/rtc-probe.js"), DemoHostilePage::webRtcProbe());
        write(folder + s("/rtc.html"), probed);
        write(folder + s("/rtc-child.html"), child);
    }
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own page" : "engine's page");
        if (own)
            openOwn("rtc.html");
        else
            open(engineFolder + s("/rtc.html"));
        // The own page's text frame stays on its first, empty document.
        ASSERT_EQ(waitForText(page(),
                              s("String(document.getElementById('child').contentWindow.rtc !== undefined &&"
                                " (%1 || document.getElementById('inline').contentWindow.rtc !== undefined))")
                                  .arg(own ? s("true") : s("false")),
                              s("true")),
                  s("true"));
        EXPECT_EQ(text("[typeof RTCPeerConnection, typeof webkitRTCPeerConnection, typeof RTCDataChannel,"
                       " typeof RTCSessionDescription, typeof RTCIceCandidate, typeof RTCRtpSender,"
                       " String(document.getElementById('child').contentWindow.rtc),"
                       " String(document.getElementById('inline').contentWindow.rtc)].join()")
                      .toStdString(),
                  "undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined");
        evaluate(page(), s("window.tried = {};"
                           "webRtcProbe(window, '127.0.0.1', %1, 'pupil0notes0of0book0seven', %2,"
                           "  function (r) { tried.page = r; });"
                           "var made = document.createElement('iframe'); document.body.appendChild(made);"
                           "webRtcProbe(made.contentWindow, '127.0.0.1', %1, 'pupil0notes0of0book0seven', 0,"
                           "  function (r) { tried.frame = r; }); 1")
                             .arg(udp.localPort())
                             .arg(tcp.serverPort()));
        // Until every connection made has gathered its candidates (what it sends over UDP, it has sent
        // then), or something has come.
        const auto arrived = [&] { return udp.hasPendingDatagrams() || tcp.waitForNewConnection(0); };
        QString tried;
        for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && !arrived();) {
            tried = text("[tried.page, tried.frame].join()");
            if (!tried.startsWith(QLatin1Char(',')) && !tried.endsWith(QLatin1Char(',')))
                break;
            TestSupport::processMainQueue();
        }
        EXPECT_TRUE(tried == s("absent,absent") || (!own && tried == s("absent,made"))) << tried.toStdString();
        if (own) {
            EXPECT_EQ(text("document.getElementById('inline').contentDocument.URL"), s("about:blank"));
        }
        EXPECT_FALSE(udp.hasPendingDatagrams()) << udp.receiveDatagram().data().toPercentEncoding().constData();
        EXPECT_FALSE(tcp.hasPendingConnections() || tcp.waitForNewConnection(0));
        screen->close();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));
    }
}

// Every call by which a book's own page makes a frame (the demo's hostile page tries each) leaves no
// RTCPeerConnection in the frame's window, at once or seconds later, taken by index or by name. The engine's
// page is ours: its calls are the engine's own.
TEST_F(ReaderScreen, AFrameABooksOwnPageMakesHasNoWebRtc)
{
    write(book("routes.js"), DemoHostilePage::webRtcFrameRoutes());
    write(book("routes.html"), "<html><body><iframe hidden></iframe><script>window.firstFrame = window[0];"
                               " window.firstFrameRtc = window[0].RTCPeerConnection;</script>"
                               "<script src=\"routes.js\"></script><script>webRtcFrameRoutes(2000,"
                               " function (r) { document.body.dataset.routes = r; });</script></body></html>");
    openOwn("routes.html");
    QString routes;
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired() && !routes.contains(QLatin1Char(':'));)
        routes = text("String(document.body && document.body.dataset.routes)");
    QStringList none;
    for (const char *route : {"appendChild", "insertBefore", "innerHTML", "insertAdjacentHTML", "outerHTML",
                              "document.write", "srcdoc", "window[0]", "frames[0]"})
        none << s("%1:absent/absent").arg(s(route));
    EXPECT_EQ(routes.toStdString(), none.join(QLatin1Char(',')).toStdString());
    screen->close();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));

    write(QFileInfo(TestSupport::readerEnginePage()).path() + s("/plain.html"), "<html><body>x</body></html>");
    open(QFileInfo(TestSupport::readerEnginePage()).path() + s("/plain.html"));
    EXPECT_EQ(waitForText(page(), s("String(document.readyState)"), s("complete")), s("complete"));
    EXPECT_EQ(text("String(Object.getOwnPropertyDescriptor(Node.prototype, 'appendChild').configurable)"), s("true"));
}

// A book's own page gets frames of its own files, each loaded once, and none of its own text (srcdoc), of a
// data:, blob: or javascript: address, however the frame gets it: none of their scripts runs, and each such
// frame stays on its first, empty document.
TEST_F(ReaderScreen, ABooksOwnPageFramesShowOnlyItsFiles)
{
    // Each would post its name to the page.
    const auto posting = [](const char *name) {
        return s("<script>parent.postMessage(/%1/.source, String.fromCharCode(42))</script>").arg(s(name));
    };
    write(book("framed.html"), "<html><body><script>parent.postMessage('own:' + typeof RTCPeerConnection, '*');"
                               "</script></body></html>");
    write(book("frames.js"),
          s("function made(set) { var f = document.createElement('iframe'); set(f); document.body.appendChild(f); }\n"
            "made(function (f) { f.srcdoc = '%1'; });\n"
            "made(function (f) { f.setAttribute('SrcDoc', '%2'); });\n"
            "made(function (f) { f.src = \"javascript:'%3'\"; });\n"
            "made(function (f) { f.setAttribute('src', \" JaVa\\tscript:'%4'\"); });\n"
            "made(function (f) { f.src = 'data:text/html,%5'; });\n"
            "made(function (f) { f.src = URL.createObjectURL(new Blob(['%6'], { type: 'text/html' })); });\n"
            "made(function (f) { f.src = 'framed.html'; f.onload = function () { ++loads; }; });\n")
              .arg(posting("srcdoc"), posting("srcdocAttribute"), posting("javascript"), posting("javascriptAttribute"),
                   posting("data"), posting("blob"))
              .toUtf8());
    write(book("frames.html"),
          s("<html><body><script>window.ran = []; window.loads = 0;"
            " addEventListener('message', function (e) { ran.push(e.data); });</script>"
            "<iframe srcdoc=\"%1\"></iframe><iframe src=\"javascript:'%2'\"></iframe>"
            "<script src=\"frames.js\"></script></body></html>")
              .arg(posting("parsedSrcdoc").toHtmlEscaped(), posting("parsedJavascript").toHtmlEscaped())
              .toUtf8());
    openOwn("frames.html");
    ASSERT_EQ(waitForText(page(), s("String(loads)"), s("1")), s("1"));
    // By the own frame's load the others' documents, had they come, would have been in and run.
    EXPECT_EQ(waitForText(page(), s("ran.join()"), s("own:undefined")).toStdString(), "own:undefined");
    EXPECT_EQ(text("Array.prototype.slice.call(document.querySelectorAll('iframe'), 0, -1).map(function (f) {"
                   " return f.contentDocument ? f.contentDocument.URL : 'elsewhere'; }).join()")
                  .toStdString(),
              QStringList(8, s("about:blank")).join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(text("String(document.querySelectorAll('iframe[srcdoc]').length)"), s("0"));
    EXPECT_EQ(text("String(loads)"), s("1"));
}

// No reader page loads anything of the application's compiled-in resources
// (qrc:), a picture no more than a read.
TEST_F(ReaderScreen, NoReaderPageLoadsTheApplicationsResources)
{
    const QByteArray pictured = "<html><body><img id=\"pic\" src=\"qrc:/bundle/images/Tick.png\""
                                " onload=\"document.title = 'loaded'\" onerror=\"document.title = 'blocked'\">"
                                "</body></html>";
    const QString engineFolder = QFileInfo(TestSupport::readerEnginePage()).path();
    write(engineFolder + s("/qrc.html"), pictured);
    write(book("qrc.html"), pictured);
    ASSERT_TRUE(QFileInfo::exists(s(":/bundle/images/Tick.png")));
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own page" : "engine's page");
        ReaderWebTesting::UiLogLines log;
        if (own)
            openOwn("qrc.html");
        else
            open(engineFolder + s("/qrc.html"));
        EXPECT_EQ(waitForText(page(), s("document.title"), s("blocked")).toStdString(), "blocked");
        EXPECT_EQ(text("String(document.getElementById('pic').naturalWidth)").toStdString(), "0");
        EXPECT_EQ(log.count(s("reader request for the application's resources blocked")), 1);
        screen->close();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));
    }
}

// A navigation of any frame to a local file loads only inside the page's
// folders; a book's own page goes only to its own book's addresses of the
// product scheme, never to a local file.
TEST_F(ReaderScreen, NavigationsStayInsideThePagesFolders)
{
    const QString settings = DataFolders::shared().dataDownloadPath() + s("/.Settings.plist");
    write(settings, "<plist/>");
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    write(DataFolders::shared().productDownloadPath() + s("/8/index.html"), "<html>8</html>");
    struct Case
    {
        QUrl url;
        bool loads;
    };
    const auto check = [&](const char *page, std::initializer_list<Case> cases) {
        for (const Case &c : cases) {
            for (const bool mainFrame : {true, false})
                EXPECT_EQ(screen->decideNavigation(c.url, mainFrame), c.loads)
                    << page << " " << c.url.toString().toStdString() << (mainFrame ? " main frame" : " sub-frame");
        }
    };
    open();
    ASSERT_EQ(shown(), s("ready"));
    check("engine page",
          {{QUrl::fromLocalFile(book("index.html")), true},
           {QUrl::fromLocalFile(settings), false},
           {QUrl::fromLocalFile(DataFolders::shared().productDownloadPath() + s("/8/index.html")), false},
           {QUrl(s("file:///etc/passwd")), false},
           {ProductScheme::urlFor(s("7"), s("index.html")), false}});
    screen->close();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));

    openOwn("index.html");
    ASSERT_EQ(
        waitForText(page(), s("document.querySelector('h2') && document.querySelector('h2').textContent"), s("x")),
        s("x"));
    check("own page", {{ProductScheme::urlFor(s("7"), s("other.html")), true},
                       {ProductScheme::urlFor(s("8"), s("index.html")), false},
                       {QUrl::fromLocalFile(book("index.html")), false},
                       {QUrl::fromLocalFile(settings), false},
                       {QUrl(s("about:srcdoc")), false},
                       {QUrl(s("data:text/html,x")), false},
                       {QUrl(s("blob:dodizi-product://p7/0b7e3a9c-5f1d-4c1e-9a51-8e1c6f3d2b40")), false},
                       {QUrl(s("javascript:1")), false}});
    EXPECT_TRUE(screen->decideNavigation(QUrl(s("about:blank")), false));
}

// Only a link the user clicks opens in the browser, once: a script's
// navigation, a click a script made, a click the page cancelled to go
// somewhere of its own and a link for another window open nothing.
TEST_F(ReaderScreen, OnlyALinkTheUserClicksOpensTheBrowser)
{
    // Three links one above the other, 40 pixels high from the top at 0, 50 and 100.
    write(book("links.html"),
          "<html><head><style>a { position: absolute; left: 0; width: 300px; height: 40px; display: block }"
          "</style></head><body style=\"margin: 0\">"
          "<a id=\"plain\" href=\"http://127.0.0.1:9/plain\" style=\"top: 0\">plain</a>"
          "<a id=\"cancelled\" href=\"http://127.0.0.1:9/cancelled\" style=\"top: 50px\">cancelled</a>"
          "<a id=\"blank\" href=\"http://127.0.0.1:9/blank\" target=\"_blank\" style=\"top: 100px\">blank</a>"
          "<script>document.getElementById('cancelled').addEventListener('click', function (e) {"
          "  e.preventDefault(); location.href = 'http://127.0.0.1:9/stolen?d=secret'; });</script>"
          "</body></html>");
    ReaderWebTesting::UiLogLines log;
    openOwn("links.html");
    ASSERT_EQ(waitForText(page(), s("String(!!document.getElementById('blank'))"), s("true")), s("true"));
    const QString refused = s("reader navigation to a web address refused");

    evaluate(page(), s("location.href = 'http://127.0.0.1:9/script?d=secret'; 1"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return log.count(refused) == 1; }, 10000));
    evaluate(page(), s("document.getElementById('plain').click(); 1"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return log.count(refused) == 2; }, 10000));
    clickAt(QPoint(20, 70));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return log.count(refused) == 3; }, 10000));
    clickAt(QPoint(20, 120));
    // The click's reports come in order: the last one's arrival shows the earlier ones sent nothing.
    clickAt(QPoint(20, 20));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !browser.opened.isEmpty(); }, 10000));
    EXPECT_EQ(browser.encoded(), QStringList{s("http://127.0.0.1:9/plain")});
    EXPECT_EQ(page()->url().adjusted(QUrl::RemoveFragment), ProductScheme::urlFor(s("7"), s("links.html")));
}

// One Close shows at a time: the engine's own on its page, the screen's bar on a
// book's own page (which has none) and wherever the main frame left the engine's page.
TEST_F(ReaderScreen, OneCloseShowsForEachKindOfPage)
{
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    open();
    ASSERT_EQ(shown(), s("ready"));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return !screen->closeButton()->isVisible(); }));
    EXPECT_EQ(text("String(document.getElementById('close').getClientRects().length > 0)"), s("true"));
    evaluate(page(), s("location.href = '%1'").arg(QUrl::fromLocalFile(book("index.html")).toString()));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return screen->closeButton()->isVisible(); }, 20000));
    screen->close();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));

    openOwn("index.html");
    EXPECT_TRUE(screen->closeButton()->isVisible());
}

// The screen's first frame, before the engine's page has drawn anything, already shows the bar (with its
// Close) over the page's colour; once page 1 is in, the page's own bar is uncovered.
TEST_F(ReaderScreen, TheFirstFrameShowsTheBarUntilPageOneIsIn)
{
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    open();
    const QImage first = screen->grab().toImage();
    EXPECT_EQ(first.pixelColor(2, 20), QColor(51, 83, 173));
    EXPECT_EQ(first.pixelColor(first.width() / 2, first.height() / 2), QColor(Qt::white));
    EXPECT_TRUE(screen->closeButton()->isVisible());
    const QWidget *bar = screen->closeButton()->parentWidget();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, screen->width(), bar->height()));
    // Laid over the page, not above it: the page does not move when the bar goes.
    EXPECT_EQ(screen->webView()->geometry().top(), 0);
    // And still: a busy indicator's every step would be a frame of the whole window, composed beside the
    // page's while its script works towards page 1.
    EXPECT_FALSE(screen->activityIndicator()->isVisible());

    ASSERT_EQ(shown(), s("ready"));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return !screen->closeButton()->isVisible(); }));
    EXPECT_EQ(screen->webView()->geometry().top(), 0);
}

// A load that gives way to another (a page made ahead whose engine page was still loading when the book came)
// ends as failed; the book's load then succeeds: the bar goes back over the page, and goes once page 1 is in.
// It never stays above the page, pushing the engine's page down under a second bar.
TEST_F(ReaderScreen, ABarBroughtAboveByALoadThatGaveWayGoesOncePageOneIsIn)
{
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    open();
    Q_EMIT page()->loadFinished(false);
    ASSERT_EQ(shown(), s("ready"));
    EXPECT_TRUE(TestSupport::runMainUntil(
        [&] { return !screen->closeButton()->isVisible() && screen->webView()->geometry().top() == 0; }));
}

// The engine's page has the only Close; when its process dies the page is blank and answers nothing, so the
// screen's bar comes back with a message, and its Close and Escape close without asking the page. A voice
// reading the page aloud stops with it: nothing is left to stop it but the Close.
TEST_F(ReaderScreen, WhenThePagesProcessDiesTheBarComesBackAndClosesIt)
{
    RecordingSpeech speech;
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    const struct
    {
        const char *name;
        bool escape;
    } cases[] = {{"Escape", true}, {"Close", false}};
    int expectedPushes = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        ASSERT_EQ(shown(), s("ready"));
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return !screen->closeButton()->isVisible(); }));
        evaluate(page(), s("document.getElementById('read-aloud').click()"));
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return speech.speaking(); }));
        speech.calls.clear();
        const qint64 pid = page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return screen->closeButton()->isVisible(); }, 20000));
        EXPECT_FALSE(speech.speaking());
        EXPECT_EQ(speech.calls, QStringList{s("stop")});
        const auto *message = screen->findChild<QLabel *>(s("labelPageEnded"));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(), CustomLocalizedString("ID_READER_PAGE_ENDED_MESSAGE"));
        EXPECT_FALSE(screen->bridgeAnswers());
        // The page's input widget had the keyboard and is gone with the process: in the application's window a
        // key would then reach the main window, past the screen, unless the screen took the keyboard.
        EXPECT_EQ(screen->focusWidget(), screen.get());

        if (c.escape) {
            // Where a key of the keyboard goes: the window's focus widget, else the window.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QWidget *focused = QApplication::focusWidget();
            QApplication::sendEvent(focused ? focused : screen->window(), &escape);
        } else {
            screen->closeButton()->click();
        }
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));
        EXPECT_EQ(pushes(), ++expectedPushes);
        screen.reset();
        PresentationStack::shared().clear();
    }
}

TEST_F(ReaderScreen, AnOpeningMadeAheadStillHasAFreshProfileOfItsOwn)
{
    write(book("book.json"), R"({"title": "Seven seas", "pages": ["p/one.html"]})");
    write(book("p/one.html"), "<html><body><p>one</p></body></html>");
    open();
    ASSERT_EQ(shown(), s("ready"));
    evaluate(page(), s("localStorage.setItem('left', 'behind')"));
    ASSERT_EQ(text("localStorage.getItem('left')"), s("behind"));
    screen->close();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));

    // The close readies the next opening: its page's process is up and the engine's page loaded
    // before the screen exists. A page load on a loaded machine takes as long as the other engine waits allow.
    ASSERT_TRUE(TestSupport::runMainUntil([] { return ReaderViewController::nextOpeningReady(); }, 20000));
    open();
    EXPECT_NE(page()->renderProcessPid(), 0);
    EXPECT_FALSE(ReaderViewController::nextOpeningReady());
    ASSERT_EQ(shown(), s("ready"));
    // The book came to the engine's page loaded ahead, by its launch fragment alone: one document, whose
    // history holds the page without a book and then the book.
    EXPECT_EQ(text("String(history.length)"), s("2"));
    EXPECT_TRUE(screen->profile()->isOffTheRecord());
    EXPECT_EQ(text("String(localStorage.getItem('left'))"), s("null"));
    EXPECT_EQ(text("document.getElementById('page').textContent.trim()"), s("one"));
}

// Page 1 is in the log for every opening, the one on the page made ahead too (its book comes by the launch
// fragment alone, with no finished load of its own).
TEST_F(ReaderScreen, EveryOpeningLogsItsPageOne)
{
    write(book("book.json"), R"({"title": "Seven seas", "pages": ["p/one.html"]})");
    write(book("p/one.html"), "<html><body><p>one</p></body></html>");
    for (const bool madeAhead : {false, true}) {
        SCOPED_TRACE(madeAhead ? "the next opening, on the page made ahead" : "an opening");
        if (madeAhead) {
            ASSERT_TRUE(TestSupport::runMainUntil([] { return ReaderViewController::nextOpeningReady(); }, 20000));
        }
        ReaderWebTesting::UiLogLines log;
        open();
        ASSERT_EQ(shown(), s("ready"));
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return log.count(s("reader page 1 in")) > 0; }, 10000));
        TestSupport::processMainQueue();
        const QStringList lines = log.matching("reader page 1 in");
        ASSERT_EQ(lines.size(), 1) << lines.join(s(" | ")).toStdString();
        EXPECT_TRUE(lines.first().endsWith(QUrl::fromLocalFile(TestSupport::readerEnginePage()).toDisplayString()))
            << lines.first().toStdString();
        screen->close();
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));
        screen.reset();
        PresentationStack::shared().clear();
    }
}

TEST_F(ReaderScreen, CommandsReachTheBridgeAndRepliesComeAfterTheCall)
{
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    open();
    ASSERT_EQ(shown(), s("ready"));
    EXPECT_EQ(text("window.got = []; window.onReply = function (t) { window.got.push(t); };"
                   "ostrelMac.callbackFromOstrel('saveDataInProductsInfoTable', JSON.stringify({transactionId: 'T1',"
                   " content_id: '7', type_id: 1, userName: 'pupil'}));"
                   "ostrelMac.callbackFromOstrel('getDataFromProductsInfoTable', JSON.stringify({userName: 'pupil',"
                   " content_id: '7', type_id: 1, responseFunction: 'onReply'}));"
                   "String(window.got.length)"),
              s("0"));
    EXPECT_EQ(waitForText(page(), s("String(window.got.length)"), s("1")), s("1"));
    EXPECT_EQ(text("JSON.parse(window.got[0]).annotations.object.transactionId"), s("T1"));
    EXPECT_EQ(stored(), QStringList{s("T1")});
}

// Calls made before the channel is up wait and keep their order; the data keep
// their kind; a page navigated to, or one that takes the launch address later,
// gets nothing.
TEST_F(ReaderScreen, TheBooksOwnPageHasTheBridgeAndPagesNavigatedToHaveNone)
{
    write(book("own.html"),
          "<html><head><script>"
          "window.got = [];"
          "window.onReply = function (t) { window.got.push(JSON.parse(t).annotations.object); };"
          "var save = function (id) { ostrelMac.callbackFromOstrel('saveDataInProductsInfoTable',"
          "  JSON.stringify({transactionId: id, content_id: '7', type_id: 2, userName: 'pupil'})); };"
          "save('A'); save('B');"
          "ostrelMac.callbackFromOstrel('getDataFromProductsInfoTable',"
          "  JSON.stringify({userName: 'pupil', content_id: '7', type_id: 2, responseFunction: 'onReply'}));"
          "ostrelMac.callbackFromOstrel('closeBrowser', 0);"
          "ostrelMac.callbackFromOstrel('closeBrowser', {});"
          "ostrelMac.callbackFromOstrel('closeBrowser', '{}');"
          "</script></head><body><h2>Own</h2></body></html>");
    write(book("other.html"), "<html><body><script>"
                              "ostrelMac.callbackFromOstrel('saveDataInProductsInfoTable', JSON.stringify("
                              "{transactionId: 'C', content_id: '7', type_id: 2, userName: 'pupil'}));"
                              "try { history.pushState(null, '', 'own.html'); } catch (e) {}"
                              "ostrelMac.callbackFromOstrel('saveDataInProductsInfoTable', JSON.stringify("
                              "{transactionId: 'D', content_id: '7', type_id: 2, userName: 'pupil'}));"
                              "document.title = 'sent';"
                              "</script></body></html>");
    openOwn("own.html");
    // Both saves were in before the read: the reply holds them in order.
    EXPECT_EQ(waitForText(page(),
                          s("window.got && window.got.length ? window.got[0].map(function (o) {"
                            " return o.transactionId; }).join() : ''"),
                          s("A,B")),
              s("A,B"));
    EXPECT_FALSE(closed());

    evaluate(page(), s("location.href = 'other.html'"));
    ASSERT_EQ(waitForText(page(), s("document.title"), s("sent")), s("sent"));
    evaluate(page(), s("ostrelMac.callbackFromOstrel('closeBrowser', null)"));
    TestSupport::processMainQueue();
    EXPECT_EQ(stored(), (QStringList{s("A"), s("B")}));
    EXPECT_FALSE(closed());

    // Back at the launch page, "closeBrowser" with null closes, in any case.
    evaluate(page(), s("location.href = 'own.html'"));
    ASSERT_EQ(waitForText(page(), s("String(window.got && window.got.length)"), s("1")), s("1"));
    evaluate(page(), s("ostrelMac.callbackFromOstrel('CLOSEBROWSER', null)"));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));
    EXPECT_EQ(pushes(), 1);
}

// Read-aloud through the screen's bridge: the page's button follows the
// synthesizer, and the close stops a speech with the page still told.
TEST_F(ReaderScreen, ReadAloudFollowsTheSpeechAndTheCloseStopsIt)
{
    RecordingSpeech speech;
    write(book("index.html"), "<html><body><p>Gulls over the wall.</p></body></html>");
    open();
    ASSERT_EQ(shown(), s("ready"));
    // Counts the page's "stopSpeaker" calls, its own handling kept.
    evaluate(page(), s("window.stops = 0; var own = window.stopSpeaker;"
                       " window.stopSpeaker = function () { window.stops++; return own.apply(this, arguments); }"));
    const QString pressed = s("document.getElementById('read-aloud').getAttribute('aria-pressed')");

    evaluate(page(), s("document.getElementById('read-aloud').click()"));
    ASSERT_EQ(waitForText(page(), pressed, s("true")), s("true"));
    EXPECT_TRUE(speech.speaking());
    ASSERT_FALSE(speech.calls.isEmpty());
    EXPECT_EQ(speech.calls.last(), s("speak:Gulls over the wall."));
    speech.finish();
    EXPECT_EQ(waitForText(page(), pressed, s("false")), s("false"));
    EXPECT_EQ(text("String(window.stops)"), s("1"));

    // Closed while speaking (a selection this time: the finished page's text
    // again would switch off; another text is a stop, then the speech): the
    // synthesizer stops, the page hears it once more, the bridge is gone.
    evaluate(page(), s("var r = document.createRange(); r.setStart(document.querySelector('#page p').firstChild, 0);"
                       " r.setEnd(document.querySelector('#page p').firstChild, 5);"
                       " getSelection().removeAllRanges(); getSelection().addRange(r);"
                       " document.getElementById('read-aloud').click()"));
    ASSERT_EQ(waitForText(page(), pressed, s("true")), s("true"));
    EXPECT_EQ(speech.calls.last(), s("speak:Gulls"));
    EXPECT_EQ(text("String(window.stops)"), s("2"));
    evaluate(page(), s("window.stops = 0"));
    speech.calls.clear();
    screen->close();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return closed(); }));
    EXPECT_EQ(speech.calls, QStringList{s("stop")});
    EXPECT_FALSE(speech.speaking());
    EXPECT_EQ(waitForText(page(), s("String(window.stops)"), s("1")), s("1"));
    EXPECT_EQ(text("document.getElementById('read-aloud').getAttribute('aria-pressed')"), s("false"));
    EXPECT_EQ(screen->bridge(), nullptr);
    // A late end of speech reaches nothing.
    speech.finish();
    TestSupport::processMainQueue();
    EXPECT_EQ(text("String(window.stops)"), s("1"));
}

// The page opens a document or the browser only on a click or key press of
// the user's, one thing for each; its own calls and the clicks and keys its
// scripts make open nothing. Only documents inside the book open.
TEST_F(ReaderScreen, OnlyTheUsersClickOrKeyLetsThePageOpenSomething)
{
    write(book("notes/Read me.TXT"), "note\n");
    write(book("../../.Settings.plist"), "secret\n");
    // Three buttons one above the other, 40 pixels high from the top at 0, 50 and 100; the key "w".
    write(book("opens.html"),
          "<html><head><style>button { position: absolute; left: 0; width: 300px; height: 40px }</style></head>"
          "<body style=\"margin: 0\">"
          "<button id=\"doc\" style=\"top: 0\">doc</button>"
          "<button id=\"web\" style=\"top: 50px\">web</button>"
          "<button id=\"outside\" style=\"top: 100px\">outside</button>"
          "<script>"
          "function on(id, name, data) { document.getElementById(id).addEventListener('click', function () {"
          "  ostrelMac.callbackFromOstrel(name, data); }); }"
          "on('doc', 'contentNoteDoc', 'notes/Read%20me.TXT');"
          "on('web', 'contentNoteWebLink', 'http://127.0.0.1:9/web?d=secret');"
          "on('outside', 'contentNoteDoc', '..%2F..%2F.Settings.plist');"
          "document.addEventListener('keydown', function (e) { if (e.key === 'w') {"
          "  ostrelMac.callbackFromOstrel('contentNoteWebLink', 'http://127.0.0.1:9/key');"
          "  ostrelMac.callbackFromOstrel('contentNoteDoc', 'notes/Read%20me.TXT'); } });"
          "</script></body></html>");
    ReaderWebTesting::UiLogLines log("dodizi.reader.bridge");
    const QString refused = s("refused: the user did not just click or press a key");
    openOwn("opens.html");
    ASSERT_EQ(waitForText(page(), s("String(!!document.getElementById('outside'))"), s("true")), s("true"));

    evaluate(page(), s("ostrelMac.callbackFromOstrel('contentNoteDoc', 'notes/Read%20me.TXT');"
                       "ostrelMac.callbackFromOstrel('contentNoteWebLink', 'http://127.0.0.1:9/script');"
                       "ostrelMac.callbackFromOstrel('define', 'tide');"
                       "document.getElementById('doc').click();"
                       "document.getElementById('web').dispatchEvent(new MouseEvent('click', {bubbles: true}));"
                       "document.dispatchEvent(new KeyboardEvent('keydown', {key: 'w', bubbles: true})); 1"));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return log.count(refused) == 7; }, 10000)) << log.count(refused);
    TestSupport::processMainQueue();
    EXPECT_EQ(documents.opened, QStringList());
    EXPECT_EQ(browser.encoded(), QStringList());

    clickAt(QPoint(20, 20));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !documents.opened.isEmpty(); }, 10000));
    clickAt(QPoint(20, 70));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !browser.opened.isEmpty(); }, 10000));
    clickAt(QPoint(20, 120));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !ui.alertMessages().isEmpty(); }, 10000));
    // A key of the user's: the first of its two openings only.
    screen->window()->activateWindow();
    screen->webView()->setFocus();
    pressKeyAsTheUser(Qt::Key_W, s("w"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return log.count(refused) == 8; }, 10000)) << log.count(refused);
    TestSupport::processMainQueue();
    EXPECT_EQ(documents.opened, QStringList{QFileInfo(book("notes/Read me.TXT")).canonicalFilePath()});
    EXPECT_EQ(browser.encoded(), (QStringList{s("http://127.0.0.1:9/web?d=secret"), s("http://127.0.0.1:9/key")}));
    EXPECT_EQ(ui.alertMessages(), QStringList{CustomLocalizedString("ID_CONTENT_NOTE_ALERT_MSG")});
}

// One press of the user's lets the page open one thing, though the browser
// follows it with a second trusted event: a label's click with its box's, a
// key going down with the click of the button it falls on.
TEST_F(ReaderScreen, OnePressOfTheUsersOpensOneThing)
{
    write(book("press.html"),
          "<html><head><style>#label, #go { position: absolute; left: 0; width: 300px; height: 40px }</style></head>"
          "<body style=\"margin: 0\">"
          "<label id=\"label\" style=\"top: 0; display: block\">agree <input type=\"checkbox\" id=\"box\"></label>"
          "<button id=\"go\" style=\"top: 50px\">go</button>"
          "<script>"
          "document.addEventListener('click', function (e) {"
          "  ostrelMac.callbackFromOstrel('contentNoteWebLink', 'http://127.0.0.1:9/click?on=' + e.target.id); });"
          "document.getElementById('go').addEventListener('keydown', function (e) { if (e.key === 'Enter')"
          "  ostrelMac.callbackFromOstrel('contentNoteWebLink', 'http://127.0.0.1:9/key'); });"
          "</script></body></html>");
    ReaderWebTesting::UiLogLines log("dodizi.reader.bridge");
    const QString refused = s("refused: the user did not just click or press a key");
    openOwn("press.html");
    ASSERT_EQ(waitForText(page(), s("String(!!document.getElementById('go'))"), s("true")), s("true"));
    // Both events of each press have come once the page has asked twice.
    const auto asked = [&](qsizetype times) {
        return TestSupport::runMainUntil([&] { return browser.opened.size() + log.count(refused) >= times; }, 10000);
    };

    clickAt(QPoint(20, 20));
    ASSERT_TRUE(asked(2));
    ASSERT_EQ(text("String(document.getElementById('box').checked)"), s("true"));
    screen->window()->activateWindow();
    evaluate(page(), s("document.getElementById('go').focus(); 1"));
    pressKeyAsTheUser(Qt::Key_Return, s("\r"));
    ASSERT_TRUE(asked(4));
    TestSupport::processMainQueue();
    EXPECT_EQ(browser.encoded(), (QStringList{s("http://127.0.0.1:9/click?on=label"), s("http://127.0.0.1:9/key")}))
        << browser.encoded().join(s(" ")).toStdString();
    EXPECT_EQ(log.count(refused), 2);
}

// A key held down is one press, however the window system sends its repeats: marked as repeats, or as X11's
// auto-repeat does, a release and a fresh press at the same moment. A press after the key was let go is another.
TEST_F(ReaderScreen, AHeldKeyIsOnePress)
{
    write(book("held.html"),
          "<html><body style=\"margin: 0\"><button id=\"go\">go</button><script>"
          "document.getElementById('go').addEventListener('keydown', function (e) { if (e.key === 'Enter')"
          "  ostrelMac.callbackFromOstrel('contentNoteWebLink', 'http://127.0.0.1:9/key'); });"
          "</script></body></html>");
    ReaderWebTesting::UiLogLines log("dodizi.reader.bridge");
    const QString refused = s("refused: the user did not just click or press a key");
    openOwn("held.html");
    ASSERT_EQ(waitForText(page(), s("String(!!document.getElementById('go'))"), s("true")), s("true"));
    screen->window()->activateWindow();
    evaluate(page(), s("document.getElementById('go').focus(); 1"));
    QWidget *target = screen->webView()->focusProxy() ? screen->webView()->focusProxy() : screen->webView();
    // The engine stamps each key event as it takes it, not with the time the event carries: a release and a
    // press sent one after the other are as close as X11's repeat.
    const auto send = [&](QEvent::Type type, bool repeat) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, s("\r"), repeat);
        QApplication::sendEvent(target, &key);
    };
    const struct
    {
        const char *name;
        bool marked;
    } cases[] = {{"repeats marked", true}, {"X11's release and press", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype opened = browser.opened.size();
        const qsizetype refusals = log.count(refused);
        // Held: the press, then 25 repeats.
        send(QEvent::KeyPress, false);
        for (int repeat = 0; repeat < 25; ++repeat) {
            send(QEvent::KeyRelease, c.marked);
            send(QEvent::KeyPress, c.marked);
        }
        // The page asked 26 times: once on the press, once on each repeat.
        ASSERT_TRUE(TestSupport::runMainUntil(
            [&] { return browser.opened.size() - opened + log.count(refused) - refusals >= 26; }, 10000));
        // Let go, and left up longer than a hand takes to press again: the next case's press is a new one.
        send(QEvent::KeyRelease, false);
        TestSupport::runMainUntil([] { return false; }, 200);
        EXPECT_EQ(browser.opened.size() - opened, 1);
        EXPECT_EQ(log.count(refused) - refusals, 25);
    }
}

TEST_F(ReaderScreen, AboutBlankResetsAtOnceWithoutPushingTheReaderData)
{
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    open();
    ASSERT_EQ(shown(), s("ready"));
    ui.calls.clear();
    evaluate(page(), s("location.href = 'about:blank'"));
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return closed(); }, 10000));
    EXPECT_EQ(pushes(), 0);
    EXPECT_TRUE(ui.calls.contains(s("cookies:delete"))) << ui.calls.join(s(" ")).toStdString();
    // Closed already: Close does nothing more.
    screen->close();
    TestSupport::processMainQueue();
    EXPECT_EQ(pushes(), 0);
}

TEST_F(ReaderScreen, AlertsNewWindowsAndTheUserAgent)
{
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    // Each page keeps the user agent it was loaded with.
    write(book("a.html"), "<html><head><script>window.ua = navigator.userAgent;</script></head><body>a</body></html>");
    write(book("b.html"), "<html><head><script>window.ua = navigator.userAgent;</script></head><body>b</body></html>");
    openOwn("a.html");
    ASSERT_EQ(waitForText(page(), s("document.body && document.body.textContent"), s("a")), s("a"));
    // The first load goes without the suffix.
    const QString first = text("window.ua");
    EXPECT_FALSE(first.contains(s("mackelora"))) << first.toStdString();

    // An alert returns at once (a shown one would hold the script).
    EXPECT_EQ(text("alert('hello'); 'after'"), s("after"));
    EXPECT_EQ(text("String(window.open('b.html') === null)"), s("true"));
    TestSupport::processMainQueue();
    EXPECT_EQ(page()->url().path(), s("/a.html"));

    for (const char *next : {"b.html", "a.html"}) {
        evaluate(page(), s("location.href = '%1'").arg(s(next)));
        ASSERT_EQ(waitForText(page(), s("document.body && document.body.textContent"), s(next).left(1)),
                  s(next).left(1));
        EXPECT_EQ(text("window.ua"), first + s(" mackelora"));
    }
}

TEST_F(ReaderScreen, StyleSheetsAreAskedForWithANumber)
{
    struct Case
    {
        const char *url;
        quint32 random;
        const char *expected; // empty: unchanged
    };
    const Case cases[] = {
        {"file:///b/s.css", 0, "file:///b/s.css?v=0"},
        {"http://h/b/S.CSS", 0xffffffffu, "http://h/b/S.CSS?v=15"},
        {"http://h/b/s.css", 0x12345677u, "http://h/b/s.css?v=7"},
        {"http://h/b/a.css?x", 3, ""},
        {"http://h/b/a.scss", 3, ""},
        {"http://h/b.css/a.js", 3, ""},
        {"http://h/b/a.png", 3, ""},
        {"http://h/b/css", 3, ""},
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> address = ReaderRequestInterceptor::styleSheetAddress(QUrl(s(c.url)), c.random);
        EXPECT_EQ(address ? address->toString() : QString(), s(c.expected)) << c.url;
    }

    // A style sheet of the page still arrives, with its number.
    write(book("a.css"), "body { background-color: rgb(9, 8, 7); }\n");
    write(book("a.html"), "<html><head><link rel=\"stylesheet\" href=\"a.css\"></head><body>a</body></html>");
    openOwn("a.html");
    EXPECT_EQ(waitForText(page(), s("getComputedStyle(document.body).backgroundColor"), s("rgb(9, 8, 7)")),
              s("rgb(9, 8, 7)"));
}

// A click on the page's file control asks the screen's chooser, once a click;
// nothing else opens.
TEST_F(ReaderScreen, TheFileControlAsksTheScreensChooser)
{
    write(book("f.html"), "<html><body style=\"margin: 0\"><input id=\"f\" type=\"file\""
                          " style=\"position: absolute; left: 0; top: 0; width: 300px; height: 60px\"></body></html>");
    int asked = 0;
    ReaderViewController::setFileChooser([&](QWidget *) {
        ++asked;
        return QString();
    });
    openOwn("f.html");
    ASSERT_EQ(waitForText(page(), s("String(!!document.getElementById('f'))"), s("true")), s("true"));
    for (int click = 1; click <= 2; ++click) {
        clickAt(QPoint(20, 20));
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return asked == click; }, 10000)) << click;
    }
    ReaderViewController::setFileChooser({});
}

// The file control's dialog opens where every file dialog of the run opens:
// the Pictures folder, then the folder of the last file chosen (the page's own
// choice counts for the other dialogs too), never the working folder.
TEST_F(ReaderScreen, TheFileControlsDialogOpensWhereEveryFileDialogOpens)
{
    write(book("f.html"), "<html><body style=\"margin: 0\"><input id=\"f\" type=\"file\""
                          " style=\"position: absolute; left: 0; top: 0; width: 300px; height: 60px\"></body></html>");
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(pictures));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    write(elsewhere.filePath(s("notes.txt")), "n");
    ASSERT_NE(QDir::currentPath(), QDir(pictures).absolutePath());
    FileChooser::forgetLastFolder();
    openOwn("f.html");
    ASSERT_EQ(waitForText(page(), s("String(!!document.getElementById('f'))"), s("true")), s("true"));

    const struct
    {
        const char *step;
        QString answer; // empty: cancelled
        QString expectedStart;
        const char *expectedFile; // what the control holds after the answer
    } steps[] = {
        {"first: the Pictures folder; cancelled", {}, pictures, ""},
        {"a cancel changes nothing; a file chosen elsewhere", elsewhere.filePath(s("notes.txt")), pictures,
         "notes.txt"},
        {"next: the folder of that choice", elsewhere.filePath(s("notes.txt")), elsewhere.path(), "notes.txt"},
    };
    for (const auto &step : steps) {
        // The dialog runs its own loop inside the click: a timer answers it as the user would.
        QString opened;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(widget);
                if (!dialog || !dialog->isVisible())
                    continue;
                opened = QDir(dialog->directory()).absolutePath();
                answerer.stop();
                auto *name = dialog->findChild<QLineEdit *>(s("fileNameEdit"));
                auto *buttons = dialog->findChild<QDialogButtonBox *>();
                QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
                if (step.answer.isEmpty() || !name || !open) {
                    dialog->reject();
                } else {
                    name->setText(step.answer); // the file's full path typed, then Open
                    open->click();
                }
                return;
            }
        });
        answerer.start(20);
        clickAt(QPoint(20, 20));
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return !opened.isEmpty(); }, 10000)) << step.step;
        EXPECT_EQ(opened, QDir(step.expectedStart).absolutePath()) << step.step;
        EXPECT_EQ(waitForText(page(), s("Array.from(document.getElementById('f').files).map(f => f.name).join()"),
                              s(step.expectedFile)),
                  s(step.expectedFile))
            << step.step;
    }
    // The attachment dialogs of the picker now start there too.
    EXPECT_EQ(FileChooser::startFolder(), QDir(elsewhere.path()).absolutePath());
    FileChooser::forgetLastFolder();
}

TEST_F(ReaderScreen, TheContextMenuHasNoReload)
{
    QMenu menu;
    for (const char *title : {"Back", "&Reload", "RELOAD", "Reload page", "Copy"})
        menu.addAction(s(title));
    ReaderWebView::removeReload(&menu);
    QStringList left;
    for (QAction *action : menu.actions())
        left << action->text();
    EXPECT_EQ(left, (QStringList{s("Back"), s("Reload page"), s("Copy")}));
}
