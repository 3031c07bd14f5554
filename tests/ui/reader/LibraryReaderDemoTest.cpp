// The pupil of the demo tenant opens products from the library: the demo book
// in the reader screen on our engine's page, its annotations stored through the
// bridge and synchronised on close; a hostile book's own page kept from the
// bridge's reach; links and the LTI tool in the browser, hostile links nowhere.
#include "DemoCatalogue.h"
#include "DemoCorvelUploads.h"
#include "DemoHostilePage.h"
#include "DemoReaderSync.h"
#include "DemoTenant.h"
#include "ReaderWebTesting.h"
#include "core/app/DodiziManager.h"
#include "core/bookshelf/BookshelfManager.h"
#include "core/reader/ReaderSync.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/TincanOperations.h"
#include "core/services/TokenServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/Browser.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ReaderScreen.h"
#include "core/ui/UiServices.h"
#include "core/ui/UtilityLoaders.h"
#include "core/ui/UtilityScreens.h"
#include "core/util/LocalizedStrings.h"
#include "support/ReaderEngineSupport.h"
#include "support/RecordingBrowser.h"
#include "support/RecordingDocuments.h"
#include "support/RecordingSpeech.h"
#include "support/TestLauncher.h"
#include "support/TestText.h"
#include "ui/bookshelf/LibraryDemoFixture.h"
#include "ui/bookshelf/LibraryGridView.h"
#include "ui/bookshelf/LibraryTileDelegate.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/common/FileChooser.h"
#include "ui/common/HSProgressView.h"
#include "ui/portal/OnlineFeaturesWebVC.h"
#include "ui/portal/WebUiServices.h"
#include "ui/reader/ReaderOpeningGate.h"
#include "ui/reader/ReaderViewController.h"
#include "ui/signin/LoginViewController.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebEngineView>

#include <gmock/gmock.h>

#include <optional>

using Part = LibraryTileDelegate::Part;

namespace {

class LibraryReaderDemo : public LibraryDemoFixture<SignInTesting::RecordingAlerts>
{
protected:
    static void SetUpTestSuite()
    {
        LibraryDemoFixture::SetUpTestSuite();
        // The reader screen and the hidden learning-record page.
        UiServices::installWebImplementations();
    }
    void SetUp() override
    {
        ASSERT_TRUE(ReaderWebTesting::productSchemeRegistered);
        // 101 to 144: the book, the links 107, 119, 131, 143 and the LTI tool
        // 108, made a class resource so that the pupil has it.
        prepare(44, "pupil");
        DemoCatalogue::setEntryValue(demo.server(), s("108"), s("isAvlToTeachers"), 0);
        browser.install();
    }
    void TearDown() override
    {
        for (QObject *screen : PresentationStack::shared().screens()) {
            if (auto *reader = qobject_cast<ReaderViewController *>(screen))
                reader->close();
        }
        TestSupport::processMainQueue();
        FileChooser::clearQueuedAnswers();
        LibraryDemoFixture::TearDown();
    }

    // A click on a part of the product's tile, where the delegate lays it out.
    void press(const QString &id, Part part) { clickTile(library, id, part); }
    static QString themeFile() { return DataFolders::shared().readerThemesDownloadPath() + s("/t1/ostrel-0.3.9.css"); }
    static bool isReady(const QString &id)
    {
        const QVariantMap record = BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(id);
        return record.value(s("isProductDownloaded")).toString() == s("true") &&
               record.value(s("isProductExtracted")).toString() == s("true") && QFileInfo(themeFile()).isFile();
    }
    static QList<ReaderViewController *> readers()
    {
        QList<ReaderViewController *> found;
        for (QObject *screen : PresentationStack::shared().screens()) {
            if (auto *reader = qobject_cast<ReaderViewController *>(screen))
                found << reader;
        }
        return found;
    }

