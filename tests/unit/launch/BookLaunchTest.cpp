// Opening products: the dispatch by type, the content verdict, a book's
// checks and the reader launch address.
#include "core/launch/ProductLauncher.h"
#include "core/launch/ReaderLaunchURL.h"
#include "core/productdb/DatabaseConnect.h"
#include "core/services/TincanOperations.h"
#include "core/services/UtilityNetwork.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/FilterState.h"
#include "core/state/LaunchContext.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/Browser.h"
#include "core/ui/PresentationStack.h"
#include "core/ui/ReaderScreen.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Sqlite.h"
#include "support/LaunchFixture.h"
#include "support/ProductFolders.h"
#include "support/ReaderEngineSupport.h"
#include "support/RecordingBrowser.h"
#include "support/RecordingDocuments.h"
#include "support/RecordingScreens.h"
#include "support/RecordingUi.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace {

using ProductFolders::folder;

// Extends LaunchFixture with what a reader or browser launch reads: the session token, server
// address, tenant, language and user type. Nothing is really opened: reader addresses are kept in
// opened and browser addresses in browser. A test puts a record on the shelf, launches, calls
// settle() and then compares those lists with the alerts, the archive list and the loader count.
class BookLaunch : public LaunchFixture
{
protected:
    void SetUp() override
    {
        // The base fixture provides data, bookshelf, ui and launcher, so its set-up has to run
        // before the lines below use them.
        LaunchFixture::SetUp();
        browser.install();
        DataFolders &folders = DataFolders::shared();
        // themePath() reads this folder back from DataFolders, so the theme files the tests write
        // land where the launch is told to look.
        folders.setReaderThemesDownloadPath(data.path() + s("/content/en/UserData/ReaderThemes"));
        folders.setCorvelDownloadPath(data.path() + s("/content/en/UserData/Corvel"));
        // A loopback configuration host: the browser opens count as online.
        SettingsStore::shared().dicParseXMLElements().setValue(s("ConfigurationHost"), s("127.0.0.1:9"));
        // The token holds a plus and an ampersand, and the tenant below a space, so a value put
        // into an address without encoding shows up: "t+k&n" has to come out as t%2Bk%26n and "ten
        // ant" as ten%20ant.
        SessionState::shared().setStrToken(s("t+k&n"));
        SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kAppleLanguage), s("en"));
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TYPE"), s("student"));
        WebServices::singletonInstance()->strServerURL().set(s("https://school.example"));
        WebServices::singletonInstance()->strTenantID().set(s("ten ant"));
        SessionState::shared().setDomainProtocolType(s("https://"));
        // The opener keeps the address instead of showing a reader, and its true reports the page
        // as opened.
        ReaderScreen::setOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
        library = show(ScreenKind::Library);
    }
    void TearDown() override
    {
        LaunchFixture::TearDown();
        // The opener holds a pointer to this fixture, so it is cleared here; left in place, a
        // later test could call it after the fixture is gone.
        ReaderScreen::setOpener({});
    }
    void put(const QString &id, const ProductRecord &record)
    {
        // Inserting under an id that is already present replaces its record, which lets a loop put
        // a changed record for "7" in each round.
        bookshelf->bookShelfProductsData().modify([&](auto &records) { records.insert(id, record); });
    }
    // A downloaded, unpacked book with its theme in place.
    static ProductRecord readyBook(const char *type = "ebook")
    {
        // isProductDownloading reads "true" even in a finished book. The launch expects that
        // value: the readiness test below turns it to "false" and gets the not-downloaded alert.
        return {{s("productType"), s(type)},
                {s("title"), s("Seven")},
                {s("isProductDownloading"), s("true")},
                {s("isProductDownloaded"), s("true")},
                {s("isProductExtracted"), s("true")},
                {s("isArchived"), s("false")},
                {s("readerThemeId"), s("t1")}};
    }
    // Creates the parent folders first, because QFile does not make them. A failed ASSERT_TRUE
    // returns from this helper alone, not from the test that called it.
    static void write(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // The theme id is used as a folder name under the themes folder, so "t1" gives
    // .../ReaderThemes/t1/ostrel-0.3.9.css and ".." gives a file one level above the themes
    // folder.
    static QString themePath(const char *theme = "t1")
    {
        return DataFolders::shared().readerThemesDownloadPath() + s("/") + s(theme) + s("/ostrel-0.3.9.css");
    }
    // The wording depends on the user type at the moment of the call, so the tests ask for it here
    // instead of fixing one of the two texts.
    static QString contentNotFound()
    {
        return CustomLocalizedString(Utility::isUserTypeStudent() ? "ID_CONTENT_NOT_FOUND_MSG_LEARNER"
                                                                  : "ID_CONTENT_NOT_FOUND_MSG_TEACHER");
    }
    // Content that is found missing puts its product id on this list, so the tests read it to tell
    // that outcome from the other refusals.
    static bool archived(const QString &id)
    {
        return BookshelfManager::singletonInstance()->arrArchiveEBooks().get().contains(id);
    }
    // The launch settles: its main-queue work and its database task.
    static void settle()
    {
        // The first pass lets the launch queue its database task, and the drain then waits for
        // that task to end. In the other order the drain could find the queue still empty.
        TestSupport::processMainQueue();
        Queues::shared().databaseQueue().drain();
        // The database task hands work back to the main queue, such as the shelf reload, so a
        // second pass is needed before a test may look at the results.
        TestSupport::processMainQueue();
    }
    // The launch address's parameters, in order.
    static QStringList parameters(const QUrl &url)
    {
        // The parameters stand behind the "#", so QUrl counts them as fragment and not as query.
        // The encoded form is taken so that an ampersand inside a value stays %26 and the split
        // cuts between parameters only: "objectId=a%26b" remains one entry.
        const QString fragment = url.fragment(QUrl::FullyEncoded);
        return fragment.mid(fragment.indexOf(QLatin1Char('?')) + 1).split(QLatin1Char('&'));
    }

    RecordingBrowser browser;
    // The screen on top for these tests; its events list records the shelf reloads.
    RecordingScreen *library = nullptr;
    QList<QUrl> opened;
};

} // namespace

