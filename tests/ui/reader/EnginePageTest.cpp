// Our reader engine's page on its own, in a plain web page: a fake "ostrelMac"
// records every command the page sends, and the test answers it by calling
// the page's functions as the application does (one JSON text each).
#include "ReaderWebTesting.h"
#include "support/TestText.h"

#include "core/launch/ReaderLaunchURL.h"
#include "core/state/DataFolders.h"
#include "support/ReaderEngineSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace {

using ReaderWebTesting::book;
using ReaderWebTesting::evaluate;
using ReaderWebTesting::waitForText;
using ReaderWebTesting::write;

// The page, recording its console lines.
class ConsolePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    // Kept in the order of arrival for the life of the page; a test looks here for the line
    // reader:first-page.
    QStringList lines;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        // The base class is not called, so the messages go into the list only. Level, line and
        // source are dropped.
        lines << message;
    }
};

// Made in the page's world before any of its scripts, as the reader screen does.
// It answers the last-page question with %1 (none when empty), as the application would.
const char kFakeBridge[] = R"(
window.ostrelMac = { calls: [], lastPage: '%1', callbackFromOstrel: function (name, data) {
    window.ostrelMac.calls.push({ name: name, data: data });
    if (name === 'getLastPage' && window.ostrelMac.lastPage)
      setTimeout(function () { ostrelReader.lastPage(window.ostrelMac.lastPage); }, 0); } };
)";

// Selects the page's text from one offset to another (as a reader would with the mouse).
const char kSelect[] = R"((function (start, end) {
  var walker = document.createTreeWalker(document.getElementById('page'), NodeFilter.SHOW_TEXT);
  var range = document.createRange(), at = 0, begun = false;
  while (walker.nextNode()) {
    var node = walker.currentNode, length = node.data.length;
    if (!begun && start <= at + length) { range.setStart(node, start - at); begun = true; }
    if (begun && end <= at + length) { range.setEnd(node, end - at); break; }
    at += length;
  }
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  document.dispatchEvent(new Event('selectionchange'));
  return getSelection().toString();
}))";

