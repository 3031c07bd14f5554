// The reader screen and our reader engine's page: a book shown a page at a
// time in its theme, its pages inert, the screen closed by its button or Escape.
#include "ReaderWebTesting.h"

#include "core/bookshelf/ReaderLaunchURL.h"
#include "core/state/DataFolders.h"
#include "core/ui/PresentationStack.h"
#include "support/ReaderEngineSupport.h"
#include "support/RecordingUi.h"
#include "ui/reader/ReaderViewController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

namespace {

using ReaderWebTesting::evaluate;
using ReaderWebTesting::waitForText;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const char kPng[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==";

class ReaderScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        DataFolders::shared().setDirectoryPathForDownloadProducts();
        ASSERT_TRUE(TestSupport::placeReaderEngine());
        theme = DataFolders::shared().productDownloadPath() + s("/UserData/ReaderThemes/t1/ostrel-0.3.9.css");
        write(theme, "body { background-color: rgb(1, 2, 3); }\n");
    }
    void TearDown() override
    {
        if (screen)
            screen->close();
        screen.reset();
        PresentationStack::shared().clear();
        TestSupport::processMainQueue();
    }
    static void write(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    static QString book(const char *name) { return DataFolders::shared().productDownloadPath() + s("/7/") + s(name); }
    // The reader screen on the engine's page for book 7, shown.
    void open()
    {
        ReaderLaunchURL::Parameters p;
        p.pagePath = TestSupport::readerEnginePage();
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
    QWebEnginePage *page() const { return screen->webView()->page(); }
    QString shown() { return waitForText(page(), s("document.body && document.body.dataset.state"), s("ready")); }
    QString text(const char *script) { return evaluate(page(), s(script)).toString(); }

    QString theme;
    RecordingUi ui;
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

TEST_F(ReaderScreen, OnlyTheLaunchPageMayBeShownAndCloseOrEscapeEndsIt)
{
    write(book("index.html"), "<html><body><h2>x</h2></body></html>");
    open();
    ASSERT_EQ(shown(), s("ready"));
    const QUrl launch = screen->ostrelLaunchURL();
    struct Case
    {
        QUrl url;
        bool allowed;
    };
    const Case cases[] = {
        {launch, true},
        {launch.adjusted(QUrl::RemoveFragment), true},
        {QUrl::fromLocalFile(book("index.html")), false},
        {QUrl(s("http://127.0.0.1:9/")), false},
        {QUrl(s("about:blank")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(screen->decideNavigation(c.url), c.allowed) << c.url.toString().toStdString();
    EXPECT_EQ(screen->webView()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_TRUE(screen->profile()->isOffTheRecord());

    ASSERT_TRUE(PresentationStack::shared().contains(screen.get()));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(screen->webView()->focusProxy() ? screen->webView()->focusProxy() : screen->webView(),
                            &escape);
    EXPECT_FALSE(PresentationStack::shared().contains(screen.get()));

    open();
    ASSERT_TRUE(PresentationStack::shared().contains(screen.get()));
    screen->closeButton()->click();
    EXPECT_FALSE(PresentationStack::shared().contains(screen.get()));
}