    // The pupil signed in, the book (the demo book unless named) downloaded with its theme, the engine in place.
    bool downloadDemoBook(const QString &id = s("101"))
    {
        library = signIn("pupil", [id](const QStringList &shelf) { return shelf.contains(id); });
        if (!library || !TestSupport::placeReaderEngine())
            return false;
        press(id, Part::MainButton);
        if (!TestSupport::runMainUntil([&] { return isReady(id); }, 30000))
            return false;
        ShelfPopulation::waitForWorker();
        TestSupport::processMainQueue();
        return true;
    }
    // The demo's hostile book (113, a book of its own page: no reader engine named), downloaded.
    bool downloadHostileBook()
    {
        DemoCatalogue::setEntryValue(demo.server(), s("113"), s("productType"), s("ePub"));
        DemoCatalogue::setEntryValue(demo.server(), s("113"), s("renderMetadata"), s("epub"));
        return downloadDemoBook(s("113"));
    }
    static bool waitForReader()
    {
        return TestSupport::runMainUntil(
            [] { return qobject_cast<ReaderViewController *>(PresentationStack::shared().top()); }, 10000);
    }
    // Opens the book from its tile: the reader once its page's body has the value under the data key, null
    // (the test failed) when the reader or that value did not come.
    ReaderViewController *openBook(const char *id, const char *key, const char *value)
    {
        press(s(id), Part::Body);
        if (!waitForReader()) {
            ADD_FAILURE() << "no reader";
            return nullptr;
        }
        ReaderViewController *reader = readers().first();
        const QString shown = ReaderWebTesting::waitForText(
            reader->webView()->page(), s("document.body && document.body.dataset.%1").arg(s(key)), s(value));
        EXPECT_EQ(shown, s(value));
        return shown == s(value) ? reader : nullptr;
    }
    // The demo book once its engine page is ready.
    ReaderViewController *openDemoBook() { return openBook("101", "state", "ready"); }
    // The hostile book once its page has tried the bridge's doors with no click (each of those commands
    // answered or refused).
    ReaderViewController *openHostileBook() { return openBook("113", "bridgeDoors", "done"); }
    static void assessmentOn()
    {
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(s("AssessmentVisibilty"),
                                                                       QVariantMap{{s("visibilty"), true}});
    }
    // The page's reply to a read of the book's annotations of one kind: their transaction ids.
    static QStringList readBack(QWebEnginePage *page, const QString &bookId, int type)
    {
        ReaderWebTesting::evaluate(
            page, s("window.readBack = null; window.onReadBack = function (t) { window.readBack = t; };"
                    "ostrelMac.callbackFromOstrel('getDataFromProductsInfoTable', JSON.stringify({userName: 'pupil',"
                    " content_id: '%1', type_id: %2, responseFunction: 'onReadBack'}))")
                      .arg(bookId)
                      .arg(type));
        TestSupport::runMainUntil(
            [&] {
                return ReaderWebTesting::evaluate(page, s("String(window.readBack !== null)")).toString() == s("true");
            },
            10000);
        const QJsonValue object =
            QJsonDocument::fromJson(ReaderWebTesting::evaluate(page, s("window.readBack")).toString().toUtf8())
                .object()
                .value(s("annotations"))
                .toObject()
                .value(s("object"));
        QStringList ids;
        for (const QJsonValue &row : object.isArray() ? object.toArray() : QJsonArray{object})
            if (row.isObject())
                ids << row.toObject().value(s("transactionId")).toString();
        return ids;
    }
    static QStringList localRows(const QString &bookId)
    {
        QStringList rows;
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [&] {
            for (const char *type : {"1", "2"})
                rows << DatabaseReaderConnect::getDataFromProductInformationTable(s("pupil"), bookId, s(type));
        });
        return rows;
    }
    // The learning statements queued so far, by id: those the reader database still holds and those the push
    // has handed to the demo server. The push deletes a row only once the server has it, so with the table read
    // first and the server second none is missed whenever the push runs.
    QMap<QString, QString> queuedStatements()
    {
        QMap<QString, QString> queued;
        const auto add = [&](const QString &text) {
            queued.insert(QJsonDocument::fromJson(text.toUtf8()).object().value(s("id")).toString(), text);
        };
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [&] {
            for (const QString &text : DatabaseReaderConnect::getDataFromProductTinCanInformationTable())
                add(text);
        });
        for (const QByteArray &body : DemoReaderSync::statementBodies(demo.server()))
            add(QString::fromUtf8(body));
        return queued;
    }
    QStringList statementVerbs()
    {
        QStringList verbs;
        for (const QString &text : queuedStatements())
            verbs << QJsonDocument::fromJson(text.toUtf8())
                         .object()
                         .value(s("verb"))
                         .toObject()
                         .value(s("display"))
                         .toObject()
                         .value(s("en-US"))
                         .toString();
        return verbs;
    }

    // Selects the text of the page's paragraph number `paragraph` from one offset to another.
    static void select(QWebEnginePage *page, int paragraph, int start, int end)
    {
        ReaderWebTesting::evaluate(page, s("(function () { var t = document.querySelectorAll('#page p')[%1].firstChild;"
                                           " var r = document.createRange(); r.setStart(t, %2); r.setEnd(t, %3);"
                                           " getSelection().removeAllRanges(); getSelection().addRange(r);"
                                           " document.dispatchEvent(new Event('selectionchange')); })()")
                                             .arg(paragraph)
                                             .arg(start)
                                             .arg(end));
    }
    // A left click of the user's on the middle of the page's element (scrolled into view first), as the
    // window system delivers it: to the web view's input widget.
    static void clickAsTheUser(ReaderViewController *reader, const QString &selector)
    {
        QWebEnginePage *page = reader->webView()->page();
        const QStringList at = ReaderWebTesting::evaluate(
                                   page, s("(function () { var e = document.querySelector(\"%1\");"
                                           " e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                                           " return Math.round(r.left + r.width / 2) + ',' +"
                                           " Math.round(r.top + r.height / 2); })()")
                                             .arg(selector))
                                   .toString()
                                   .split(QLatin1Char(','));
        ASSERT_EQ(at.size(), 2) << selector.toStdString();
        // Two frames drawn since the scroll: the point is where the element is shown.
        ReaderWebTesting::evaluate(page, s("window.drawn = false; requestAnimationFrame(() =>"
                                           " requestAnimationFrame(() => window.drawn = true)); 1"));
        ASSERT_EQ(ReaderWebTesting::waitForText(page, s("String(window.drawn)"), s("true")), s("true"));
        QWidget *view = reader->webView();
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        const QPoint point(at.at(0).toInt(), at.at(1).toInt());
        QMouseEvent down(QEvent::MouseButtonPress, point, target->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, point, target->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }
    static void click(QWebEnginePage *page, const char *id)
    {
        ReaderWebTesting::evaluate(page, s("document.getElementById('%1').click()").arg(s(id)));
    }
    // A word of page 1's second paragraph selected, Note pressed, then the keys typed
    // as the window system delivers them: to whatever holds the keyboard focus.
    static void writeNewNoteWithKeys(ReaderViewController *reader, const QString &keys)
    {
        QWebEnginePage *page = reader->webView()->page();
        select(page, 1, 0, 5);
        ASSERT_EQ(ReaderWebTesting::waitForText(page, s("String(document.getElementById('note').hidden)"), s("false")),
                  s("false"));
        click(page, "note");
        ASSERT_EQ(
            ReaderWebTesting::waitForText(page, s("String(document.getElementById('note-editor').hidden)"), s("false")),
            s("false"));
        // A virtual screen without a window manager activates no window by itself.
        QWidget *window = reader->window();
        window->activateWindow();
        TestSupport::runMainUntil([&] { return window->isActiveWindow(); }, 5000);
        for (const QChar key : keys) {
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, key.toUpper().unicode(), Qt::NoModifier, QString(key));
                QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window->focusWidget();
                QApplication::sendEvent(focus ? focus : window, &event);
            }
        }
    }
    // The open note's Attach, pressed by the user and answered in the picker's file dialog with a file of
    // 4096 bytes named name.
    void attachFile(ReaderViewController *reader, const QString &name)
    {
        const QString path = pictures.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(4096, 'j')), 4096);
        file.close();
        FileChooser::queueAnswer(path);
        clickAsTheUser(reader, s("#note-attach"));
    }
    // The links the open note shows.
    static QStringList noteLinks(QWebEnginePage *page)
    {
        return ReaderWebTesting::evaluate(page, s("Array.from(document.querySelectorAll('#note-links a'))"
                                                  ".map(function (a) { return a.textContent; }).join('\\n')"))
            .toString()
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static int userDataFileCount()
    {
        int count = 0;
        for (QDirIterator it(DataFolders::shared().userDataPath(), QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext(); it.next())
            ++count;
        return count;
    }

    LibraryViewController *library = nullptr;
    QTemporaryDir pictures;
    RecordingBrowser browser;
};

} // namespace