// Each test gets a two-page book. Annotations are placed by character offsets in a page's text
// with its blocks run together: on page one, "Page one" is 0 to 8, "Waves" 8 to 13, "rolled" 14 to
// 20 and "the harbour wall." 26 to 43. Changing the text of page one moves the offsets used
// throughout the tests.
class EnginePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        // The book's files are written into the folders these calls set up, so they come first,
        // and a failure ends the set-up.
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        DataFolders::shared().setDirectoryPathForDownloadProducts();
        ASSERT_TRUE(TestSupport::placeReaderEngine());
        write(book("book.json"), R"({"title": "Seven seas", "pages": ["pages/one.html", "pages/two.html"]})");
        // The three links stand for three cases: a web address, a document beside the book with an
        // escaped space and a capital extension, and another page of the book.
        write(book("pages/one.html"), "<html><body><h2>Page one</h2><p>Waves rolled over the harbour wall.</p>"
                                      "<p><a id=\"web\" href=\"https://example.org/more?x=1\">More</a> and "
                                      "<a id=\"doc\" href=\"../notes/Read%20me.TXT\">read me</a> and "
                                      "<a id=\"other\" href=\"two.html\">on</a></p></body></html>");
        write(book("pages/two.html"), "<html><body><h2>Page two</h2><p>Gulls.</p></body></html>");
    }
    void TearDown() override
    {
        // The page goes before the queue is run, so nothing it left behind meets a living page.
        closePage();
        TestSupport::processMainQueue();
    }
    void closePage()
    {
        // The order is fixed: the view shows the page, and Qt requires a profile to outlive the
        // pages made with it.
        view.reset();
        page.reset();
        profile.reset();
    }

    // The engine page for book 7, shown; its first page ready.
    void open(const QString &corvelPath = {}, const QString &readerConfigPath = {})
    {
        // A test may call open() several times; each call starts over with a new page and no
        // recorded commands.
        closePage();
        // A profile made without a name keeps nothing on disk, so no storage passes from one
        // open() to the next.
        profile = std::make_unique<QWebEngineProfile>();
        page = std::make_unique<ConsolePage>(profile.get());
        // The engine is a local file that reads the book from other local files, so this is
        // allowed; the next line keeps the page from loading anything from the web.
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        QWebEngineScript bridge;
        bridge.setName(s("fake-bridge"));
        // Both settings are needed: the bridge must exist before the page's first script runs, and
        // in the same world, or those scripts would not see window.ostrelMac.
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        // The reply is put between single quotes in the script as it stands, so a test's reply
        // must not hold a single quote or a backslash.
        bridge.setSourceCode(s(kFakeBridge).arg(lastPageReply));
        // Inserted before the load, because a script is injected only into documents created after
        // it was added.
        page->scripts().insert(bridge);
        view = std::make_unique<QWebEngineView>();
        view->setPage(page.get());
        view->resize(900, 700);
        view->show();

        ReaderLaunchURL::Parameters p;
        p.pagePath = TestSupport::readerEnginePage();
        // Comes back as content_id in the commands, as userName does under its own name. The
        // tenant id is what picks the table in the reader configuration.
        p.productId = s("7");
        p.userName = s("pupil");
        p.tenantId = s("demoschool");
        p.productsFolder = DataFolders::shared().productDownloadPath() + s("/");
        // Empty in most tests; the note editor offers its attach button only when it is given.
        p.corvelPath = corvelPath;
        p.readerConfigPath = readerConfigPath;
        p.language = language;
        page->load(ReaderLaunchURL::url(p));
        // The page marks its own state on the body. Waiting for "ready" is what lets the tests
        // call the page's functions straight after open().
        ASSERT_EQ(waitForText(page.get(), s("document.body && document.body.dataset.state"), s("ready")), s("ready"));
    }

    // Runs the script in the page and gives its value as text. Scripts that ask for several things
    // join them into one string, so one comparison covers them all.
    QString text(const QString &script) { return evaluate(page.get(), script).toString(); }
    QString text(const char *script) { return text(s(script)); }
    // The added "true" gives the script a plain last value, whatever its own last expression would
    // have returned.
    void run(const QString &script) { evaluate(page.get(), script + s("; true")); }
    void run(const char *script) { run(s(script)); }
    // Calls the element's own click in the page, so neither its place on the screen nor the
    // keyboard focus matters.
    void click(const char *id) { run(QStringLiteral("document.getElementById('%1').click()").arg(s(id))); }
    // Puts the arguments behind the function text, as in "(function …)(14, 20)", and returns what
    // was really selected, here "rolled". The script also sends selectionchange itself, so the
    // page reacts without waiting for the browser's event.
    QString select(int start, int end) { return text(s(kSelect) + QStringLiteral("(%1, %2)").arg(start).arg(end)); }

    // Every command sent so far, in order.
    QJsonArray calls()
    {
        // The whole list crosses as one JSON text. A command whose data is undefined loses that
        // key on the way, while a null one keeps it.
        return QJsonDocument::fromJson(text("JSON.stringify(window.ostrelMac.calls)").toUtf8()).array();
    }
    // The commands of that name once at least count of them arrived.
    QJsonArray waitForCalls(const QString &name, int count = 1)
    {
        // Gives whatever had arrived when the count was reached or ten seconds were up. That can
        // be fewer or more than asked for, so callers check the size themselves.
        QJsonArray found;
        TestSupport::runMainUntil(
            [&] {
                // Each poll reads the full list from its start, so the earlier finds must be
                // dropped or they would be counted twice.
                found = {};
                for (const QJsonValue call : calls())
                    if (call[s("name")].toString() == name)
                        found.append(call);
                return found.size() >= count;
            },
            10000);
        return found;
    }
    static QJsonObject dataOf(const QJsonValue &call)
    {
        // A command's data is itself a JSON text. Anything that is not an object gives an empty
        // one, in which numbers read as 0; where 0 is the expected value, the tests therefore read
        // it with a default of -1.
        return QJsonDocument::fromJson(call[s("data")].toString().toUtf8()).object();
    }
    // Calls a page function with one JSON text, as the application answers.
    void answer(const QString &function, const QByteArray &json)
    {
        // Turns the text into a JavaScript string literal by way of JSON: the bytes {} become the
        // array ["{}"], and with its brackets cut off the literal "{}" is left. Quotes,
        // backslashes and line breaks are escaped on the way, so the function receives exactly the
        // given text.
        const QString literal = QString::fromUtf8(
            QJsonDocument(QJsonArray{QString::fromUtf8(json)}).toJson(QJsonDocument::Compact).chopped(1).mid(1));
        run(function + QLatin1Char('(') + literal + QLatin1Char(')'));
    }
    // Empties the array in place, so the bridge goes on adding to the same one. Start-up commands
    // still on their way would land in it afterwards, which is why tests wait for those first.
    void clearCalls() { run("window.ostrelMac.calls.length = 0"); }
    // Keys typed into the web view, wherever its focus is.
    void type(const QString &keys)
    {
        // The keys must go to the inner widget that takes input for the page; the view itself is
        // only used while there is none.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view.get();
        for (const QChar key : keys) {
            // A letter's key code is its capital; the space's is the space.
            QKeyEvent press(QEvent::KeyPress, key.toUpper().unicode(), Qt::NoModifier, QString(key));
            QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(key));
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
    }

    // What the next open() gets: the application's answer to the last-page question, its language.
    QString lastPageReply = s(R"({"page":null})");
    // Used from the next open() on, as part of the page's address; when empty, the page reads in
    // English.
    QString language;
    // Declared in the order profile, page, view, so that plain destruction also runs from the view
    // back to the profile.
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<ConsolePage> page;
    std::unique_ptr<QWebEngineView> view;
};

TEST_F(EnginePage, FirstPageIsAnnouncedThenEveryKindIsAskedFor)
{
    open();
    const QJsonArray asked = waitForCalls(s("getDataFromProductsInfoTable"), 4);
    ASSERT_EQ(asked.size(), 4);
    // Console lines reach the test by another way than the commands do, so having the four
    // requests does not mean that this line has arrived.
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return page->lines.contains(s("reader:first-page")); }, 5000));
    EXPECT_EQ(page->lines.count(s("reader:first-page")), 1);
    const char *functions[] = {"ostrelReader.highlights", "ostrelReader.notes", "ostrelReader.bookmarks",
                               "ostrelReader.tabNotes"};
    // The requests come in the order of their type, 1 to 4, and each names the function its answer
    // should call; request 2, for instance, wants ostrelReader.notes.
    for (int kind = 1; kind <= 4; ++kind) {
        const QJsonObject data = dataOf(asked.at(kind - 1));
        EXPECT_EQ(data[s("type_id")].toInt(), kind);
        EXPECT_EQ(data[s("content_id")].toString(), s("7"));
        EXPECT_EQ(data[s("userName")].toString(), s("pupil"));
        EXPECT_EQ(data[s("responseFunction")].toString(), s(functions[kind - 1]));
    }
    EXPECT_EQ(text("document.getElementById('position').textContent"), s("1 / 2"));
    // The installed engine's version, read after the first page.
    EXPECT_EQ(waitForText(page.get(), s("document.getElementById('engine-version').textContent"), s("101.4")),
              s("101.4"));
}