// Theme, engine, ready flags and a web address are in place for every record, so the type alone
// decides the outcome, and a launch that took a wrong road would get far enough to be seen.
TEST_F(BookLaunch, EachTypeTakesItsRowAndNothingElse)
{
    // Tool: the external-resource launch, checked on its own road elsewhere;
    // here it takes no other type's road.
    enum Road { Reader, Document, Tool, Browser, Unsupported };
    struct Case
    {
        const char *type; // nullptr: no record
        Road road;
    };
    // Letter case matters for some types and not for others. "ebook" and "ePub" reach the reader
    // while "EBOOK" and "EPUB" are unsupported; "pdf" and "PDF" both open a document. "Audio",
    // "Video", "Simulation" and "Game" are refused with a capital, although their lower-case forms
    // launch in LaunchTest.cpp.
    const Case cases[] = {
        {"ebook", Reader},       {"ePub", Reader},       {"pdf", Document},           {"PDF", Document},
        {"DOCX", Document},      {"xls", Document},      {"ext_resource", Tool},      {"External Resources", Tool},
        {"LINK", Browser},       {"lti_tool", Browser},  {"EBOOK", Unsupported},      {"EPUB", Unsupported},
        {"Audio", Unsupported},  {"Video", Unsupported}, {"Simulation", Unsupported}, {"Game", Unsupported},
        {"folder", Unsupported}, {"", Unsupported},      {nullptr, Unsupported},
    };
    TestSupport::placeReaderEngine();
    write(themePath());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type ? c.type : "no record");
        ui.calls.clear();
        ui.alertRequests.clear();
        browser.opened.clear();
        documents.opened.clear();
        opened.clear();
        bookshelf->bookShelfProductsData().modify([](auto &records) { records.clear(); });
        // "pdf" and "PDF" both lead to 7.pdf, so the folder is emptied first; otherwise a file
        // from an earlier case could answer for a later one.
        QDir(folder(s("7"))).removeRecursively();
        write(folder(s("7")) + s("/7.bin"));
        // A document's own file, its extension in any case.
        const QString document = folder(s("7")) + s("/7.") + (c.type ? s(c.type).toLower() : QString());
        if (c.road == Document)
            write(document);
        if (c.type) {
            ProductRecord record = readyBook(c.type);
            record.insert(s("downloadPath"), s("https://links.example/a?b=1"));
            put(s("7"), record);
        }
        // loaderStops keeps counting through the whole loop, so a case compares it with the count
        // just before its own launch.
        const int stopsBefore = ui.loaderStops;

        launcher->launchProduct(s("7"));
        settle();

        EXPECT_EQ(bookshelf->launchBookID(), s("7"));
        // A product without a record leaves the text "(null)" as its type, not an empty string,
        // and then takes the unsupported road.
        EXPECT_EQ(bookshelf->launchedProductType(), c.type ? s(c.type) : s("(null)"));
        EXPECT_EQ(opened.size(), c.road == Reader ? 1 : 0);
        EXPECT_TRUE(ui.calls.filter(s("segue:")).isEmpty());
        EXPECT_EQ(documents.opened, c.road == Document ? QStringList{document} : QStringList());
        EXPECT_EQ(browser.opened.size(), c.road == Browser ? 1 : 0);
        EXPECT_EQ(ui.alertMessages(), c.road == Unsupported
                                          ? QStringList{CustomLocalizedString("ID_FILE_FORMAT_NOT_SUPPORTED_MSG")}
                                          : QStringList());
        // A presented reader takes the loader down as its fade-in starts from the dimmed picture; every other road
        // but a tool's takes it down itself.
        if (c.road == Reader) {
            EXPECT_EQ(ui.loaderStops, stopsBefore);
        } else if (c.road != Tool) {
            EXPECT_GT(ui.loaderStops, stopsBefore);
        }
        EXPECT_FALSE(archived(s("7")));
    }
}