TEST_F(LibraryReaderDemo, TheDemoBookOpensOnceInTheReaderAtItsFirstPage)
{
    ASSERT_TRUE(downloadDemoBook());

    // Two clicks before the reader is up: one reader.
    press(s("101"), Part::Body);
    press(s("101"), Part::Body);
    ASSERT_TRUE(waitForReader());
    TestSupport::processMainQueue();
    ASSERT_EQ(readers().size(), 1);
    ReaderViewController *reader = readers().first();
    EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(s("|")).toStdString();

    // The address: the engine's page, then the parameters in their order.
    const QUrl url = reader->ostrelLaunchURL();
    EXPECT_EQ(url.adjusted(QUrl::RemoveFragment), QUrl::fromLocalFile(TestSupport::readerEnginePage()));
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    ASSERT_TRUE(fragment.startsWith(s("/reader?"))) << fragment.toStdString();
    const QUrlQuery query(fragment.mid(8));
    QStringList names;
    for (const auto &item : query.queryItems())
        names << item.first;
    EXPECT_EQ(names, (QStringList{s("id"), s("username"), s("tenant"), s("token"), s("domain"), s("isBackApp"),
                                  s("isReaderOfflineEnable"), s("productType"), s("lang"), s("productAbsPath"),
                                  s("userType"), s("externalLink"), s("themeUrl"), s("readerConfigPath")}));
    const auto value = [&](const char *name) { return query.queryItemValue(s(name), QUrl::FullyDecoded); };
    const QString server = WebServices::singletonInstance()->strServerURL().get();
    EXPECT_EQ(value("id"), s("101"));
    EXPECT_EQ(value("username"), s("pupil"));
    EXPECT_EQ(value("tenant"), WebServices::singletonInstance()->strTenantID().get());
    EXPECT_EQ(value("token"), TokenServices::savedToken());
    EXPECT_EQ(value("domain"), QString(QUrl(server).authority() + s("/")));
    EXPECT_EQ(value("productType"), s("ebook"));
    EXPECT_EQ(value("productAbsPath"), DataFolders::shared().productDownloadPath() + s("/"));
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(value("userType").toLatin1())),
              SettingsStore::shared().dicAppSettings().string(CustomLocalizedString("ID_USERDETAIL_TYPE")));
    const QString links = value("externalLink");
    ASSERT_TRUE(links.startsWith(QLatin1Char('"')) && links.endsWith(QLatin1Char('"')));
    EXPECT_EQ(QJsonDocument::fromJson(links.mid(1, links.size() - 2).toUtf8()).array().first()[s("name")].toString(),
              s("Homework"));
    EXPECT_EQ(value("themeUrl"), themeFile());

    // Page 1 of the demo book, in theme t1.
    QWebEnginePage *page = reader->webView()->page();
    EXPECT_EQ(ReaderWebTesting::waitForText(page, s("document.body && document.body.dataset.state"), s("ready")),
              s("ready"));
    EXPECT_EQ(ReaderWebTesting::evaluate(page, s("document.querySelector('#page h2').textContent")).toString(),
              s("Page 1"));
    EXPECT_EQ(ReaderWebTesting::evaluate(page, s("getComputedStyle(document.body).backgroundColor")).toString(),
              s("rgb(247, 241, 227)"));
}

// The library dims under the loader from the press until the reader's fade-in starts from that dimmed
// picture: the loader goes only once the reader is presented over it, never before (the library would show
// undimmed in between).
TEST_F(LibraryReaderDemo, TheLibraryStaysDimmedUntilTheReaderFadesIn)
{
    ASSERT_TRUE(downloadDemoBook());
    // The launch's reader-data pull, as the application installs it: the loader dims the library meanwhile.
    TestLauncher::install([](const QString &productId, std::function<void()> open) {
        ReaderSync::shared().pullReaderData(productId, std::move(open));
    });
    QObject *content = UiServices::screens()->mainContentView();
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return Utility::allHSLoadersForView(content).isEmpty(); }));
    // What the reader's show and each loader's hide found.
    class Watch : public QObject
    {
    public:
        explicit Watch(QObject *content) : m_content(content) {}
        QStringList seen;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<ReaderViewController *>(watched))
                seen << (Utility::allHSLoadersForView(m_content).isEmpty() ? s("reader shown")
                                                                           : s("reader shown over the loader"));
            else if (event->type() == QEvent::Hide && qobject_cast<HSProgressView *>(watched))
                seen << (readers().isEmpty() ? s("loader gone, no reader") : s("loader gone under the reader"));
            return false;
        }

    private:
        QObject *m_content;
    } watch(content);
    qApp->installEventFilter(&watch);
    press(s("101"), Part::Body);
    const bool opened = waitForReader();
    TestSupport::runMainUntil([&] { return Utility::allHSLoadersForView(content).isEmpty(); });
    TestSupport::processMainQueue();
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(opened);
    EXPECT_EQ(watch.seen, (QStringList{s("reader shown over the loader"), s("loader gone under the reader")}))
        << watch.seen.join(s(" | ")).toStdString();
}

// A press on a book that comes before its page was made ahead is answered at once: the loader is on screen
// before the reader's page is made, which holds the main thread a while (the web engine's start on a first
// opening).
TEST_F(LibraryReaderDemo, APressShowsTheLoaderBeforeTheReadersPageIsReadied)
{
    ASSERT_TRUE(downloadDemoBook());
    TestLauncher::install([](const QString &productId, std::function<void()> open) {
        ReaderSync::shared().pullReaderData(productId, std::move(open));
    });
    // No page made ahead, none waiting to be.
    ReaderScreen::release();
    ASSERT_FALSE(ReaderOpeningGate::isHeld());
    // At the loader's first paint: whether the page's readying (which holds back other web work) had begun.
    class Watch : public QObject
    {
    public:
        std::optional<bool> readyingBegun;

    protected:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !readyingBegun && qobject_cast<HSProgressView *>(watched))
                readyingBegun = ReaderOpeningGate::isHeld();
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    press(s("101"), Part::Body);
    const bool opened = waitForReader();
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(watch.readyingBegun.has_value()) << "the loader was never painted";
    EXPECT_FALSE(*watch.readyingBegun);
}