TEST_F(EnginePage, EachKindIsSavedOnceWithTheAnnotationKeys)
{
    open();
    // All four start-up requests must be in before the list is cleared, or a late one would spoil
    // the check for exactly one command.
    waitForCalls(s("getDataFromProductsInfoTable"), 4);
    // One kind of annotation, with the type_id it must be saved under and the clicks that make it.
    struct Case
    {
        const char *what;
        int kind;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"highlight", 1,
         [&] {
             select(8, 13);
             click("highlight");
         }},
        {"note", 2,
         [&] {
             select(14, 20);
             click("note");
             run("document.getElementById('note-text').value = 'Look: \"quoted\" \\\\ text'");
             click("note-save");
         }},
        {"bookmark", 3, [&] { click("bookmark"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearCalls();
        c.make();
        const QJsonArray saved = waitForCalls(s("saveDataInProductsInfoTable"));
        ASSERT_EQ(saved.size(), 1);
        // No other command went out either: saving does not ask for the list again.
        EXPECT_EQ(calls().size(), 1);
        const QJsonObject data = dataOf(saved.at(0));
        // The ids and dates differ from run to run, so they are only required to be there.
        for (const char *key : {"transactionId", "creationDate", "modifyDate"})
            EXPECT_FALSE(data[s(key)].toString().isEmpty()) << key;
        EXPECT_EQ(data[s("content_id")].toString(), s("7"));
        EXPECT_EQ(data[s("type_id")].toInt(), c.kind);
        // The object is the page, counted from 1 and sent as text.
        EXPECT_EQ(data[s("object_id")].toString(), s("1"));
        EXPECT_EQ(data[s("action")].toString(), s("insert"));
        EXPECT_EQ(data[s("userName")].toString(), s("pupil"));
        if (c.kind == 1) {
            EXPECT_EQ(data[s("color")].toString(), s("yellow"));
            // The place is written as page, start and end. Page one begins with the eight
            // characters of "Page one", so the selection from 8 to 13 is "1:8-13", the word
            // "Waves".
            EXPECT_EQ(data[s("cfi")].toString(), s("1:8-13"));
            EXPECT_EQ(text("document.querySelector('#page mark.highlight').textContent"), s("Waves"));
            EXPECT_EQ(text("getComputedStyle(document.querySelector('#page mark.highlight')).backgroundColor"),
                      s("rgb(255, 255, 0)"));
        } else if (c.kind == 2) {
            EXPECT_EQ(data[s("cfi")].toString(), s("1:14-20"));
            // The script's text passed through two levels of escaping; what must arrive is a
            // single backslash and plain double quotes.
            EXPECT_EQ(data[s("body_text")].toString(), s("Look: \"quoted\" \\ text"));
            EXPECT_EQ(text("String(document.querySelectorAll('#page .note-marker').length)"), s("1"));
        } else {
            EXPECT_EQ(text("document.getElementById('bookmark').getAttribute('aria-pressed')"), s("true"));
        }
    }
    // The bookmark again takes it away; it is never saved twice.
    clearCalls();
    // The same button as before: with a bookmark on the page it takes it away.
    click("bookmark");
    const QJsonArray removed = waitForCalls(s("updateDataInProductsInfoTable"));
    ASSERT_EQ(removed.size(), 1);
    // A removal has no command of its own. It travels as an update whose action is "delete".
    EXPECT_EQ(dataOf(removed.at(0))[s("action")].toString(), s("delete"));
    EXPECT_EQ(dataOf(removed.at(0))[s("type_id")].toInt(), 3);
    EXPECT_EQ(text("document.getElementById('bookmark').getAttribute('aria-pressed')"), s("false"));
}

TEST_F(EnginePage, RepliesOfNoneOneAndSeveralAreDrawnAndEditedInPlace)
{
    open();
    waitForCalls(s("getDataFromProductsInfoTable"), 4);
    // The answer for a kind with nothing saved: the object is null. Its line breaks also show that
    // a reply laid out over several lines is read.
    const QByteArray none =
        "{\n    \"annotations\": {\n        \"code\": \"200\",\n        \"object\": null\n    }\n}\n";
    answer(s("ostrelReader.bookmarks"), none);
    answer(s("ostrelReader.tabNotes"), none);
    // One highlight (an object); two notes (an array), one of them on page two; bad texts change nothing.
    answer(s("ostrelReader.highlights"),
           R"({"annotations":{"object":{"transactionId":"h1","content_id":"7","type_id":1,"object_id":"1",)"
           R"("action":"insert","color":"yellow","cfi":"1:8-13"}}})");
    // The first note has its type as text and the second as a number, and both must be taken. The
    // object_id decides which page a note is drawn on.
    answer(s("ostrelReader.notes"),
           R"({"annotations":{"object":[{"transactionId":"n1","type_id":"2","object_id":"1","cfi":"1:14-20",)"
           R"("body_text":"say \"hi\" \\ there"},)"
           R"({"transactionId":"n2","type_id":2,"object_id":"2","cfi":"2:0-4","body_text":"later"}]}})");
    // Sent after the good replies, so the counts below also prove that a text which cannot be
    // read, a missing argument or a number does not wipe what is already drawn.
    answer(s("ostrelReader.notes"), "not json");
    run("ostrelReader.notes(); ostrelReader.highlights(42)");
    // One highlight, one marker and no bookmark: the second note belongs to page two and must not
    // be drawn here.
    EXPECT_EQ(text("[document.querySelectorAll('#page mark.highlight').length, "
                   "document.querySelectorAll('#page .note-marker').length, "
                   "document.getElementById('bookmark').getAttribute('aria-pressed')].join(',')"),
              s("1,1,false"));
    EXPECT_EQ(text("document.querySelector('#page mark.highlight').textContent"), s("Waves"));

    // The note's marker opens it; an edit is an update of the same object.
    clearCalls();
    run("document.querySelector('#page .note-marker').click()");
    EXPECT_EQ(text("document.getElementById('note-editor').hidden"), s("false"));
    EXPECT_EQ(text("document.getElementById('note-text').value"), s("say \"hi\" \\ there"));
    run("document.getElementById('note-text').value = 'changed'");
    click("note-save");
    // An existing note goes out by the update command, while a new one used the save command in
    // the test above.
    QJsonArray updated = waitForCalls(s("updateDataInProductsInfoTable"));
    ASSERT_EQ(updated.size(), 1);
    QJsonObject data = dataOf(updated.at(0));
    // The id that came with the reply is sent back, so the application changes the same note and
    // does not add another.
    EXPECT_EQ(data[s("transactionId")].toString(), s("n1"));
    EXPECT_EQ(data[s("body_text")].toString(), s("changed"));
    EXPECT_EQ(data[s("action")].toString(), s("update"));

    // The highlight, chosen by a click, is deleted by an update; it is no longer drawn.
    clearCalls();
    // The click on the drawn highlight is what chooses it; no text selection is made first.
    run("document.querySelector('#page mark.highlight').click()");
    click("unhighlight");
    updated = waitForCalls(s("updateDataInProductsInfoTable"));
    ASSERT_EQ(updated.size(), 1);
    data = dataOf(updated.at(0));
    EXPECT_EQ(data[s("transactionId")].toString(), s("h1"));
    EXPECT_EQ(data[s("action")].toString(), s("delete"));
    EXPECT_EQ(text("String(document.querySelectorAll('#page mark.highlight').length)"), s("0"));
    // The deletion was the only command sent since the list was cleared.
    EXPECT_EQ(calls().size(), 1);

    // Page two shows its own note only.
    click("next");
    ASSERT_EQ(waitForText(page.get(), s("document.body.dataset.page"), s("2")), s("2"));
    // The place "2:0-4" covers the first four characters of "Page two".
    EXPECT_EQ(waitForText(page.get(), s("document.querySelector('#page mark.note-text').textContent"), s("Page")),
              s("Page"));
    EXPECT_EQ(text("String(document.querySelectorAll('#page .note-marker').length)"), s("1"));
}