// The launch guard is raised by hand and the database queue is blocked, so the date task has to
// wait behind the blocking task. The guard must hold during that time and fall once the queue
// moves on, for an unknown type as well as for a book.
TEST_F(BookLaunch, TheGuardIsFreedOnlyAfterTheDateTask)
{
    for (const char *type : {"nothing known", "ebook"}) {
        SCOPED_TRACE(type);
        put(s("7"), readyBook(type));
        bookshelf->setIsProductLaunchInProgress(true);
        // The database queue held: no date written, so the guard stays up.
        std::atomic<bool> release{false};
        // The task borrows release by reference, so it has to end before the loop body does. The
        // wait at the bottom sees to that: the guard falls only after the queue has got past this
        // task.
        Queues::shared().databaseQueue().async([&release] {
            while (!release.load())
                std::this_thread::yield();
        });
        launcher->launchProduct(s("7"));
        TestSupport::processMainQueue();
        EXPECT_TRUE(bookshelf->isProductLaunchInProgress());
        release.store(true);
        // The guard is lowered after work on another thread, so one pass over the main queue might
        // come too early; this keeps running the queue until the guard is down or the limit is
        // reached.
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return !bookshelf->isProductLaunchInProgress(); }, 10000));
    }
}

// A book's launch writes its modified date once, whether the reader opens or
// not, and the shelf is reloaded after that write.
TEST_F(BookLaunch, ABookLaunchWritesItsDateOnce)
{
    // The test's own rows and counts, on its thread.
    Sqlite::Connection raw;
    {
        // The allowance covers the test's own database access on this thread and ends with the
        // block. The launches further down run outside such a block, so they get no allowance from
        // the test.
        const Sqlite::MainThreadAllowance onTestThread;
        const QString path = DatabaseConnect::connectToDatabase();
        ASSERT_FALSE(path.isEmpty());
        // The product needs a row of its own, because an UPDATE that matches no row fires no
        // trigger and the count would stay at 0.
        ASSERT_EQ(
            DatabaseConnect::insertOrUpdateCatalogueProducts(
                {{{{s("productId"), s("7")}, {s("productType"), s("ebook")}, {s("title"), s("Seven")}}, s("7"), {}}}),
            QList<bool>{true});
        ASSERT_TRUE(raw.open(path, Sqlite::OpenMode::ReadWrite));
        ASSERT_TRUE(raw.execute(s("CREATE TABLE DateWrites (ProductId TEXT)")));
        // The trigger is stored in the database, so it also fires for writes made through the
        // launch's own connection. It adds a row whenever an update sets ModifiedDate, even to the
        // same value, so a date written twice counts as 2.
        ASSERT_TRUE(raw.execute(s("CREATE TRIGGER countedDate AFTER UPDATE OF ModifiedDate ON Products "
                                  "BEGIN INSERT INTO DateWrites VALUES (NEW.ProductId); END")));
    }
    // Returns -1 when the query cannot be prepared or gives no row, so a broken count is not
    // mistaken for "no writes".
    auto writes = [&raw] {
        const Sqlite::MainThreadAllowance onTestThread;
        Sqlite::Statement count = raw.prepare(s("SELECT count(*) FROM DateWrites"));
        return count.isValid() && count.next() ? count.intValue(0) : -1;
    };
    write(themePath());
    ASSERT_TRUE(TestSupport::placeReaderEngine());
    struct Case
    {
        const char *name;
        bool ready;
    } cases[] = {{"the reader opens", true}, {"not downloaded", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            const Sqlite::MainThreadAllowance onTestThread;
            ASSERT_TRUE(raw.execute(s("DELETE FROM DateWrites")));
        }
        opened.clear();
        // Cleared right before the launch, so the single reload expected below belongs to this
        // launch and not to the one before it.
        library->events.clear();
        ProductRecord record = readyBook();
        if (!c.ready)
            record.insert(s("isProductDownloaded"), s("false"));
        put(s("7"), record);

        launcher->launchProduct(s("7"));
        // The date is written on the database queue and the reload follows on the main queue;
        // counting before both are done would give 0.
        settle();

        EXPECT_EQ(writes(), 1);
        EXPECT_EQ(opened.size(), c.ready ? 1 : 0);
        EXPECT_EQ(library->events.count(s("reload")), 1);
    }
}