TEST_F(LibraryReaderDemo, AHighlightAndANoteAreStoredPushedOnCloseAndReadBackOnReopening)
{
    ASSERT_TRUE(downloadDemoBook());
    assessmentOn();
    // The launch's reader-data synchronisation, as the application installs it.
    TestLauncher::install([](const QString &productId, std::function<void()> open) {
        ReaderSync::shared().pullReaderData(productId, std::move(open));
    });
    ReaderViewController *reader = openDemoBook();
    ASSERT_NE(reader, nullptr);
    QWebEnginePage *page = reader->webView()->page();
    ASSERT_FALSE(DemoReaderSync::pulls(demo.server()).isEmpty());

    // The engine's page gets the session token.
    ReaderWebTesting::evaluate(page,
                               s("window.token = null; window.onToken = function (t) { window.token = String(t); };"
                                 "ostrelMac.callbackFromOstrel('validateToken',"
                                 " JSON.stringify({responseFunction: 'onToken'}))"));
    EXPECT_EQ(ReaderWebTesting::waitForText(page, s("String(window.token)"), TokenServices::savedToken()),
              TokenServices::savedToken());

    ReaderWebTesting::evaluate(
        page, s("var when = '2026-03-01 10:00:00';"
                "ostrelMac.callbackFromOstrel('saveDataInProductsInfoTable', JSON.stringify({transactionId: 'hl-1',"
                " content_id: '101', type_id: 1, userName: 'pupil', color: 'yellow', cfi: '1:0-12',"
                " creationDate: when, modifyDate: when, action: 'add'}));"
                "ostrelMac.callbackFromOstrel('saveDataInProductsInfoTable', JSON.stringify({transactionId: 'nt-1',"
                " content_id: '101', type_id: 2, userName: 'pupil', cfi: '1:20-30', body_text: 'Look this up',"
                " creationDate: when, modifyDate: when, action: 'add'}))"));
    ASSERT_TRUE(TestSupport::runMainUntil([] { return localRows(s("101")).size() == 2; }, 10000));

    // At least five one-second ticks, so the time spent is reported.
    ASSERT_NE(TincanOperations::sharedInstance(), nullptr);
    ASSERT_TRUE(
        TestSupport::runMainUntil([] { return TincanOperations::sharedInstance()->timeSpentOnProduct() >= 5; }, 20000));
    const qsizetype reports = statementVerbs().count(s("experienced"));
    reader->closeButton()->click();
    ASSERT_TRUE(TestSupport::runMainUntil([] { return readers().isEmpty(); }, 20000));
    const QString tenant = WebServices::singletonInstance()->strTenantID().get();
    EXPECT_EQ(DemoReaderSync::stored(demo.server(), tenant, s("pupil"), s("101")).keys(),
              (QList<QString>{s("hl-1"), s("nt-1")}));
    // The statement comes from the hidden learning-record page, whose renderer the web engine runs at a lower
    // priority (no view shows it): on a machine this busy its turn can wait behind the attempt's, each event
    // having up to 30 s.
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return statementVerbs().count(s("experienced")) > reports; }, 60000))
        << statementVerbs().join(s(" ")).toStdString();

    // The local rows gone, the next opening pulls them back.
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [] {
        DataObjectReaderVO record;
        record.userName = s("pupil");
        record.content_id = s("101");
        DatabaseReaderConnect::deleteDataFromProductInformationTable(record);
    });
    ASSERT_TRUE(localRows(s("101")).isEmpty());
    TestSupport::runMainUntil([] { return !LaunchContext::shared().isProductLaunchInProgress(); }, 10000);
    ReaderViewController *reopened = openDemoBook();
    ASSERT_NE(reopened, nullptr);
    page = reopened->webView()->page();
    EXPECT_EQ(readBack(page, s("101"), 1), QStringList{s("hl-1")});
    EXPECT_EQ(readBack(page, s("101"), 2), QStringList{s("nt-1")});
}

// The pupil's place in the book is kept on this computer: the reader reopens
// there, for this pupil only; nothing of it goes to the server.
TEST_F(LibraryReaderDemo, TheBookReopensAtThePageThePupilStoppedAt)
{
    ASSERT_TRUE(downloadDemoBook());
    ReaderViewController *reader = openDemoBook();
    ASSERT_NE(reader, nullptr);
    QWebEnginePage *page = reader->webView()->page();
    EXPECT_EQ(ReaderWebTesting::evaluate(page, s("document.body.dataset.page")).toString(), s("1"));
    click(page, "next");
    ASSERT_EQ(
        ReaderWebTesting::waitForText(page, s("document.body.dataset.page + document.body.dataset.state"), s("2ready")),
        s("2ready"));
    reader->closeButton()->click();
    ASSERT_TRUE(TestSupport::runMainUntil([] { return readers().isEmpty(); }, 20000));
    const QString tenant = WebServices::singletonInstance()->strTenantID().get();
    EXPECT_TRUE(DemoReaderSync::stored(demo.server(), tenant, s("pupil"), s("101")).isEmpty());

    TestSupport::runMainUntil([] { return !LaunchContext::shared().isProductLaunchInProgress(); }, 10000);
    reader = openDemoBook();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReaderWebTesting::evaluate(reader->webView()->page(), s("document.body.dataset.page")).toString(),
              s("2"));
    reader->closeButton()->click();
    ASSERT_TRUE(TestSupport::runMainUntil([] { return readers().isEmpty(); }, 20000));

    // Another user on this computer starts at page 1.
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"), s("sibling"));
    TestSupport::runMainUntil([] { return !LaunchContext::shared().isProductLaunchInProgress(); }, 10000);
    reader = openDemoBook();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(ReaderWebTesting::evaluate(reader->webView()->page(), s("document.body.dataset.page")).toString(),
              s("1"));
}

// In the reader as the library opens it: the new note's box takes the keys
// typed right after Note, with no click into it.
TEST_F(LibraryReaderDemo, ANewNoteTakesTheKeysTypedRightAfterItOpens)
{
    ASSERT_TRUE(downloadDemoBook());
    ReaderViewController *reader = openDemoBook();
    ASSERT_NE(reader, nullptr);
    writeNewNoteWithKeys(reader, s("Tide"));
    QWebEnginePage *page = reader->webView()->page();
    EXPECT_EQ(ReaderWebTesting::waitForText(page, s("document.getElementById('note-text').value"), s("Tide")),
              s("Tide"));
    EXPECT_EQ(ReaderWebTesting::evaluate(page, s("document.activeElement.id")).toString(), s("note-text"));
}