TEST_F(EnginePage, LinksLookUpsAndCloseGoToTheApplication)
{
    const QString config = DataFolders::shared().productDownloadPath() + s("/ReaderConfig.json");
    // The configuration carries these tables as a JSON text inside its JSON. "demoschool" is the
    // tenant that open() passes, so its look-ups apply and not those of "default". The wikipedia
    // entry has a javascript address and so must get no button.
    const QByteArray tables =
        R"([{"demoschool":{"Smil":"A","lookups":{"google":"http://127.0.0.1:9/lookup/google?q=",)"
        R"("define":"http://127.0.0.1:9/lookup/define?q=","wikipedia":"javascript:alert(1)//"}}},)"
        R"({"default":{"Smil":"B"}}])";
    write(config,
          QJsonDocument(QJsonObject{{s("object"), QJsonObject{{s("code"), 200},
                                                              {s("configReaderJson"), QString::fromUtf8(tables)}}}})
              .toJson());
    open({}, config);
    waitForCalls(s("getDataFromProductsInfoTable"), 4);
    clearCalls();
    // The three links are clicked one after the other. Only the first two send a command; the one
    // to another page of the book sends nothing and turns no page, which the count of four and the
    // last check show.
    click("web");
    click("doc");
    click("other");
    // The page has taken the addresses off the links, so a click cannot make the engine itself
    // leave the reader.
    EXPECT_EQ(text("[document.getElementById('web').hasAttribute('href'), "
                   "document.getElementById('doc').hasAttribute('href')].join(',')"),
              s("false,false"));
    // Only the look-ups the configuration gives with a web address are offered.
    EXPECT_EQ(waitForText(page.get(),
                          s("Array.from(document.querySelectorAll('#lookups button')).map(b => b.id).join()"),
                          s("lookup-google,lookup-define")),
              s("lookup-google,lookup-define"));
    EXPECT_EQ(select(14, 20), s("rolled"));
    click("lookup-define");
    click("close");
    // Close was clicked last and commands are recorded in order, so once it has arrived the others
    // are there too.
    const QJsonArray sent = waitForCalls(s("closeBrowser"));
    ASSERT_EQ(sent.size(), 1);
    const QJsonArray all = calls();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all.at(0)[s("name")].toString(), s("contentNoteWebLink"));
    EXPECT_EQ(all.at(0)[s("data")].toString(), s("https://example.org/more?x=1"));
    EXPECT_EQ(all.at(1)[s("name")].toString(), s("contentNoteDoc"));
    // The link is written from the pages folder as ../notes/Read%20me.TXT. It arrives relative to
    // the book's folder, with its escape and its capitals untouched.
    EXPECT_EQ(all.at(1)[s("data")].toString(), s("notes/Read%20me.TXT"));
    // A look-up sends its own name as the command and the bare selected word as data; the
    // configured address is not part of it.
    EXPECT_EQ(all.at(2)[s("name")].toString(), s("define"));
    EXPECT_EQ(all.at(2)[s("data")].toString(), s("rolled"));
    EXPECT_EQ(all.at(3)[s("name")].toString(), s("closeBrowser"));
    // This holds only for a real null: had the page left the argument out, the key would be
    // missing and read as undefined, which is not the same.
    EXPECT_TRUE(all.at(3)[s("data")].isNull());
    EXPECT_EQ(text("document.body.dataset.page"), s("1"));
}

TEST_F(EnginePage, OnlyItsOwnScriptsRun)
{
    open();
    // Tries four ways of running foreign code: an inline script, eval, the Function constructor
    // and a script from a data address. The two that throw are caught so that the rest of the test
    // script still runs.
    run("window.violations = 0;"
        "document.addEventListener('securitypolicyviolation', function () { window.violations++; });"
        "var inline = document.createElement('script'); inline.textContent = 'window.inlineRan = 1';"
        "document.body.appendChild(inline);"
        "try { eval('window.evalRan = 1'); } catch (e) {}"
        "try { new Function('window.functionRan = 1')(); } catch (e) {}"
        "var data = document.createElement('script'); data.src = 'data:text/javascript,window.dataRan=1';"
        "document.body.appendChild(data);");
    // The violation events are delivered after the script has ended, so the count is waited for.
    // Without it, the empty results below might only mean that nothing had happened yet.
    EXPECT_EQ(waitForText(page.get(), s("String(window.violations >= 3)"), s("true")), s("true"));
    // Four undefined values joined with commas give just the three commas, so a single script that
    // ran would show as a 1 between them.
    EXPECT_EQ(text("[window.inlineRan, window.evalRan, window.functionRan, window.dataRan].join(',')"), s(",,,"));
    // The engine's own scripts were let through by the same policy.
    EXPECT_EQ(text("typeof window.ostrelReader.highlights"), s("function"));
}