// An address is opened when it is http or https and names a host; anything else ends in the
// unsupported-format alert, including a record without a downloadPath. The lti_tool type needs no
// downloadPath, since its address is built from the server URL, the product id and the encoded
// session token.
TEST_F(BookLaunch, LinksAndToolsReachTheBrowserOnlyAsWebAddresses)
{
    struct Case
    {
        const char *type;
        const char *downloadPath;
        const char *opened; // nullptr: the unsupported-format alert instead
    };
    const Case cases[] = {
        {"link", "https://links.example/read?x=1&y=a b", "https://links.example/read?x=1&y=a%20b"},
        {"link", "http://127.0.0.1:8/links/7.html", "http://127.0.0.1:8/links/7.html"},
        {"link", "file:///etc/hostname", nullptr},
        {"link", "/etc/hostname", nullptr},
        {"link", "smb://x/y", nullptr},
        {"link", "javascript:alert(1)", nullptr},
        {"link", "https://", nullptr},
        {"link", nullptr, nullptr},
        {"LTI_TOOL", nullptr, "https://school.example/ltiConsumerLauncher/ltiLauncher.htm?productid=7&token=t%2Bk%26n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.downloadPath ? c.downloadPath : c.type);
        browser.opened.clear();
        ui.alertRequests.clear();
        ProductRecord record{{s("productType"), s(c.type)}, {s("title"), s("Seven")}};
        if (c.downloadPath)
            record.insert(s("downloadPath"), s(c.downloadPath));
        put(s("7"), record);
        launcher->launchProduct(s("7"));
        settle();
        // The whole list is compared, so a second opening of the same address fails the case too.
        EXPECT_EQ(browser.encoded(), c.opened ? QStringList{s(c.opened)} : QStringList());
        EXPECT_EQ(ui.alertMessages(),
                  c.opened ? QStringList() : QStringList{CustomLocalizedString("ID_FILE_FORMAT_NOT_SUPPORTED_MSG")});
    }
}

// Calls the verdict directly, without a launch. A file in the product's folder whose name holds
// the id means the content is there but cannot be played: unsupported alert, nothing archived.
// Without such a file the content counts as missing and the id is archived. For id "7",
// movie-7-cut.flv gives the first result and other.mp4 the second.
TEST_F(BookLaunch, TheVerdictTellsAnUnplayableFileFromMissingContent)
{
    struct Case
    {
        const char *id;
        QStringList files;
        bool unsupported;
    };
    // In the last case the file lands beside the product folder, and the id "../x" would lead to
    // it. The id still gets the content-not-found verdict.
    const Case cases[] = {
        {"7", {s("7.wmv")}, true}, {"7", {s("movie-7-cut.flv")}, true}, {"7", {s("other.mp4")}, false},
        {"7", {}, false},          {"../x", {s("../x.wmv")}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id + c.files.join(s(",")).toStdString());
        ui.alertRequests.clear();
        bookshelf->arrArchiveEBooks().set({});
        QDir(folder(s("7"))).removeRecursively();
        // Recreated even when no file follows, so the case without files meets an empty folder and
        // not a missing one.
        QDir().mkpath(folder(s("7")));
        for (const QString &name : c.files)
            write(folder(s("7")) + s("/") + name);
        launcher->launchedContentErrorHandling(s(c.id));
        TestSupport::processMainQueue();
        // value(0) gives an empty string when no alert was raised, so that case fails the
        // comparison instead of reading past the end of the list.
        EXPECT_EQ(ui.alertMessages().value(0),
                  c.unsupported ? CustomLocalizedString("ID_FILE_FORMAT_NOT_SUPPORTED_MSG") : contentNotFound());
        EXPECT_EQ(archived(s(c.id)), !c.unsupported);
    }
}

// Starts from a ready book and changes one thing per case, so each alert can be traced to a single
// condition. It calls launchBook directly, which leaves the dispatch by type out.
TEST_F(BookLaunch, ABookOpensOnlyWhenReadyWithItsThemeAndPage)
{
    const QString notDownloaded = s("\"Seven\"") + CustomLocalizedString("ID_PRODUCT_NOT_DOWNLOAD_MSG");
    struct Case
    {
        const char *name;
        // An empty function leaves the ready record as it is. The loop tests for it before
        // calling, because calling an empty std::function throws.
        std::function<void(ProductRecord &)> change;
        bool engineInPlace;
        QString alert; // empty: the reader opens
        // True only for the book whose own page is missing. Theme, download and engine failures
        // leave the product off the archive list.
        bool archived;
    };
    // The flags are texts with different rules on letter case: isProductExtracted "TRUE" and
    // isArchived "FALSE" still open the book, but isProductDownloaded "TRUE" counts as not
    // downloaded. A renderMetadata of "ostrel|2.5" makes the launch look for the book's own page,
    // so a missing page is missing content there, whereas a missing engine page is a service
    // error.
    const Case cases[] = {
        {"ready", {}, true, {}, false},
        {"extracted TRUE", [](ProductRecord &r) { r.insert(s("isProductExtracted"), s("TRUE")); }, true, {}, false},
        {"archived FALSE", [](ProductRecord &r) { r.insert(s("isArchived"), s("FALSE")); }, true, {}, false},
        {"downloaded TRUE", [](ProductRecord &r) { r.insert(s("isProductDownloaded"), s("TRUE")); }, true,
         notDownloaded, false},
        {"still downloading", [](ProductRecord &r) { r.insert(s("isProductDownloading"), s("false")); }, true,
         notDownloaded, false},
        {"archived", [](ProductRecord &r) { r.insert(s("isArchived"), s("true")); }, true, notDownloaded, false},
        {"no theme", [](ProductRecord &r) { r.insert(s("readerThemeId"), s("t2")); }, true,
         CustomLocalizedString("ID_THEME_NOT_FOUND_MSG"), false},
        {"theme id ../t1", [](ProductRecord &r) { r.insert(s("readerThemeId"), s("../t1")); }, true,
         CustomLocalizedString("ID_THEME_NOT_FOUND_MSG"), false},
        {"theme id empty", [](ProductRecord &r) { r.insert(s("readerThemeId"), s("")); }, true,
         CustomLocalizedString("ID_THEME_NOT_FOUND_MSG"), false},
        {"own page missing", [](ProductRecord &r) { r.insert(s("renderMetadata"), s("ostrel|2.5")); }, true,
         contentNotFound(), true},
        {"engine missing, not installed", {}, false, CustomLocalizedString("ID_SERVICE_ERROR"), false},
    };
    // The engine's install fails: the page stays missing.
    installEngine = [](std::function<void(bool)> completion) { completion(false); };
    write(themePath());
    write(themePath("..")); // a theme file one folder up is never reached
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        records.clear();
        ui.alertRequests.clear();
        bookshelf->arrArchiveEBooks().set({});
        // An engine placed for one case would still be there in the next, so it is removed each
        // time and put back only where the case asks for it.
        QDir(data.path() + s("/ostrel")).removeRecursively();
        if (c.engineInPlace) {
            ASSERT_TRUE(TestSupport::placeReaderEngine());
        }
        ProductRecord record = readyBook();
        if (c.change)
            c.change(record);
        put(s("7"), record);
        const int stopsBefore = ui.loaderStops;

        launcher->launchBook(s("7"));
        settle();

        EXPECT_EQ(ui.alertMessages(), c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
        EXPECT_EQ(opened.size(), c.alert.isEmpty() ? 1 : 0);
        // The attempt record comes before the time-spent one, and a refused book leaves neither.
        const QStringList started{s("setTinCanForAttemptingProduct:7"), s("initializeTinCanForTimeSpentOnProduct")};
        EXPECT_EQ(records, c.alert.isEmpty() ? started : QStringList());
        EXPECT_EQ(archived(s("7")), c.archived);
        // Left to the presented reader's fade-in; taken down where the book does not open.
        EXPECT_EQ(ui.loaderStops > stopsBefore, !c.alert.isEmpty());
    }
}

// With the engine page absent, launchBook asks for an install and, once that succeeds, opens the
// book by itself; the caller does not launch again.
TEST_F(BookLaunch, AMissingEnginePageIsInstalledAndTriedOnce)
{
    write(themePath());
    put(s("7"), readyBook());
    int installs = 0;
    // The completion is called straight away with the real result of placing the page, so the
    // retry finds a page on disk.
    installEngine = [&](std::function<void(bool)> completion) {
        ++installs;
        completion(TestSupport::placeReaderEngine());
    };
    launcher->launchBook(s("7"));
    settle();
    // The retry queues work of its own. Another round gives a second install or a second opening
    // time to appear before the counts are read.
    settle();
    EXPECT_EQ(installs, 1);
    ASSERT_EQ(opened.size(), 1);
    // toLocalFile() leaves the fragment out, so this compares just the page and not the launch
    // parameters.
    EXPECT_EQ(opened.first().toLocalFile(), TestSupport::readerEnginePage());
    EXPECT_TRUE(ui.alertRequests.isEmpty());
    EXPECT_FALSE(archived(s("7")));
}

// The complete parameter list is compared in order. Each case names only its differences from the
// plain engine-page launch, and the expected list is built afresh from them.
TEST_F(BookLaunch, TheLaunchAddressCarriesTheSessionInOrder)
{
    ASSERT_TRUE(TestSupport::placeReaderEngine());
    write(themePath());
    // The book's own page exists in all the cases, yet only renderMetadata "epub" leads to it.
    // With "QUORL" or no renderMetadata the engine page is used, so the presence of the file alone
    // decides nothing.
    write(folder(s("7")) + s("/index.html"));
    const QString config =
        DataFolders::shared().setDirectoryPathForUserDataDodizi() + s("/ReaderConfig/ReaderConfig.json");
    struct Case
    {
        const char *name;
        std::function<void(ProductRecord &)> change;
        bool corvel;
        bool config;
        QStringList expected; // the parameters that differ from the first case's, by name
    };
    const QString products = data.path() + s("/content/en/");
    const QString corvelPath = data.path() + s("/content/en/UserData/Corvel");
    // A bare name such as "token" means the parameter is absent, as it is for a book's own page.
    // An EntityObjectID with the text "null" is treated like none, so that case expects no
    // difference.
    const Case cases[] = {
        {"engine page", {}, false, false, {}},
        {"own page: no token",
         [](ProductRecord &r) { r.insert(s("renderMetadata"), s("epub")); },
         false,
         false,
         {s("token")}},
        {"QUORL", [](ProductRecord &r) { r.insert(s("renderMetadata"), s("QUORL")); }, false, false, {}},
        {"ePub",
         [](ProductRecord &r) { r.insert(s("productType"), s("ePub")); },
         false,
         false,
         {s("productType=epub")}},
        {"Corvel on",
         {},
         true,
         false,
         {s("corvelPath=") + QString::fromLatin1(QUrl::toPercentEncoding(s("file://") + corvelPath + s("/")))}},
        {"object id",
         [](ProductRecord &r) { r.insert(s("EntityObjectID"), s("a&b")); },
         false,
         false,
         {s("objectId=a%26b")}},
        {"object id null", [](ProductRecord &r) { r.insert(s("EntityObjectID"), s("null")); }, false, false, {}},
        {"configuration file",
         {},
         false,
         true,
         {s("readerConfigPath=") + QString::fromLatin1(QUrl::toPercentEncoding(config))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        ProductRecord record = readyBook();
        if (c.change)
            c.change(record);
        put(s("7"), record);
        // The launch has to read the key in this same spelling, "visibilty", or the Corvel case
        // loses its parameter. The empty map in the other cases wipes the setting left by an
        // earlier one.
        SettingsStore::shared().dicBookshelfConfigParamInfo().replace(
            c.corvel ? QVariantMap{{s("CorvelVisibility"), QVariantMap{{s("visibilty"), true}}}} : QVariantMap{});
        // Removed so that the file exists in its own case only; without it readerConfigPath stays
        // in the address with an empty value.
        QFile::remove(config);
        if (c.config)
            write(config);

        launcher->launchProduct(s("7"));
        settle();

        // A fatal check, because first() on an empty list is not allowed.
        ASSERT_EQ(opened.size(), 1);
        const bool own = c.expected.contains(s("token"));
        EXPECT_EQ(opened.first().adjusted(QUrl::RemoveFragment),
                  QUrl::fromLocalFile(own ? folder(s("7")) + s("/index.html") : TestSupport::readerEnginePage()));
        QStringList expected{s("id=7"),
                             s("username=pupil"),
                             s("tenant=ten%20ant"),
                             s("token=t%2Bk%26n"),
                             s("domain=school.example%2F"),
                             s("isBackApp=true"),
                             s("isReaderOfflineEnable=true"),
                             s("productType=ebook"),
                             s("lang=en"),
                             s("productAbsPath=") + QString::fromLatin1(QUrl::toPercentEncoding(products)),
                             s("userType=c3R1ZGVudA"),
                             s("themeUrl=") + QString::fromLatin1(QUrl::toPercentEncoding(themePath())),
                             s("readerConfigPath=")};
        // Turns the base list into the case's list by parameter name. A known name is replaced or
        // removed in place. A new corvelPath goes to index 8, between productType and lang;
        // another new one goes two from the end of 13, at index 11, between userType and themeUrl.
        for (const QString &change : c.expected) {
            const QString name = change.section(QLatin1Char('='), 0, 0);
            const auto at = std::find_if(expected.begin(), expected.end(),
                                         [&](const QString &p) { return p.section(QLatin1Char('='), 0, 0) == name; });
            if (change == name)
                expected.erase(at); // a bare name: the parameter goes
            else if (at != expected.end())
                *at = change;
            else
                expected.insert(name == QLatin1String("corvelPath") ? 8 : expected.size() - 2, change);
        }
        EXPECT_EQ(parameters(opened.first()), expected);
        EXPECT_TRUE(opened.first().fragment(QUrl::FullyEncoded).startsWith(s("/reader?id=7&")));
    }
}

// The session's user name goes into the address when there is one. With both the session name and
// the stored setting empty, the reader is not opened and the service-error alert appears.
TEST_F(BookLaunch, WithoutAUserNameTheReaderStaysClosed)
{
    ASSERT_TRUE(TestSupport::placeReaderEngine());
    write(themePath());
    put(s("7"), readyBook());
    SessionState::shared().setStrUserName(s("session user"));
    launcher->launchBook(s("7"));
    settle();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(parameters(opened.first()).contains(s("username=session%20user")));

    opened.clear();
    SessionState::shared().setStrUserName(QString());
    SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), QVariant());
    launcher->launchBook(s("7"));
    settle();
    EXPECT_TRUE(opened.isEmpty());
    // The alerts are not cleared between the two launches, so a single entry also shows that the
    // first launch raised none.
    EXPECT_EQ(ui.alertMessages(), QStringList{CustomLocalizedString("ID_SERVICE_ERROR")});
}

// Optional parameters without a value (corvelPath, objectId, externalLink) are left out, while the
// others keep their name with an empty value. An empty domain still gets its slash and reads %2F.
TEST(ReaderLaunchURL, ValuesAreEncodedOneByOneAfterThePagePath)
{
    ReaderLaunchURL::Parameters p;
    p.pagePath = s("/data/a\\b #c/ostrel/web/build/index.html");
    // The "#" in the folder name has to become %23, or the address would end its path there and
    // take the rest as fragment.
    p.productId = s("7");
    p.userName = s("a&b=c#d+e f");
    // This value contains index.html as well, so the test fails if the "/reader" part is attached
    // to any index.html other than the one that ends the page path.
    p.productsFolder = s("/data/index.html/");
    const QString url = ReaderLaunchURL::url(p).toString(QUrl::FullyEncoded);
    EXPECT_EQ(url, s("file:///data/a%5Cb%20%23c/ostrel/web/build/index.html#/reader?id=7&username=a%26b%3Dc%23d%2Be%20f"
                     "&tenant=&token=&domain=%2F&isBackApp=true&isReaderOfflineEnable=true&productType=&lang="
                     "&productAbsPath=%2Fdata%2Findex.html%2F&userType=&themeUrl=&readerConfigPath="));
    // The address reads back to the same values.
    const QUrlQuery query(ReaderLaunchURL::url(p).fragment().section(QLatin1Char('?'), 1));
    // The ampersand in the name is still encoded when the query is split into items and is decoded
    // only here, so the value comes back whole.
    EXPECT_EQ(query.queryItemValue(s("username"), QUrl::FullyDecoded), p.userName);
    EXPECT_EQ(ReaderLaunchURL::url(p).toLocalFile(), p.pagePath);
}

// The user type is Base64 without "=" padding and with a line break after 64 characters. 49
// letters show both: the first 48 bytes fill one line of 64 characters, then CR LF follows, and
// the last byte gives "eA" where padded Base64 would have "eA==".
TEST(ReaderLaunchURL, UserTypeAndLinksTakeTheReadersForms)
{
    struct Case
    {
        QString userType;
        QString encoded;
    };
    const Case cases[] = {
        {s("a"), s("YQ")},
        {s("ab"), s("YWI")},
        {s("abc"), s("YWJj")},
        {QString(49, QLatin1Char('x')), s("eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\r\neA")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReaderLaunchURL::encodedUserType(c.userType), c.encoded) << c.userType.toStdString();

    // The links become indented JSON wrapped in one more pair of quotes, with a line break before
    // the closing one. Quotes and backslashes inside a text are escaped by JSON, but the quotes of
    // the JSON itself are not escaped again.
    const QVariantMap links{{s("Help \"desk\""), s("https://h.example/index.html?a=\\b")}};
    EXPECT_EQ(ReaderLaunchURL::externalLinksText(links),
              s("\"{\n    \"Help \\\"desk\\\"\": \"https://h.example/index.html?a=\\\\b\"\n}\n\""));
    // A list is accepted like a map; the null value and the plain text below give an empty result.
    EXPECT_EQ(ReaderLaunchURL::externalLinksText(QVariantList{s("x")}), s("\"[\n    \"x\"\n]\n\""));
    EXPECT_TRUE(ReaderLaunchURL::externalLinksText(QVariant()).isEmpty());
    EXPECT_TRUE(ReaderLaunchURL::externalLinksText(s("text")).isEmpty());

    ReaderLaunchURL::Parameters p;
    p.pagePath = s("/e/index.html");
    p.externalLinks = links;
    const QString url = ReaderLaunchURL::url(p).toString(QUrl::FullyEncoded);
    // The links hold line breaks, quotes and a "?", all of which must be percent-encoded, so the
    // one "#" left is the one that starts the fragment.
    EXPECT_EQ(url.count(s("#")), 1);
    EXPECT_TRUE(url.contains(s("&externalLink=%22%7B%0A%20%20%20%20%22Help%20%5C%22desk%5C%22%22%3A%20%22https%3A%2F%2F"
                               "h.example%2Findex.html%3Fa%3D%5C%5Cb%22%0A%7D%0A%22&themeUrl=")))
        << url.toStdString();
}