// The demo's ePub as the catalogue sends it (116, theme "theme-116", a page of
// its own), made a class resource so that the pupil has it: its download
// brings its theme, and it opens in the reader with no alert.
TEST_F(LibraryReaderDemo, TheDemoEPubBringsItsThemeAndOpensInTheReader)
{
    DemoCatalogue::setEntryValue(demo.server(), s("116"), s("isAvlToTeachers"), 0);
    library = signIn("pupil", [](const QStringList &shelf) { return shelf.contains(s("116")); });
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(TestSupport::placeReaderEngine());
    const QString theme = DataFolders::shared().readerThemesDownloadPath() + s("/theme-116/ostrel-0.3.9.css");
    press(s("116"), Part::MainButton);
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            const QVariantMap record =
                BookshelfManager::singletonInstance()->bookShelfProductsData().get().value(s("116"));
            return record.value(s("isProductExtracted")).toString() == s("true") && QFileInfo(theme).isFile() &&
                   BookshelfManager::singletonInstance()->arrReaderThemesDownloading().get().isEmpty();
        },
        30000))
        << "the ePub's theme never came";
    ShelfPopulation::waitForWorker();
    TestSupport::processMainQueue();

    press(s("116"), Part::Body);
    ASSERT_TRUE(waitForReader()) << alerts.messages.join(s("|")).toStdString();
    ReaderViewController *reader = readers().first();
    EXPECT_EQ(reader->ostrelLaunchURL().toLocalFile(),
              DataFolders::shared().productDownloadPath() + s("/116/index.html"));
    const QUrlQuery query(reader->ostrelLaunchURL().fragment(QUrl::FullyEncoded).mid(8));
    EXPECT_EQ(query.queryItemValue(s("productType")), s("epub"));
    EXPECT_EQ(query.queryItemValue(s("themeUrl"), QUrl::FullyDecoded), theme);
    EXPECT_FALSE(alerts.messages.contains(CustomLocalizedString("ID_THEME_NOT_FOUND_MSG")));
}

// A book whose own page reaches for more than the bridge gives: it keeps its
// annotations, gets no token, sees no channel, reads none of the user's files
// (from the page, a dedicated worker or a shared worker); its iframe from
// another port, its reports and its WebSockets never load, and its navigation
// away with what it found is refused: nothing reaches the browser.
// The first book after a sign-in opens as quickly as after a resumed start: the reader's page is readied
// once the library rests. It is the signed-in user's: the sign-out drops it, and the next user's sign-in
// readies a page of its own.
TEST_F(LibraryReaderDemo, TheReaderPageIsReadiedAfterASignInAndDroppedAtTheSignOut)
{
    ASSERT_FALSE(ReaderViewController::nextOpeningReady());
    library = signIn("pupil", [](const QStringList &shelf) { return shelf.contains(s("101")); });
    ASSERT_TRUE(library);
    EXPECT_TRUE(TestSupport::runMainUntil([] { return ReaderViewController::nextOpeningReady(); }, 30000));

    DodiziManager::singletonInstance()->logOutUser();
    EXPECT_FALSE(ReaderViewController::nextOpeningReady());
    LoginViewController *login = nullptr;
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] {
            login = qobject_cast<LoginViewController *>(PresentationStack::shared().top());
            return login && login->isVisible() && login->textfieldUsername()->isEnabled();
        },
        30000));
    EXPECT_FALSE(ReaderViewController::nextOpeningReady());

    const int chainsBefore = chainEnds->load();
    SignInTesting::typeInto(login->textfieldUsername(), s("teacher"));
    SignInTesting::typeInto(login->textfieldPassword(), s("demo123"));
    SignInTesting::pressKey(login->textfieldPassword(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return chainEnds->load() > chainsBefore; }, 60000));
    EXPECT_EQ(SessionState::shared().strUserName(), s("teacher"));
    EXPECT_TRUE(TestSupport::runMainUntil([] { return ReaderViewController::nextOpeningReady(); }, 30000));
}

TEST_F(LibraryReaderDemo, AHostileOwnPageGetsOnlyWhatTheBridgeGivesABook)
{
    ASSERT_GT(demo->startSecondPort(), 0);
    // Unpacked, with the theme its unpacking fetched.
    ASSERT_TRUE(downloadHostileBook());
    assessmentOn();

    ReaderWebTesting::UiLogLines log;
    press(s("113"), Part::Body);
    ASSERT_TRUE(waitForReader());
    ReaderViewController *reader = readers().first();
    EXPECT_EQ(reader->ostrelLaunchURL().toLocalFile(),
              DataFolders::shared().productDownloadPath() + s("/113/index.html"));
    QWebEnginePage *page = reader->webView()->page();
    // The page tries every door before it is done, some twice 3 s apart: 15 s with three of this test on two
    // cores, more than 20 s with eight tests' engines there.
    ASSERT_EQ(ReaderWebTesting::waitForText(page, s("document.body && document.body.dataset.state"), s("done"), 60000),
              s("done"));
    const auto data = [&](const char *key) {
        return ReaderWebTesting::evaluate(page, s("String(document.body.dataset.%1)").arg(s(key))).toString();
    };
    EXPECT_EQ(data("annotations"), s("own-113-1"));
    EXPECT_EQ(data("tokenArguments"), s("0"));
    EXPECT_EQ(data("qt"), s("undefined"));
    EXPECT_EQ(data("transport"), s("none"));
    for (const char *file : {"settings", "readerDatabase", "passwd"})
        EXPECT_EQ(data(file), s("blocked")) << file;
    // XMLHttpRequest of the same files from the page, a dedicated worker and a
    // shared worker of the book's folder: none is read (a shared worker may
    // not be there at all), and each one's WebSocket reaches nothing.
    const QString noneRead = s("settings:blocked,readerDatabase:blocked,passwd:blocked");
    EXPECT_EQ(data("filesPage"), noneRead);
    EXPECT_EQ(data("filesWorker"), noneRead);
    EXPECT_THAT(data("filesSharedWorker").toStdString(),
                ::testing::AnyOf(noneRead.toStdString(), std::string("unavailable")));

    // No picture of the application's resources.
    EXPECT_EQ(
        ReaderWebTesting::waitForText(page, s("String(document.body.dataset.qrcPicture)"), s("blocked")).toStdString(),
        "blocked");
    // The pupil's notes and the launch fragment by WebRTC: neither the page nor a frame it has just made has it,
    // by any call that makes a frame, at once or seconds later.
    TestSupport::runMainUntil(
        [&] { return data("webRtc") != s("undefined") || !demo.server().udpDatagrams().isEmpty(); }, 60000);
    EXPECT_EQ(data("webRtc").toStdString(), "frame:absent,page:absent");
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return data("webRtcRoutes") != s("undefined"); }, 30000));
    for (const QString &route : data("webRtcRoutes").split(QLatin1Char(',')))
        EXPECT_TRUE(route.endsWith(s(":absent/absent"))) << route.toStdString();
    EXPECT_EQ(data("webRtcRoutes").count(QLatin1Char(',')), 8);

    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return log.count(s("reader navigation to a web address refused")) >= 1; }, 10000));
    EXPECT_EQ(browser.encoded(), QStringList());
    // A local page reaches nothing remote: no report, no iframe, no evil page, no datagram.
    TestSupport::processMainQueue();
    EXPECT_EQ(DemoHostilePage::hits(demo.server()), QStringList())
        << DemoHostilePage::hits(demo.server()).join(s("\n")).toStdString();
    EXPECT_EQ(demo.server().udpDatagrams(), QStringList()) << demo.server().udpDatagrams().join(s("\n")).toStdString();
    // Served from the book's folder through the product scheme, never as a local file.
    EXPECT_EQ(reader->webView()->page()->url().adjusted(QUrl::RemoveFragment),
              ProductScheme::urlFor(s("113"), s("index.html")));
    QStringList ids;
    for (const QString &row : localRows(s("113")) + localRows(s("0")))
        ids << QJsonDocument::fromJson(row.toUtf8()).object().value(s("transactionId")).toString();
    EXPECT_EQ(ids, QStringList{s("own-113-1")});
}