TEST_F(EnginePage, ReadAloudSendsItsTextAndFollowsTheSpeech)
{
    open();
    waitForCalls(s("getDataFromProductsInfoTable"), 4);
    clearCalls();
    // The answer the application gives for page one. The source is the page's number counted from
    // 0, so page two is source 1.
    const QString source = s(R"({"object":{"code":"200","diagMessage":"Success","source":0}})");
    click("read-aloud");
    QJsonArray played = waitForCalls(s("PlaySpeech"));
    ASSERT_EQ(played.size(), 1);
    // The blocks' texts follow each other without a space between them, in the same run of
    // characters that the annotation offsets count.
    EXPECT_EQ(dataOf(played.at(0))[s("text")].toString(),
              s("Page oneWaves rolled over the harbour wall.More and read me and on"));
    // The default of -1 tells a missing source from a source of 0.
    EXPECT_EQ(dataOf(played.at(0))[s("source")].toInt(-1), 0);
    // Until the speech service has started, the button says that it is starting.
    EXPECT_EQ(text("[document.getElementById('read-aloud').getAttribute('aria-pressed'),"
                   " document.getElementById('read-aloud').getAttribute('aria-busy'),"
                   " document.getElementById('read-aloud').innerText].join()"),
              s("false,true,Starting\u2026"));

    // playSpeaker and stopSpeaker are functions of the page's global scope and not of
    // ostrelReader. Only this answer turns the button to "pressed"; the click alone does not.
    answer(s("playSpeaker"), source.toUtf8());
    EXPECT_EQ(text("document.getElementById('read-aloud').getAttribute('aria-pressed')"), s("true"));
    // While speaking, the same button asks for a stop and names the source that it is stopping.
    click("read-aloud");
    const QJsonArray stopped = waitForCalls(s("StopSpeech"));
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_EQ(dataOf(stopped.at(0))[s("source")].toInt(-1), 0);
    answer(s("stopSpeaker"), source.toUtf8());
    EXPECT_EQ(text("document.getElementById('read-aloud').getAttribute('aria-pressed')"), s("false"));
    // The end of speech comes with no argument as well.
    answer(s("playSpeaker"), source.toUtf8());
    // Called without any text, it must still end the speaking state.
    run("stopSpeaker()");
    EXPECT_EQ(text("document.getElementById('read-aloud').innerText"), s("Read aloud"));

    // A selection is read instead of the page.
    clearCalls();
    // From the start of "Waves" to the end of "rolled", across the space between them.
    select(8, 20);
    click("read-aloud");
    played = waitForCalls(s("PlaySpeech"));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(dataOf(played.at(0))[s("text")].toString(), s("Waves rolled"));

    // A page turned while speaking is read in its turn, the old one no longer.
    answer(s("playSpeaker"), source.toUtf8());
    clearCalls();
    // Speech is running when the page is turned, so page two is asked for without another click on
    // the button.
    click("next");
    played = waitForCalls(s("PlaySpeech"));
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(dataOf(played.at(0))[s("text")].toString(), s("Page twoGulls."));
    EXPECT_EQ(dataOf(played.at(0))[s("source")].toInt(-1), 1);
    // Busy first, then pressed: "true,false" is starting, "false,true" is speaking and
    // "false,false" is idle.
    const QString busyPressed = s("[document.getElementById('read-aloud').getAttribute('aria-busy'),"
                                  " document.getElementById('read-aloud').getAttribute('aria-pressed')].join()");
    EXPECT_EQ(text(busyPressed), s("true,false"));
    // The application stops page 1's speech first: that is no longer the
    // button's, which waits for page 2's, then stops that one.
    answer(s("stopSpeaker"), source.toUtf8());
    // The stop named source 0 while the button already waits for source 1, so it must stay in the
    // starting state.
    EXPECT_EQ(text(busyPressed), s("true,false"));
    const QString source1 = s(R"({"object":{"code":"200","diagMessage":"Success","source":1}})");
    answer(s("playSpeaker"), source1.toUtf8());
    EXPECT_EQ(text(busyPressed), s("false,true"));
    clearCalls();
    click("read-aloud");
    const QJsonArray stoppedTurned = waitForCalls(s("StopSpeech"));
    ASSERT_EQ(stoppedTurned.size(), 1);
    // The stop request follows the page now being read and no longer names page one.
    EXPECT_EQ(dataOf(stoppedTurned.at(0))[s("source")].toInt(-1), 1);
    answer(s("stopSpeaker"), source1.toUtf8());
    EXPECT_EQ(text(busyPressed), s("false,false"));
    // Turned while nothing is read, nothing is.
    clearCalls();
    click("prev");
    // The commands are looked at only after the page has turned, since before that their absence
    // would say nothing.
    ASSERT_EQ(waitForText(page.get(), s("document.body.dataset.page"), s("1")), s("1"));
    for (const QJsonValue call : calls())
        EXPECT_NE(call[s("name")].toString(), s("PlaySpeech"));
}