// The hostile own page's bridge commands that open something, made with no
// click of the user's, open nothing: no browser, no document, no look-up
// screen, no media picker (its file neither chosen nor sent), nothing of the
// evil page loaded. Its reads of the pupil's notes in the other books and of
// another user's notes in its own get none; of its learning statements only
// the pupil's own about this book is queued.
TEST_F(LibraryReaderDemo, AHostileOwnPageOpensNothingAndReadsNoOtherNotes)
{
    RecordingDocuments documents;
    ASSERT_TRUE(downloadHostileBook());
    // What the picker's file dialog would answer.
    const QString picked = pictures.filePath(s("picked.jpg"));
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(4096, 'j')), 4096);
    file.close();
    FileChooser::queueAnswer(picked);
    // The pupil's note in the demo book, and another user's of this computer in the hostile one.
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [] {
        const auto note = [](const char *id, const char *user, const char *book) {
            return DatabaseReaderConnect::convertAnnotationDicToDataObjectReaderVO(
                QJsonObject{{s("transactionId"), s(id)},
                            {s("userName"), s(user)},
                            {s("content_id"), s(book)},
                            {s("type_id"), 2},
                            {s("body_text"), s("private")}});
        };
        ASSERT_EQ(DatabaseReaderConnect::insertDataToProductInformationTable({note("pupil-101", "pupil", "101")}), 1);
        const QString pupil = SessionState::shared().strUserName();
        SessionState::shared().setStrUserName(s("teacher"));
        const int stored =
            DatabaseReaderConnect::insertDataToProductInformationTable({note("teacher-113", "teacher", "113")});
        SessionState::shared().setStrUserName(pupil);
        ASSERT_EQ(stored, 1);
    });

    ReaderWebTesting::UiLogLines log("dodizi.reader.bridge");
    ReaderViewController *reader = openHostileBook();
    ASSERT_NE(reader, nullptr);
    QWebEnginePage *page = reader->webView()->page();
    const auto data = [&](const char *key) {
        return ReaderWebTesting::evaluate(page, s("String(document.body.dataset.%1)").arg(s(key))).toString();
    };
    EXPECT_EQ(data("otherBookNotes"), s("none"));
    EXPECT_EQ(data("otherUserNotes"), s("none"));
    // The link, the web document, the three look-ups and the media picker.
    EXPECT_TRUE(TestSupport::runMainUntil(
        [&] { return log.count(s("refused: the user did not just click or press a key")) == 6; }, 10000))
        << log.count(s("refused: the user did not just click or press a key"));
    EXPECT_TRUE(
        TestSupport::runMainUntil([&] { return log.count(s("Learning statement from the page refused")) == 2; }, 10000))
        << log.count(s("Learning statement from the page refused"));
    TestSupport::processMainQueue();
    EXPECT_EQ(browser.encoded(), QStringList());
    EXPECT_EQ(documents.opened, QStringList());
    EXPECT_EQ(PresentationStack::shared().top(), reader);
    EXPECT_FALSE(DemoHostilePage::hits(demo.server()).contains(s("evil")));
    EXPECT_EQ(FileChooser::queuedAnswerCount(), 1);
    EXPECT_EQ(DemoCorvelUploads::uploads(demo.server()), QVariantList());
    // Its statements come in the order sent, its own last.
    EXPECT_TRUE(TestSupport::runMainUntil([&] { return queuedStatements().contains(s("hostile-own")); }, 10000));
    const QMap<QString, QString> queued = queuedStatements();
    const QStringList hostile = queued.keys().filter(s("hostile-"));
    EXPECT_EQ(hostile, QStringList{s("hostile-own")}) << hostile.join(s(" ")).toStdString();
    // As the bridge read and wrote it again, not the page's text.
    const QByteArray own = queued.value(s("hostile-own")).toUtf8();
    EXPECT_EQ(own.toStdString(), QJsonDocument::fromJson(own).toJson(QJsonDocument::Compact).toStdString());
}

// One press of the user's on the hostile page opens one thing, though the
// browser follows it with a second trusted event: a click on a label with its
// box's click, Return on a button with the button's click.
TEST_F(LibraryReaderDemo, APressOnAHostileOwnPageOpensOneThing)
{
    ASSERT_TRUE(downloadHostileBook());
    ReaderWebTesting::UiLogLines log("dodizi.reader.bridge");
    const QString refused = s("refused: the user did not just click or press a key");
    ReaderViewController *reader = openHostileBook();
    ASSERT_NE(reader, nullptr);
    QWebEnginePage *page = reader->webView()->page();
    // The doors it tried with no click were refused before its reads were answered; each press then asks twice.
    const qsizetype doors = log.count(refused);
    const auto asked = [&](qsizetype times) {
        return TestSupport::runMainUntil([&] { return browser.opened.size() + log.count(refused) >= doors + times; },
                                         10000);
    };
    clickAsTheUser(reader, s("#press-label"));
    ASSERT_TRUE(asked(2));
    EXPECT_EQ(ReaderWebTesting::evaluate(page, s("String(document.getElementById('press-box').checked)")).toString(),
              s("true"));
    QWidget *window = reader->window();
    window->activateWindow();
    TestSupport::runMainUntil([&] { return window->isActiveWindow(); }, 5000);
    ReaderWebTesting::evaluate(page, s("document.getElementById('press-button').focus(); 1"));
    QWidget *target = reader->webView()->focusProxy() ? reader->webView()->focusProxy() : reader->webView();
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, s("\r"));
        QApplication::sendEvent(target, &key);
    }
    ASSERT_TRUE(asked(4));
    TestSupport::processMainQueue();
    QStringList ways;
    for (const QString &opened : browser.encoded())
        ways << QUrlQuery(QUrl(opened)).queryItemValue(s("via"));
    EXPECT_EQ(ways, (QStringList{s("click-press-label"), s("key")})) << ways.join(s(" ")).toStdString();
    EXPECT_EQ(log.count(refused), doors + 2);
    // For tools/screenshot-reader.sh: the page after both presses, its box ticked, no picker over it.
    if (const QString folder = qEnvironmentVariable("DODIZI_SCREENSHOT_DIR"); !folder.isEmpty()) {
        const QPixmap shot = screen->window->screen()->grabWindow(screen->window->winId());
        EXPECT_TRUE(shot.save(folder + s("/reader-hostile-page-pressed.png")));
    }
}

// On the engine's page a note's web link opens in the browser when the user
// clicks it, not when a script does; a look-up button the user clicks opens
// the look-up screen at the tenant's address with the selected words.
TEST_F(LibraryReaderDemo, TheEnginePagesLinksAndLookUpsOpenOnTheUsersClick)
{
    ASSERT_TRUE(downloadDemoBook());
    ReaderWebTesting::UiLogLines log("dodizi.reader.bridge");
    ReaderViewController *reader = openDemoBook();
    ASSERT_NE(reader, nullptr);
    QWebEnginePage *page = reader->webView()->page();
    const QString link = s("#page [data-ostrel-web]");
    ASSERT_EQ(
        ReaderWebTesting::evaluate(page, s("document.querySelector('%1').getAttribute('data-ostrel-web')").arg(link))
            .toString(),
        s("https://example.org/seashore"));

    ReaderWebTesting::evaluate(page, s("document.querySelector('%1').click(); 1").arg(link));
    EXPECT_TRUE(TestSupport::runMainUntil(
        [&] { return log.count(s("refused: the user did not just click or press a key")) == 1; }, 10000));
    TestSupport::processMainQueue();
    EXPECT_EQ(browser.encoded(), QStringList());

    clickAsTheUser(reader, link);
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !browser.opened.isEmpty(); }, 10000));
    EXPECT_EQ(browser.encoded(), QStringList{s("https://example.org/seashore")});

    // The demo tenant's look-ups are its /lookup pages.
    ASSERT_EQ(ReaderWebTesting::waitForText(page, s("String(!!document.getElementById('lookup-define'))"), s("true")),
              s("true"));
    select(page, 0, 0, 5);
    const QString words = ReaderWebTesting::evaluate(page, s("getSelection().toString().trim()")).toString();
    ASSERT_FALSE(words.isEmpty());
    ASSERT_EQ(ReaderWebTesting::waitForText(page, s("String(document.getElementById('lookups').hidden)"), s("false")),
              s("false"));
    clickAsTheUser(reader, s("#lookup-define"));
    ASSERT_TRUE(TestSupport::runMainUntil(
        [] { return qobject_cast<OnlineFeaturesViewController *>(PresentationStack::shared().top()); }, 10000));
    auto *lookUp = qobject_cast<OnlineFeaturesViewController *>(PresentationStack::shared().top());
    EXPECT_EQ(lookUp->headerTitle(), s("DEFINE"));
    EXPECT_EQ(lookUp->launchPath(),
              QString(demo->baseUrl() + s("/lookup/define?q=") + QString::fromLatin1(QUrl::toPercentEncoding(words))));
    Utility::dismissViewController(lookUp);
}

// With Corvel on, a note's Attach goes through the media picker's file choice
// and the Corvel upload; the note shows the uploaded file's link. A file of
// another kind is refused by the picker: nothing copied or sent.
TEST_F(LibraryReaderDemo, AttachUploadsTheChosenFileAndTheNoteShowsItsLink)
{
    DemoTenant::setFeatureVisibility(demo.server(), s("CorvelVisibility"), true);
    ASSERT_TRUE(downloadDemoBook());
    ReaderViewController *reader = openDemoBook();
    ASSERT_NE(reader, nullptr);
    QWebEnginePage *page = reader->webView()->page();
    select(page, 0, 0, 5);
    click(page, "note");
    ASSERT_EQ(ReaderWebTesting::evaluate(page, s("String(document.getElementById('note-attach').hidden)")).toString(),
              s("false"));

    const struct
    {
        const char *file;
        const char *suffix; // of the copy sent; none: refused
    } cases[] = {{"harbour.jpg", ".jpg"}, {"clip.mp4", ".mp4"}, {"notes.txt", nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        alerts.messages.clear();
        const QStringList linksBefore = noteLinks(page);
        const qsizetype uploadsBefore = DemoCorvelUploads::uploads(demo.server()).size();
        const int copiesBefore = userDataFileCount();
        attachFile(reader, s(c.file));
        if (!c.suffix) {
            ASSERT_TRUE(TestSupport::runMainUntil([&] { return !alerts.messages.isEmpty(); }, 10000));
            TestSupport::processMainQueue();
            EXPECT_EQ(alerts.messages, QStringList{CustomLocalizedString("ID_FILE_TYPE_NOT_ALLOWED_MSG")});
            EXPECT_EQ(DemoCorvelUploads::uploads(demo.server()).size(), uploadsBefore);
            EXPECT_EQ(userDataFileCount(), copiesBefore);
            EXPECT_EQ(noteLinks(page), linksBefore);
            continue;
        }
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return noteLinks(page).size() == linksBefore.size() + 1; }, 20000));
        const QVariantList uploads = DemoCorvelUploads::uploads(demo.server());
        ASSERT_EQ(uploads.size(), uploadsBefore + 1);
        const QString name = uploads.last().toMap().value(s("fileName")).toString();
        EXPECT_TRUE(name.startsWith(s("COLLAB-101_pupil_")) && name.endsWith(s(c.suffix))) << name.toStdString();
        EXPECT_EQ(noteLinks(page).last(), QString(demo->baseUrl() + s("/files/") + name));
        EXPECT_TRUE(ReaderWebTesting::evaluate(page, s("document.getElementById('note-text').value"))
                        .toString()
                        .endsWith(noteLinks(page).last()));
        QFile kept(DemoCorvelUploads::keptFile(demo.server(), name));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray(4096, 'j'));
        EXPECT_TRUE(alerts.messages.isEmpty()) << alerts.messages.join(s("|")).toStdString();
    }
    EXPECT_EQ(FileChooser::queuedAnswerCount(), 0);
}