TEST_F(EnginePage, AttachPutsTheUploadedFilesLinkInTheNote)
{
    // With a corvel path given, the note editor has an attach button.
    open(s("/tmp/corvel"));
    waitForCalls(s("getDataFromProductsInfoTable"), 4);
    select(14, 20);
    click("note");
    EXPECT_EQ(text("document.getElementById('note-attach').hidden"), s("false"));
    // Typed before the file is attached, to show that the link is added to the text and does not
    // replace it.
    run("document.getElementById('note-text').value = 'See'");
    clearCalls();
    click("note-attach");
    const QJsonArray asked = waitForCalls(s("corvelAttachment"));
    ASSERT_EQ(asked.size(), 1);
    // The page names the function that must be called with the uploaded file's address.
    EXPECT_EQ(dataOf(asked.at(0))[s("responseFunction")].toString(), s("ostrelReader.attachment"));

    // The failure answer, an empty one and a non-web address add nothing.
    const QByteArray ignored[] = {
        "{\n    \"object\": {\n        \"code\": \"404\",\n        \"diagMessage\": \"Failure\"\n    }\n}\n",
        "{}",
        R"x({"object":{"code":"200","url":"javascript:alert(1)"}})x",
    };
    // None of these ends the waiting either: the good answer below is taken without a second click
    // on attach. The last one has code 200, so the address itself must be checked and not just the
    // code.
    for (const QByteArray &reply : ignored)
        answer(s("ostrelReader.attachment"), reply);
    EXPECT_EQ(text("document.getElementById('note-text').value"), s("See"));
    answer(s("ostrelReader.attachment"),
           "{\n    \"object\": {\n        \"code\": \"200\",\n        \"fileName\": \"COLLAB-7.JPG\",\n"
           "        \"url\": \"http://127.0.0.1:9/files/COLLAB-7.JPG\"\n    }\n}\n");
    // The link goes on a line of its own after the text, and it is plain text of the note.
    EXPECT_EQ(text("document.getElementById('note-text').value"), s("See\nhttp://127.0.0.1:9/files/COLLAB-7.JPG"));
    EXPECT_EQ(text("document.querySelector('#note-links a').textContent"), s("http://127.0.0.1:9/files/COLLAB-7.JPG"));
    clearCalls();
    click("note-save");
    const QJsonArray saved = waitForCalls(s("saveDataInProductsInfoTable"));
    ASSERT_EQ(saved.size(), 1);
    // The link is saved as part of the note's text, with no field of its own.
    EXPECT_EQ(dataOf(saved.at(0))[s("body_text")].toString(), s("See\nhttp://127.0.0.1:9/files/COLLAB-7.JPG"));

    // An answer that comes after its editor was closed goes to no other note.
    select(8, 13);
    // This note asks for a file and is then cancelled. The next one is opened on the same words,
    // so the place alone cannot tell the two apart; only the note's own request can.
    click("note");
    click("note-attach");
    click("note-cancel");
    select(8, 13);
    click("note");
    answer(s("ostrelReader.attachment"), R"({"object":{"code":"200","url":"http://127.0.0.1:9/files/late.JPG"}})");
    // Still empty: the new note had not asked for a file.
    EXPECT_EQ(text("document.getElementById('note-text').value"), s(""));
}

TEST_F(EnginePage, AttachIsOfferedOnlyWithCorvel)
{
    open();
    select(14, 20);
    click("note");
    // Checked first, so that the hidden button below is hidden for its own sake and not because
    // the whole editor is closed.
    EXPECT_EQ(text("document.getElementById('note-editor').hidden"), s("false"));
    EXPECT_EQ(text("document.getElementById('note-attach').hidden"), s("true"));
}

TEST_F(EnginePage, TheEnginesTextsFollowTheApplicationsLanguage)
{
    // Builds one string of fifteen parts: the language and title, ten button texts and three
    // labels meant for screen readers. One comparison thus covers a whole language, and the order
    // here must match the order in the table below.
    const char *labels = "[document.documentElement.lang, document.title]"
                         ".concat(['close', 'bookmark', 'read-aloud', 'highlight', 'unhighlight', 'note', "
                         "'note-attach', 'note-delete', 'note-cancel', 'note-save'].map(function (id) {"
                         " return document.getElementById(id).innerText; }))"
                         ".concat(['prev', 'next', 'note-text'].map(function (id) {"
                         " return document.getElementById(id).getAttribute('aria-label'); })).join('|')";
    const struct
    {
        const char *language;
        const char *texts;
    } cases[] = {
        {"en", "en|Reader|Close|Bookmark|Read aloud|Highlight|Remove highlight|Note|Attach|Delete|Cancel|Save|"
               "Previous page|Next page|Note text"},
        {"fr", "fr|Lecteur|Fermer|Signet|Lire à voix haute|Surligner|Retirer le surlignage|Note|Joindre|Supprimer|"
               "Annuler|Enregistrer|Page précédente|Page suivante|Texte de la note"},
        {"de", "de|Reader|Schließen|Lesezeichen|Vorlesen|Markieren|Markierung entfernen|Notiz|Anhängen|Löschen|"
               "Abbrechen|Speichern|Vorherige Seite|Nächste Seite|Notiztext"},
        {"es", "es|Lector|Cerrar|Marcador|Leer en voz alta|Resaltar|Quitar resaltado|Nota|Adjuntar|Eliminar|"
               "Cancelar|Guardar|Página anterior|Página siguiente|Texto de la nota"},
        {"es-MX", "es|Lector|Cerrar|Marcador|Leer en voz alta|Resaltar|Quitar resaltado|Nota|Adjuntar|Eliminar|"
                  "Cancelar|Guardar|Página anterior|Página siguiente|Texto de la nota"},
        // A language without a table, or none, reads English.
        {"pt", "en|Reader|Close|Bookmark|Read aloud|Highlight|Remove highlight|Note|Attach|Delete|Cancel|Save|"
               "Previous page|Next page|Note text"},
        {"", "en|Reader|Close|Bookmark|Read aloud|Highlight|Remove highlight|Note|Attach|Delete|Cancel|Save|"
             "Previous page|Next page|Note text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // Set before open(), because the language travels in the page's address and a page already
        // open would not change. The case "es-MX" expects "es" in return: the region is dropped
        // when only the language has a table.
        language = s(c.language);
        open();
        EXPECT_EQ(text(labels), s(c.texts));
    }

    // The states of read-aloud and the look-ups too.
    const QString config = DataFolders::shared().productDownloadPath() + s("/ReaderConfig.json");
    // Written only now, so that the pages opened above had no look-ups to offer.
    write(config,
          QJsonDocument(
              QJsonObject{
                  {s("object"), QJsonObject{{s("configReaderJson"),
                                             s(R"([{"demoschool":{"lookups":{"define":"https://d.test/?q="}}}])")}}}})
              .toJson());
    language = s("de");
    open({}, config);
    // While the button does not exist yet the script gives the text "null", so the wait simply
    // goes on until the configuration has been read.
    EXPECT_EQ(waitForText(page.get(),
                          s("String(document.getElementById('lookup-define') &&"
                            " document.getElementById('lookup-define').textContent)"),
                          s("Definieren")),
              s("Definieren"));
    click("read-aloud");
    EXPECT_EQ(text("document.getElementById('read-aloud').innerText"), s("Wird gestartet…"));
    // An empty answer is enough to start the speaking state; neither a code nor a source is
    // needed.
    answer(s("playSpeaker"), "{}");
    EXPECT_EQ(text("document.getElementById('read-aloud').innerText"), s("Vorlesen beenden"));
}

// Read-aloud's label changes as it starts and reads: the button keeps one
// width, the widest label's of every language, so that the bar's controls
// left of it (the title takes the room that is left) do not move.
TEST_F(EnginePage, TheReadAloudButtonKeepsOneWidthWhateverItsLabelAndLanguage)
{
    // Gives width, height, the bookmark button's left edge and the label as one text, for example
    // "120,32,400,Read aloud". The label is last, so a comma in it could not shift the numbers.
    // The sizes are rounded, so fractions of a pixel do not count as a move.
    const QString measure = s("(function () { var b = document.getElementById('read-aloud').getBoundingClientRect();"
                              " return [Math.round(b.width), Math.round(b.height),"
                              " Math.round(document.getElementById('bookmark').getBoundingClientRect().left),"
                              " document.getElementById('read-aloud').innerText].join(); })()");
    // The size found in the first language, against which all the later ones are compared; a width
    // that is only constant within one language would fail.
    std::string first;
    for (const char *code : {"en", "fr", "de", "es"}) {
        SCOPED_TRACE(code);
        language = s(code);
        open();
        // The book is in: its title, position and the engine's version shown in the bar.
        ASSERT_EQ(waitForText(page.get(),
                              s("String(['title', 'position', 'engine-version'].every(function (id) {"
                                " return document.getElementById(id).textContent !== ''; }))"),
                              s("true")),
                  s("true"));
        const QString idle = text(measure);
        click("read-aloud");
        const QString starting = text(measure);
        // The click has left the button starting; this answer brings it to speaking, the third of
        // the labels measured.
        answer(s("playSpeaker"), "{}");
        const QString speaking = text(measure);
        // The button's width and height, in every language; the bookmark button's left edge (its own label's
        // width is the language's).
        const auto size = [](const QString &measured) { return measured.section(u',', 0, 1).toStdString(); };
        // Takes the third part, "400" in the example above. It is compared only within one
        // language, between the three states.
        const auto left = [](const QString &measured) { return measured.section(u',', 2, 2).toStdString(); };
        if (first.empty())
            first = size(idle);
        EXPECT_EQ(size(idle), first);
        EXPECT_EQ(size(starting), first);
        EXPECT_EQ(size(speaking), first);
        EXPECT_EQ(left(starting), left(idle));
        EXPECT_EQ(left(speaking), left(idle));
        // Only the label in use is seen.
        EXPECT_EQ(speaking.section(u',', 3).toStdString(),
                  text("ostrelTexts.of(document.documentElement.lang).stopReading").toStdString());
    }
}

TEST_F(EnginePage, EscapeClosesTheNoteOrTheSelectionsToolsFirst)
{
    open();
    waitForCalls(s("getDataFromProductsInfoTable"), 4);
    clearCalls();
    select(14, 20);
    // Opens the note editor over the selection, so that the first Escape has something to close.
    click("note");
    run("document.getElementById('note-text').value = 'typed'");
    // Each Escape closes one thing of the page's own; then there is none, and the application closes.
    EXPECT_EQ(text("String(ostrelReader.escape())"), s("true"));
    EXPECT_EQ(text("document.getElementById('note-editor').hidden"), s("true"));
    // The words are selected again, this time without a note, so that only the selection's tools
    // are open for the second Escape.
    select(14, 20);
    EXPECT_EQ(text("document.getElementById('selection-tools').hidden"), s("false"));
    EXPECT_EQ(text("String(ostrelReader.escape())"), s("true"));
    EXPECT_EQ(text("[document.getElementById('selection-tools').hidden, getSelection().isCollapsed].join()"),
              s("true,true"));
    // With nothing left to close, the answer is false, which leaves Escape to the application.
    EXPECT_EQ(text("String(ostrelReader.escape())"), s("false"));
    // Escape is Cancel: the note was not saved, and the page asked nothing of the application.
    EXPECT_EQ(calls().size(), 0);
}

TEST_F(EnginePage, ANewNoteTakesTypingAtOnceAndIsNeverSavedEmpty)
{
    open();
    waitForCalls(s("getDataFromProductsInfoTable"), 4);
    // The window and the view need the keyboard first; setting the caret inside the page does not
    // give the view the focus.
    view->activateWindow();
    view->setFocus();
    clearCalls();
    select(14, 20);
    click("note");
    // The caret is in the note's box: keys typed now are its text.
    EXPECT_EQ(text("[document.activeElement.id, getSelection().rangeCount].join()"), s("note-text,1"));
    type(s("  "));
    // Key events pass through the engine's own process, so the text appears a little later and has
    // to be waited for.
    EXPECT_EQ(waitForText(page.get(), s("document.getElementById('note-text').value"), s("  ")), s("  "));
    // Saved blank, the new note is dropped as on Cancel.
    click("note-save");
    EXPECT_EQ(text("String(document.getElementById('note-editor').hidden)"), s("true"));
    // No marker and no command: a note of nothing but spaces leaves no trace in the page or with
    // the application.
    EXPECT_EQ(text("String(document.querySelectorAll('#page .note-marker').length)"), s("0"));
    EXPECT_EQ(calls().size(), 0);

    select(14, 20);
    click("note");
    type(s("Tide"));
    EXPECT_EQ(waitForText(page.get(), s("document.getElementById('note-text').value"), s("Tide")), s("Tide"));
    click("note-save");
    const QJsonArray saved = waitForCalls(s("saveDataInProductsInfoTable"));
    ASSERT_EQ(saved.size(), 1);
    // Exactly the typed word, with none of the spaces from the note that was dropped.
    EXPECT_EQ(dataOf(saved.at(0))[s("body_text")].toString(), s("Tide"));
}

TEST_F(EnginePage, TheBookOpensAtTheLastPageKeptAndKeepsEachPageShown)
{
    // The book has two pages. A kept page of 9 is past the end and becomes 2; null, 0, the text
    // "2", the fraction 1.5 and an unreadable answer all lead to page 1.
    const struct
    {
        const char *reply; // empty: no answer
        const char *opensAt;
    } cases[] = {
        {R"({"page":2})", "2"},
        {R"({"page":9})", "2"},
        {R"({"page":null})", "1"},
        {R"({"page":0})", "1"},
        {R"({"page":"2"})", "1"},
        {R"({"page":1.5})", "1"},
        {"not json", "1"},
        // An application that never answers: page 1 all the same.
        {"", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reply);
        // Becomes part of the bridge when the page is opened, so it has to be set before open().
        lastPageReply = s(c.reply);
        open();
        EXPECT_EQ(text("document.body.dataset.page"), s(c.opensAt));
        EXPECT_EQ(waitForCalls(s("getLastPage")).size(), 1);
        // The question is the very first command, sent ahead of the requests for annotations,
        // because its answer decides which page to show.
        EXPECT_EQ(dataOf(calls().at(0))[s("responseFunction")].toString(), s("ostrelReader.lastPage"));
    }
    // The page opened at is not sent again; each page turned to is.
    lastPageReply = s(R"({"page":2})");
    // Opened once more, so that the list of commands starts empty for the check that follows.
    open();
    waitForCalls(s("getDataFromProductsInfoTable"), 4);
    click("prev");
    ASSERT_EQ(waitForText(page.get(), s("document.body.dataset.page"), s("1")), s("1"));
    click("next");
    ASSERT_EQ(waitForText(page.get(), s("document.body.dataset.page"), s("2")), s("2"));
    const QJsonArray kept = waitForCalls(s("saveLastPage"), 2);
    // Opening at page 2 sent nothing. Turning back sent 1 and turning on sent 2, and those are the
    // two.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(dataOf(kept.at(0))[s("page")].toInt(), 1);
    EXPECT_EQ(dataOf(kept.at(1))[s("page")].toInt(), 2);
}

// The engine's page under a virtual screen (tools/screenshot-reader.sh): page 1 with
// a phrase highlighted yellow, a note marker with its note open holding an
// uploaded picture's link, the read-aloud button speaking, the toolbar.
TEST_F(EnginePage, Screenshots)
{
    const QString folder = qEnvironmentVariable("DODIZI_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    // The corvel path is needed for the attach button that is clicked further down.
    open(s("/tmp/corvel"));
    waitForCalls(s("getDataFromProductsInfoTable"), 4);
    answer(s("ostrelReader.highlights"),
           R"({"annotations":{"object":{"transactionId":"h1","type_id":1,"object_id":"1","color":"yellow",)"
           R"("cfi":"1:8-20"}}})");
    // From 26 to 43 are the words "the harbour wall.", so the note's marker does not overlap the
    // highlight on "Waves rolled".
    answer(s("ostrelReader.notes"), R"({"annotations":{"object":{"transactionId":"n1","type_id":2,"object_id":"1",)"
                                    R"("cfi":"1:26-43","body_text":"The old wall, see the picture:"}}})");
    answer(s("playSpeaker"), R"({"object":{"code":"200","diagMessage":"Success","source":0}})");
    run("document.querySelector('#page .note-marker').click()");
    // The answer goes only to a note that asked for it.
    click("note-attach");
    // The request must have gone out before the answer is given, as an answer nobody asked for
    // would be ignored.
    waitForCalls(s("corvelAttachment"));
    answer(s("ostrelReader.attachment"),
           R"({"object":{"code":"200","fileName":"COLLAB-7.JPG","url":"http://127.0.0.1:9/files/COLLAB-7.JPG"}})");
    EXPECT_EQ(text("document.querySelector('#note-links a').textContent"), s("http://127.0.0.1:9/files/COLLAB-7.JPG"));
    // Some frames drawn since, and the window painted.
    run("window.drawnFrames = 0; (function count() { if (++window.drawnFrames < 10) requestAnimationFrame(count); "
        "})()");
    // The script counts ten animation frames, so the state set up above has been drawn at least
    // once.
    ASSERT_EQ(waitForText(page.get(), s("String(window.drawnFrames >= 10)"), s("true")), s("true"));
    TestSupport::processMainQueue();
    // Taken from the screen and not rendered again from the widget, so it shows what the engine
    // really put on the display; it needs a display that can be read.
    const QPixmap shot = view->screen()->grabWindow(view->winId());
    // A platform that cannot read its screen gives an empty picture; this stops the test before
    // such a picture is saved.
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(folder + s("/engine-page-annotations.png")));
}

} // namespace