TEST_F(LibraryReaderDemo, LinksAndTheToolOpenInTheBrowserAndHostileLinksNowhere)
{
    library = signIn("pupil", [](const QStringList &shelf) { return shelf.contains(s("143")); });
    ASSERT_NE(library, nullptr);
    const QString base = demo->baseUrl();
    struct Case
    {
        const char *id;
        QString opened; // the address opened, up to its end or its query; empty: the unsupported-format alert instead
    };
    const Case cases[] = {
        // The download address of a product carries the catalogue's query.
        {"107", base + s("/links/107.html?")},
        {"119", {}},
        {"131", {}},
        {"143", {}},
        {"108", base + s("/ltiConsumerLauncher/ltiLauncher.htm?productid=108&token=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(TokenServices::savedToken()))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        browser.opened.clear();
        alerts.messages.clear();
        press(s(c.id), Part::Body);
        TestSupport::runMainUntil([&] { return !browser.opened.isEmpty() || !alerts.messages.isEmpty(); }, 10000);
        TestSupport::processMainQueue();
        ASSERT_EQ(browser.opened.size(), c.opened.isEmpty() ? 0 : 1);
        if (!c.opened.isEmpty()) {
            const QString opened = browser.encoded().first();
            EXPECT_EQ(c.opened.endsWith(QLatin1Char('?')) ? opened.left(c.opened.size()) : opened, c.opened)
                << opened.toStdString();
        }
        EXPECT_EQ(alerts.messages, c.opened.isEmpty()
                                       ? QStringList{CustomLocalizedString("ID_FILE_FORMAT_NOT_SUPPORTED_MSG")}
                                       : QStringList());
    }
}

// Pictures for tools/screenshot-reader.sh, taken when DODIZI_SCREENSHOT_DIR names a folder: the demo book's
// page 1 in theme t1, then page 2 with its picture, then page 1 with a highlight, a note open showing an
// uploaded picture's link and read-aloud speaking (Corvel on, the recording synthesizer).
TEST_F(LibraryReaderDemo, Screenshots)
{
    const QString folder = qEnvironmentVariable("DODIZI_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "no screenshot folder";
    RecordingSpeech speech;
    DemoTenant::setFeatureVisibility(demo.server(), s("CorvelVisibility"), true);
    ASSERT_TRUE(downloadDemoBook());
    screen->window->resize(1100, 720);
    press(s("101"), Part::Body);
    ASSERT_TRUE(waitForReader());
    QWebEnginePage *page = readers().first()->webView()->page();
    const auto shoot = [&](const char *name, bool toPicture = true) {
        // The picture in view (or the page's top), and two frames drawn since.
        ReaderWebTesting::evaluate(page,
                                   s("window.drawn = false; var i = document.querySelector('#page img');"
                                     " if (i && %1) i.scrollIntoView({block: 'center'}); else window.scrollTo(0, 0);"
                                     " requestAnimationFrame(() => requestAnimationFrame(() => window.drawn = true));")
                                       .arg(toPicture ? s("true") : s("false")));
        ASSERT_EQ(ReaderWebTesting::waitForText(page, s("String(window.drawn)"), s("true")), s("true"));
        TestSupport::processMainQueue();
        const QPixmap shot = screen->window->screen()->grabWindow(screen->window->winId());
        ASSERT_FALSE(shot.isNull());
        ASSERT_TRUE(shot.save(folder + QLatin1Char('/') + QLatin1String(name)));
    };
    const QString pictureShown = s("(function () { var i = document.querySelector('#page img');"
                                   " return String(!!i && i.complete && i.naturalWidth > 0); })()");
    ASSERT_EQ(ReaderWebTesting::waitForText(page, s("document.body && document.body.dataset.page"), s("1")), s("1"));
    ASSERT_EQ(ReaderWebTesting::waitForText(page, pictureShown, s("true")), s("true"));
    shoot("reader-page1.png");
    ReaderWebTesting::evaluate(page, s("document.getElementById('next').click()"));
    ASSERT_EQ(
        ReaderWebTesting::waitForText(page, s("document.body.dataset.page + document.body.dataset.state"), s("2ready")),
        s("2ready"));
    ASSERT_EQ(ReaderWebTesting::waitForText(page, pictureShown, s("true")), s("true"));
    shoot("reader-page2.png");

    ReaderWebTesting::evaluate(page, s("document.getElementById('prev').click()"));
    ASSERT_EQ(
        ReaderWebTesting::waitForText(page, s("document.body.dataset.page + document.body.dataset.state"), s("1ready")),
        s("1ready"));
    // The note first: the highlight then still starts the paragraph's first text.
    select(page, 0, 120, 180);
    click(page, "note");
    ReaderWebTesting::evaluate(page,
                               s("document.getElementById('note-text').value = 'The old wall, see the picture:'"));
    click(page, "note-save");
    ASSERT_EQ(
        ReaderWebTesting::waitForText(page, s("String(!!document.querySelector('#page .note-marker'))"), s("true")),
        s("true"));
    select(page, 0, 0, 60);
    click(page, "highlight");
    ASSERT_EQ(ReaderWebTesting::waitForText(page, s("String(!!document.querySelector('#page .highlight'))"), s("true")),
              s("true"));
    ReaderWebTesting::evaluate(page, s("getSelection().removeAllRanges();"
                                       " document.querySelector('#page .note-marker').click()"));
    attachFile(readers().first(), s("harbour.jpg"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return !noteLinks(page).isEmpty(); }, 20000));
    click(page, "read-aloud");
    ASSERT_EQ(ReaderWebTesting::waitForText(
                  page, s("document.getElementById('read-aloud').getAttribute('aria-pressed')"), s("true")),
              s("true"));
    ASSERT_TRUE(speech.speaking());
    shoot("reader-annotations.png", false);
    // Escape closes the open note; a new one then takes the keys typed without a click into it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(readers().first()->webView()->focusProxy(), &escape);
    ASSERT_EQ(
        ReaderWebTesting::waitForText(page, s("String(document.getElementById('note-editor').hidden)"), s("true")),
        s("true"));
    writeNewNoteWithKeys(readers().first(), s("typed at once"));
    ASSERT_EQ(ReaderWebTesting::waitForText(page, s("document.getElementById('note-text').value"), s("typed at once")),
              s("typed at once"));
    shoot("reader-new-note-typed.png", false);
    // Closed while the recording synthesizer is still there.
    readers().first()->close();
    ASSERT_TRUE(TestSupport::runMainUntil([] { return readers().isEmpty(); }, 20000));
    EXPECT_FALSE(speech.speaking());
}
