// The reader page's command dispatcher: matching, the data each command takes,
// where it goes and what the page gets back, against the real reader database.
#include "core/reader/ReaderBridge.h"
#include "core/readerdb/DataObjectReaderVO.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/ReaderConfigurationServices.h"
#include "core/services/WebServices.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/ui/UiServices.h"
#include "core/util/LocalizedStrings.h"
#include "platform/MainQueue.h"
#include "platform/Reachability.h"
#include "support/FakeClock.h"
#include "support/ReaderBridgeDoubles.h"
#include "support/RecordingBrowser.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// The open book's id, which is also the name of its folder among the downloaded products.
const char *kBook = "42";

// Records what reaches the read-aloud and attachment entry points.
class RecordingBridge : public ReaderBridge
{
public:
    // The host goes to the base class and is kept here as well, so what the overrides note and
    // what the host is asked to do land in one list, in order.
    RecordingBridge(RecordingBridgeHost &host, std::shared_ptr<ReaderPageCaller> page)
        : ReaderBridge(s(kBook), host, std::move(page)), m_host(host)
    {
    }

protected:
    // The command is written as compact JSON, so an expected event such as play:{"text":"a"} has
    // no spacing to match.
    void playTTSWithString(const QJsonObject &command) override
    {
        m_host.events << QString(s("play:") + QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    }
    // Tells a missing command from a JSON null: data that cannot be parsed arrive as nullopt and
    // give "stop:none", while the text "null" parses to a null value and gives "stop:(null)".
    void stopTTSAudio(const std::optional<QJsonValue> &command) override
    {
        m_host.events << QString(s("stop:") + (command ? ReaderObjectText::textForm(*command) : s("none")));
    }
    // Notes only that the entry point was reached. The real opening of the picker is tested
    // further down with a plain ReaderBridge.
    void openAttachmentsPanelForCorvelWithData(const QJsonObject &) override { m_host.events << s("attach"); }

private:
    RecordingBridgeHost &m_host;
};

// One command as the page sends it, and the complete list outcome() must then give. An empty list
// means that the command had no visible effect at all, not even an alert.
struct Case
{
    const char *name;
    const char *data; // nullptr: null
    QStringList expected;
};

// Runs a bridge for book 42 with the user "Pupil" and the tenant "school" over real folders,
// settings and database queues. The screen, browser, alerts and page are recording doubles, which
// outcome() reads and empties.
class ReaderBridgeTest : public ::testing::Test
{
protected:
    // The state is reset before anything is set, and the folders come before the paths taken from
    // them: bookFolder is built from the download path, and the reader configuration is written to
    // the path its service gives.
    void SetUp() override
    {
        TestSupport::resetAppState();
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        DataFolders::shared().setDirectoryPathForReaderData();
        DataFolders::shared().setDirectoryPathForDownloadProducts();
        // A loopback server host: online unless forced offline.
        SettingsStore::shared().dicParseXMLElements().setValue(s(PathConfigKeys::kConfigurationHost), s("127.0.0.1:9"));
        signIn(s("Pupil"));
        browser.install();
        bookFolder = DataFolders::shared().productDownloadPath() + s("/") + s(kBook);
        // The tenant's look-up addresses, as the reader configuration service stores them.
        WebServices::singletonInstance()->strTenantID().set(s("school"));
        const QString config = ReaderConfigurationServices::readerConfigFilePath();
        // QFile does not create missing folders, so the configuration's folder has to be made
        // before the file is opened.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(config).path()));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(readerConfig(R"({"google":"https://example.org/lookup/google?q=",)"
                                R"("wikipedia":"https://example.org/w/","define":"http://example.org/d?w="})"));
    }
    // A stored reader configuration whose tenant "school" has these look-ups.
    static QByteArray readerConfig(const char *lookups)
    {
        // The tables are JSON kept as a text inside the outer JSON, so they are put together as a
        // string and escaped once more by toJson. The look-ups are pasted in unquoted and must
        // therefore be a complete JSON value.
        const QString tables =
            QString(s(R"([{"school":{"Smil":"A","lookups":)") + s(lookups) + s(R"(}},{"default":{"Smil":"B"}}])"));
        return QJsonDocument(QJsonObject{{s("object"), QJsonObject{{s("code"), 200}, {s("configReaderJson"), tables}}}})
            .toJson();
    }
    // The forced offline state is static and would otherwise stay on for the tests that follow.
    void TearDown() override { Reachability::setForcedOffline(false); }

    // The user's name is kept in two places, the session and the application settings, and both
    // are set here. The analytics test signs out by removing the settings entry alone.
    static void signIn(const QString &user)
    {
        SessionState::shared().setStrUserName(user);
        SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_USER_NAME"), user);
    }

    void send(const QJsonValue &name, const QJsonValue &data) { bridge.callbackFromOstrel(name, data); }
    // A null pointer becomes a JSON null, which is not the same as the text "null": closeBrowser
    // takes the first, and StopSpeech is sent the second.
    void send(const char *name, const char *data) { send(s(name), data ? QJsonValue(s(data)) : QJsonValue()); }

    // Everything that followed: the screen's, the entry points' and the
    // browser's events, the alerts by message key, then the page calls.
    QStringList outcome()
    {
        // A command may pass its work on from queue to queue. An empty task on the operations
        // queue and then on the database queue waits for what was put there before, and the main
        // queue comes last because page replies are delivered there.
        TestSupport::runOnQueue(Queues::shared().operationsQueue(), [] {});
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [] {});
        TestSupport::processMainQueue();
        QStringList all = host.events;
        for (const QString &url : browser.encoded())
            all << QString(s("browser:") + url);
        for (const QString &message : ui.alertMessages()) {
            // An alert with a text other than the known ones stays in the list as "alert:?", so an
            // unexpected message fails the comparison instead of vanishing.
            QString key = s("alert:?");
            for (const char *known :
                 {"ID_CONTENT_NOTE_ALERT_MSG", "ID_INVALID_TEXT_SELECTION", "ID_DEVICE_ACCESS_LIVE_INTERNET_MSG"}) {
                if (message == CustomLocalizedString(known))
                    key = QString(s("alert:") + s(known));
            }
            all << key;
        }
        for (const QString &script : page->scripts)
            all << QString(s("page:") + script);
        // Emptying the records makes each call report only what happened since the call before.
        // Calling outcome() twice for one command therefore gives an empty second list.
        host.events.clear();
        browser.opened.clear();
        ui.alertRequests.clear();
        page->scripts.clear();
        return all;
    }

    // Each command right after a click of the user's in the page.
    void check(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            // The gesture is renewed for each case, because an opening uses it up and the next
            // opening command would otherwise be refused without a trace.
            bridge.userActed();
            send(c.name, c.data);
            EXPECT_EQ(outcome(), c.expected) << c.name << " " << (c.data ? c.data : "null");
        }
    }

    void writeFile(const QString &relative)
    {
        const QString path = QString(bookFolder + s("/") + relative);
        // Drops the last part of the path, so for "notes/Paper.pdf" the folder "notes" is made
        // inside the book's folder before the file is opened.
        ASSERT_TRUE(QDir().mkpath(path.section(QLatin1Char('/'), 0, -2)));
        QFile file(path);
        // A failed assertion leaves only this helper and not the test that called it; the test
        // then goes on without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    RecordingUi ui;
    RecordingBrowser browser;
    RecordingBridgeHost host;
    // Shared with the bridge. The test keeps its own reference so that it can read the recorded
    // scripts.
    std::shared_ptr<RecordingPageCaller> page = std::make_shared<RecordingPageCaller>();
    // Has to stay below host and page: members are built in the order of their declaration, and
    // the bridge is given both. It is also destroyed before the host it refers to.
    RecordingBridge bridge{host, page};
    QString bookFolder;
};

} // namespace

// A command's name has to match as a whole, in any letter case, and its data must suit it:
// closeBrowser takes null and ignores "{}". "close", "googlee" and "saveDataInProducts", which is
// the beginning of a real command's name, reach nothing.
TEST_F(ReaderBridgeTest, EachCommandInAnyCaseReachesItsHandler)
{
    // The files are made first, since a note inside the book opens only if its document exists; a
    // missing one ends in the alert.
    writeFile(s("notes/Read me.TXT"));
    writeFile(s("notes/Paper.pdf"));
    // The bridge hands on paths with links resolved. Where the temporary folder lies behind a
    // symbolic link, a path built from bookFolder alone would not match.
    const QString notes = QString(QDir(bookFolder).canonicalPath() + s("/notes/"));
    // A web link is trimmed and percent-decoded before it is opened, so the first one with blanks
    // and %3A%2F%2F comes out as a plain address. Only http and https pass, and the other schemes
    // are dropped without an alert. An array or a text that is not JSON gives PlaySpeech the
    // selection alert, but still lets StopSpeech stop.
    const std::vector<Case> cases = {
        {"closeBrowser", nullptr, {s("close")}},
        {"CLOSEBROWSER", nullptr, {s("close")}},
        {"closeBrowser", "{}", {}},
        {"somethingElse", nullptr, {}},
        {"contentNoteWebLink",
         " https%3A%2F%2Fexample.org%2Fpage%3Fq%3D1\t",
         {s("browser:https://example.org/page?q=1")}},
        {"CONTENTNOTEWEBLINK", "HTTP://example.org/", {s("browser:http://example.org/")}},
        {"contentNoteWebLink", "file:///etc/passwd", {}},
        {"contentNoteWebLink", "mailto:a@example.org", {}},
        {"contentNoteWebLink", "javascript:alert(1)", {}},
        // The page gives the words; the address is the tenant's.
        {"Google", "a b", {s("lookup:GOOGLE https://example.org/lookup/google?q=a%20b")}},
        {"wikiPEDIA", "tide", {s("lookup:WIKIPEDIA https://example.org/w/tide")}},
        {"define",
         "http://127.0.0.1:9/steal?d=x",
         {s("lookup:DEFINE http://example.org/d?w=http%3A%2F%2F127.0.0.1%3A9%2Fsteal%3Fd%3Dx")}},
        {"contentNoteDoc", "HTTPS://example.org/doc.pdf", {s("browser:https://example.org/doc.pdf")}},
        {"contentnotedoc", "notes/Read%20me.TXT", {QString(s("document:") + notes + s("Read me.TXT"))}},
        {"contentNoteDoc", "notes/Paper.pdf", {QString(s("document:") + notes + s("Paper.pdf"))}},
        // Behind a blank a web address is a path in the book, and not there.
        {"contentNoteDoc", " https://example.org/doc.pdf", {s("alert:ID_CONTENT_NOTE_ALERT_MSG")}},
        {"PlaySpeech", "{\"text\":\"a\"}", {s("play:{\"text\":\"a\"}")}},
        {"PLAYSPEECH", "[{\"text\":\"a\"}]", {s("alert:ID_INVALID_TEXT_SELECTION")}},
        {"playSpeech", "not json", {s("alert:ID_INVALID_TEXT_SELECTION")}},
        {"StopSpeech", "null", {s("stop:(null)")}},
        {"stopspeech", "not json", {s("stop:none")}},
        {"STOPSPEECH", "{\"a\":1}", {s("stop:{\"a\":1}")}},
        {"corvelAttachment", "{\"responseFunction\":\"done\"}", {s("attach")}},
        {"CorvelAttachment", "[1]", {}},
        // Only whole names match.
        {"close", nullptr, {}},
        {"goog", "https://example.org/", {}},
        {"googlee", "https://example.org/", {}},
        {"PlaySpeechNow", "{}", {}},
        {"saveDataInProducts", "{}", {}},
    };
    check(cases);
}

// Covers data that are not a text, names that are not a text, and names that are known but have no
// effect. In each case the page gets no call and the user no alert.
TEST_F(ReaderBridgeTest, DataOfOtherKindsAndReservedNamesDoNothing)
{
    // A JSON object passed as a value is not the same as its text: PlaySpeech plays the text
    // {"text":"a"}, but an object handed over directly is ignored.
    const QJsonValue others[] = {QJsonValue(3), QJsonValue(true), QJsonValue(QJsonObject{{s("a"), 1}}),
                                 QJsonValue(QJsonArray{1})};
    for (const QJsonValue &data : others) {
        for (const char *name :
             {"contentNoteWebLink", "google", "contentNoteDoc", "PlaySpeech", "closeBrowser", "corvelAttachment"}) {
            send(s(name), data);
            EXPECT_EQ(outcome(), QStringList()) << name;
        }
    }
    // A name that is not a text.
    send(QJsonValue(), QJsonValue());
    // The data would suit several commands, so it is the number in place of the name that makes
    // this one do nothing.
    send(QJsonValue(1), QJsonValue(s("{}")));
    EXPECT_EQ(outcome(), QStringList());

    for (const char *name : {"launchExternalResource", "STARTRECORDING", "stoprecording", "deleteResourceFile",
                             "GetProductResourcesData", "getresourcetypedata", "UpdateResourceSubmitStatus"}) {
        // The data name a page function, so a handler that answered would show up as a page call.
        // The same name is then sent with null, in case it takes no data.
        send(name, "{\"responseFunction\":\"fn\"}");
        send(name, nullptr);
        EXPECT_EQ(outcome(), QStringList()) << name;
    }
}

// Each row passes through check(), which marks a gesture first; without a gesture these commands
// would be refused before the network was looked at, and no alert would appear.
TEST_F(ReaderBridgeTest, OfflineWebCommandsShowTheNetworkAlert)
{
    writeFile(s("notes/Paper.pdf"));
    // Set only after the files are written, and undone in TearDown.
    Reachability::setForcedOffline(true);
    // The document's path is worked out before the table, because the last row expects the note to
    // open even while offline.
    const QString paper = QString(s("document:") + QDir(bookFolder).canonicalPath() + s("/notes/Paper.pdf"));
    const std::vector<Case> cases = {
        {"contentNoteWebLink", "https://example.org/", {s("alert:ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")}},
        {"google", "https://example.org/", {s("alert:ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")}},
        {"contentNoteDoc", "https://example.org/a.pdf", {s("alert:ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")}},
        {"corvelAttachment", "{}", {s("alert:ID_DEVICE_ACCESS_LIVE_INTERNET_MSG")}},
        // A note inside the book needs no network.
        {"contentNoteDoc", "notes/Paper.pdf", {paper}},
    };
    check(cases);
}

// contentNotePath turns the page's text into the path of a document inside the book, or into an
// empty string. The text is trimmed, decoded once and resolved, and the result must be an existing
// file of an allowed kind that still lies in the book's folder.
TEST_F(ReaderBridgeTest, LocalContentNotesStayInsideTheBookAndOpenOnlyDocuments)
{
    writeFile(s("notes/Read me.TXT"));
    // Files that exist inside the book but are of kinds that do not open, so their refusal cannot
    // come from their being absent.
    writeFile(s("notes/run.sh"));
    writeFile(s("notes/page.html"));
    // Makes a folder whose own name ends in ".pdf". The name alone would pass; it is refused
    // because it is not a file.
    writeFile(s("notes/folder.pdf/inner.pdf"));
    // Files next to the book, and a link out of it.
    QFile outside(QString(DataFolders::shared().productDownloadPath() + s("/secret.pdf")));
    // An empty file is enough. It has an allowed ending and does exist, so "../secret.pdf" can be
    // refused only for where it lies.
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // The link's path lies in the book but leads to the file outside. A check of the path's text
    // would let it through, so the bridge has to judge the resolved path.
    ASSERT_TRUE(QFile::link(outside.fileName(), QString(bookFolder + s("/notes/link.pdf"))));
    const QString folder = DataFolders::shared().productDownloadPath();
    const QString notes = QString(QDir(bookFolder).canonicalPath() + s("/notes/"));

    // The way through "notes/../notes" is fine because it ends inside the book; what counts is
    // where a path leads, not whether it contains "..". An encoded "..%2F" is treated like a plain
    // one, since decoding comes before the check.
    const struct
    {
        // The id is checked too, not just the data. With an empty id "42/notes/Read%20me.TXT"
        // would lead to an existing file from the download folder itself, yet it gives no path.
        const char *bookId;
        const char *data;
        // {} is a null QString, which compares equal to an empty one.
        QString expected;
    } cases[] = {
        {kBook, "notes/Read%20me.TXT", QString(notes + s("Read me.TXT"))},
        {kBook, "\tnotes/Read me.TXT ", QString(notes + s("Read me.TXT"))},
        {kBook, "notes/../notes/Read%20me.TXT", QString(notes + s("Read me.TXT"))},
        {kBook, "..%2F..%2F.Settings.plist", {}},
        {kBook, "../secret.pdf", {}},
        {kBook, "%2E%2E/secret.pdf", {}},
        {kBook, "%252E%252E/secret.pdf", {}}, // decoded once only
        {kBook, "/etc/hosts", {}},
        {kBook, "notes/link.pdf", {}},
        {kBook, "notes/run.sh", {}},
        {kBook, "notes/page.html", {}},
        {kBook, "notes/folder.pdf", {}},
        {kBook, "notes/missing.pdf", {}},
        {kBook, "", {}},
        {kBook, "notes/Read%00me.TXT", {}},
        {"../42", "notes/Read%20me.TXT", {}},
        {"", "42/notes/Read%20me.TXT", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReaderBridge::contentNotePath(folder, s(c.bookId), s(c.data)), c.expected)
            << c.bookId << " " << c.data;
    // Without a download folder there is no book to look in, so even a good id and name give no
    // path.
    EXPECT_EQ(ReaderBridge::contentNotePath(QString(), s(kBook), s("notes/Read%20me.TXT")), QString());

    // The same refusal through the whole command: the user sees the missing-document alert and
    // nothing opens. The gesture is needed for the command to get that far.
    bridge.userActed();
    send("contentNoteDoc", "..%2F..%2F.Settings.plist");
    EXPECT_EQ(outcome(), QStringList{s("alert:ID_CONTENT_NOTE_ALERT_MSG")});
}

// The page function named in the data is called with the saved token only on the engine page;
// elsewhere, or with an empty token, it is called without an argument. With the feature off, or
// without a usable function name, there is no call.
TEST_F(ReaderBridgeTest, ValidateTokenAnswersWithTheTokenOnlyOnTheEnginePage)
{
    // Offline the check fails at once; the page still gets the saved token.
    Reachability::setForcedOffline(true);
    // Switches the feature in the bookshelf settings. The bridge has to read the setting at each
    // command, as the rows change it while the same bridge stays in use.
    const auto feature = [](bool on) {
        SettingsStore::shared().dicBookshelfConfigParamInfo().setValue(s("AssessmentVisibilty"),
                                                                       QVariantMap{{s("visibilty"), on}});
    };
    const struct
    {
        bool featureOn;
        bool enginePage;
        // The token goes into the script as a quoted string, so a quote within it must be escaped:
        // tok"en arrives as "tok\"en". Unescaped, it would end the string early and break the
        // call.
        const char *token;
        // The function's name becomes part of a script, so just names such as onToken or
        // app.onToken pass. "x;alert(1)" would add a second statement, and the number 3 is not a
        // name; both get no reply.
        const char *data;
        QStringList expected;
    } cases[] = {
        {true, true, "tok\"en", "{\"responseFunction\":\"app.onToken\"}", {s("page:app.onToken(\"tok\\\"en\")")}},
        {true, false, "tok", "{\"responseFunction\":\"onToken\"}", {s("page:onToken()")}},
        {true, true, "", "{\"responseFunction\":\"onToken\"}", {s("page:onToken()")}},
        {false, true, "tok", "{\"responseFunction\":\"onToken\"}", {}},
        {true, true, "tok", "{}", {}},
        {true, true, "tok", "{\"responseFunction\":3}", {}},
        {true, true, "tok", "{\"responseFunction\":\"x;alert(1)\"}", {}},
        {true, true, "tok", "not json", {}},
    };
    for (const auto &c : cases) {
        feature(c.featureOn);
        host.enginePage = c.enginePage;
        SessionState::shared().setStrToken(s(c.token));
        // No gesture is marked here: the command answers the page and opens nothing, so it does
        // not need one.
        send("VALIDATETOKEN", c.data);
        // Never inside the command's own call.
        EXPECT_TRUE(page->scripts.isEmpty());
        EXPECT_EQ(outcome(), c.expected) << c.data;
    }
    // Off: no fall-through to the later rows either (no parse, no log of bad data).
    feature(false);
    send("validateToken", "{\"responseFunction\":\"onToken\"}");
    EXPECT_EQ(outcome(), QStringList());
}

// A statement is queued only with its own id, from a signed-in user, in that
// user's name and about the open book (42) or a part of it: one in another
// user's name or about another product is refused, whatever else it says.
// What is queued (and so pushed) is the statement as checked, written again:
// never the page's text, which may say more than what was read of it.
TEST_F(ReaderBridgeTest, AnalyticsStatementsAreTheSignedInUsersAboutTheOpenBook)
{
    // Set before the rows are sent, because an actor's homePage may give the tenant as this
    // server's address instead of by its name.
    WebServices::singletonInstance()->strServerURL().set(s("http://127.0.0.1:9"));
    // The statement's text: its id, a verb, then the members given (each a JSON text, or none).
    const auto statement = [](const char *id, const QByteArray &actor, const QByteArray &object,
                              const QByteArray &more = {}) {
        // The text is joined by hand because some rows need the same member twice, which a
        // QJsonObject cannot hold. The parts go in unchecked, so each must be valid JSON by
        // itself, and "more" has to bring its own leading comma.
        QByteArray text = QByteArray(R"({"id":")") + id + R"(","verb":{"id":"experienced"})";
        // A null array leaves the member out altogether. Rows pass nullptr for this, which is how
        // a statement without an actor or an object is made.
        if (!actor.isNull())
            text += R"(,"actor":)" + actor;
        if (!object.isNull())
            text += R"(,"object":)" + object;
        return QByteArray(text + more + "}");
    };
    const char *pupil = R"({"objectType":"Agent","name":"Pupil","account":{"name":"Pupil","homePage":"school"}})";
    const char *book = R"({"objectType":"Activity","id":"42"})";
    const char *teacher = R"({"objectType":"Agent","account":{"name":"teacher","homePage":"school"}})";
    // Wraps a statement as the page does: the statement is a text inside the command's own JSON.
    // The outer transactionID is given separately from the statement's id so that a row can make
    // the two differ.
    const auto command = [](const char *id, const QByteArray &data) {
        return QJsonDocument(QJsonObject{{s("transactionID"), s(id)}, {s("data"), QString::fromUtf8(data)}})
            .toJson(QJsonDocument::Compact);
    };
    // Varies only the actor's home. Port 90, or a host that merely begins with the server's
    // address, looks alike as text but is another place, so comparing beginnings would wrongly
    // accept it.
    const auto homePage = [&](const char *id, const char *address) {
        return statement(id, (R"({"account":{"name":"Pupil","homePage":")" + QByteArray(address) + R"("}})"), book);
    };
    // Varies only the activity. A product's id may stand alone or as "p42" within an address, so
    // p42/chapter-2 belongs to the open book and p102/chapter-2 does not. A urn:uuid names no
    // product and is accepted.
    const auto about = [&](const char *id, const char *activity) {
        return statement(id, pupil, (R"({"objectType":"Activity","id":")" + QByteArray(activity) + R"("})"));
    };
    // Rows whose statement is queued use fresh ids, while most refused ones share S3, which can be
    // repeated since nothing is stored under it. In D1 the actor is given twice, the teacher and
    // then the pupil; the later one is read and checked, so the queued statement holds the pupil
    // alone.
    const struct
    {
        // False removes the user's name from the settings and nothing puts it back, so such a row
        // has to stand last in the table.
        bool signedIn;
        QByteArray data;
        // Also serves as a number below: true adds one row to the queue and false adds none.
        bool stored;
        // The statement queued, when it is not the one sent.
        QByteArray queued = {};
    } cases[] = {
        {true, command("S1", statement("S1", pupil, book)), true},
        // Letter case aside; the kinds and the tenant may go unsaid.
        {true, command("S2", statement("S2", R"({"account":{"name":"PUPIL"}})", R"({"id":"42"})")), true},
        // The tenant as its server's address, alone or with a path.
        {true, command("H1", homePage("H1", "http://127.0.0.1:9")), true},
        {true, command("H2", homePage("H2", "http://127.0.0.1:9/")), true},
        {true, command("H3", homePage("H3", "http://127.0.0.1:9/school/pupils")), true},
        // A part of the book: a chapter, a question.
        {true, command("A1", about("A1", "http://127.0.0.1:9/p42/chapter-2")), true},
        {true, command("A2", about("A2", "dodizi-product://p42/quiz.html#question-3")), true},
        {true, command("A3", about("A3", "urn:uuid:0d0e4ba2-2b5e-4c1c-9d1e-7a3a5b1f2c3d")), true},
        // Only the actor that was checked goes, whatever the page's text gave before it.
        {true, command("D1", statement("D1", teacher, book, (QByteArray(R"(,"actor":)") + pupil))), true,
         statement("D1", pupil, book)},
        // The receiver names the authority; a teacher or team beside the pupil is the page's word only.
        {true, command("D2", statement("D2", pupil, book, (QByteArray(R"(,"authority":)") + teacher))), true,
         statement("D2", pupil, book)},
        {true,
         command("D3", statement("D3", pupil, book,
                                 (QByteArray(R"(,"context":{"registration":"r1","instructor":)") + teacher + "}"))),
         true, statement("D3", pupil, book, R"(,"context":{"registration":"r1"})")},
        {true,
         command("D4",
                 statement("D4", pupil, book,
                           (QByteArray(R"(,"context":{"team":{"objectType":"Group","member":[)") + teacher + "]}}"))),
         true, statement("D4", pupil, book, R"(,"context":{})")},
        // Another user, however named, or someone else besides.
        {true, command("S3", statement("S3", R"({"name":"Pupil","account":{"name":"otheruser"}})", book)), false},
        {true, command("S3", statement("S3", R"({"name":"otheruser","account":{"name":"Pupil"}})", book)), false},
        {true,
         command("S3", statement("S3", R"({"account":{"name":"Pupil"},"mbox":"mailto:other@example.org"})", book)),
         false},
        {true, command("S3", statement("S3", R"({"objectType":"Group","account":{"name":"Pupil"}})", book)), false},
        {true, command("S3", statement("S3", R"({"name":"Pupil"})", book)), false},
        {true, command("S3", statement("S3", nullptr, book)), false},
        // The user at another home.
        {true, command("S3", homePage("S3", "other")), false},
        {true, command("S3", homePage("S3", "")), false},
        {true, command("S3", homePage("S3", "http://127.0.0.1:90")), false},
        {true, command("S3", homePage("S3", "http://127.0.0.1:9.example.org/")), false},
        {true, command("S3", homePage("S3", "https://school.example.org/")), false},
        // Another product, in any form a product's id takes, or something other than an activity.
        {true, command("S3", about("S3", "102")), false},
        {true, command("S3", about("S3", " 0102")), false},
        {true, command("S3", about("S3", "http://127.0.0.1:9/p102/chapter-2")), false},
        {true, command("S3", about("S3", "dodizi-product://P102/")), false},
        {true, command("S3", statement("S3", pupil, R"({"objectType":"Agent","account":{"name":"Pupil"}})")), false},
        {true, command("S3", statement("S3", pupil, R"({"objectType":"StatementRef","id":"42"})")), false},
        {true, command("S3", statement("S3", pupil, R"({"id":42})")), false},
        {true, command("S3", statement("S3", pupil, R"({"objectType":"Activity","id":""})")), false},
        {true, command("S3", statement("S3", pupil, nullptr)), false},
        {true,
         command("S3", statement("S3", pupil, book, R"(,"context":{"contextActivities":{"parent":[{"id":"102"}]}})")),
         false},
        // The push would delete the row of the given id when the statement's own is taken.
        {true, command("S1", statement("S9", pupil, book)), false},
        {true, command("S5", statement("", pupil, book)), false},
        {true, R"({"transactionID":"S6","data":"{\"id\":6}"})", false},
        {true, R"({"transactionID":"S7","data":"not json"})", false},
        {true, R"({"transactionID":"","data":"{}"})", false},
        {true, R"({"data":"{}"})", false},
        {true, R"({"transactionID":"S2","data":""})", false},
        {true, R"({"transactionID":"S3"})", false},
        {false, command("S4", statement("S4", pupil, book)), false},
    };
    // Parsing and writing again gives both sides the same spacing and member order, so the
    // comparison is about content.
    const auto compact = [](const QByteArray &text) {
        return QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact).toStdString();
    };
    // Reads the queued statements on the database queue and hands them back once that task has
    // run, so the table is not touched from the test's own thread.
    const auto queued = [] {
        QueuedStatements rows;
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [&] {
            rows = DatabaseReaderConnect::getQueuedStatementsFromProductTinCanInformationTable();
        });
        return rows;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        if (!c.signedIn)
            SettingsStore::shared().dicAppSettings().remove(CustomLocalizedString("ID_USERDETAIL_USER_NAME"));
        // The rows share one database and the queue grows from case to case, so the count is taken
        // afresh before each command.
        const qsizetype before = queued().size();
        send(s("addanalyticsdata"), QString::fromUtf8(c.data));
        // This both waits for the queues to finish and shows that the page and the user hear
        // nothing, whether the statement was kept or refused.
        EXPECT_EQ(outcome(), QStringList());
        const QueuedStatements rows = queued();
        EXPECT_EQ(rows.size(), before + c.stored);
        if (c.stored) {
            const QJsonObject sent = QJsonDocument::fromJson(c.data).object();
            const QString id = sent.value(s("transactionID")).toString();
            const auto row =
                std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.transactionId == id; });
            // A missing row compares as an empty string, so the check fails instead of reading
            // past the end. Where a case gives no queued text of its own, the statement is
            // expected back as it was sent.
            EXPECT_EQ(row == rows.end() ? std::string() : row->text.toStdString(),
                      compact(c.queued.isEmpty() ? sent.value(s("data")).toString().toUtf8() : c.queued));
        }
    }
    // Looked up by its id, S1 comes back as an empty text followed by the id, after the later
    // command that reused S1 for the statement S9 was refused.
    DataObjectReaderVO record;
    record.transactionId = s("S1");
    QStringList row;
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(),
                            [&] { row = DatabaseReaderConnect::getRecordFromProductTinCanInformationTable(record); });
    EXPECT_EQ(row, (QStringList{QString(), s("S1")}));
}

// Objects go in through save and update commands and come out through the read command, matched by
// user, book and type. A single match is returned as an object and several as an array, and no
// match gives the empty form.
TEST_F(ReaderBridgeTest, AnnotationsAreStoredAndReadBackByteForByte)
{
    // The text contains backslashes and quotes of its own: parsed once it reads a \"quoted\"
    // back\\slash. If it were unescaped a second time on its way through the database, the stored
    // form would no longer match.
    const char *highlight = R"({"transactionId":"H1","content_id":"42","type_id":3,"userName":"Pupil",)"
                            R"("body_text":"a \\\"quoted\\\" back\\\\slash"})";
    // Has its type as the text "3" and the user in lower case, where the highlight has the number
    // 3 and "Pupil". One read must still find both.
    const char *note = R"({"transactionId":"N1","content_id":"42","type_id":"3","userName":"pupil","b":2})";
    send("saveDataInProductsInfoTable", highlight);
    send("SAVEDATAINPRODUCTSINFOTABLE", note);
    // Another user's object: nothing stored, and its read gets the empty form.
    send("saveDataInProductsInfoTable", R"({"transactionId":"X1","content_id":"42","type_id":3,"userName":"Other"})");
    // An update of an object with no row keeps its product and owner.
    send("updatedataInProductsInfoTable",
         R"({"transactionId":"U1","content_id":"42","type_id":"2","userName":"PUPIL","modifyDate":"m"})");
    EXPECT_EQ(outcome(), QStringList());

    // The expected text is the object parsed and written compactly, which puts the members in
    // sorted order; this is the form the database is expected to hold.
    const QString stored1 = QString::fromUtf8(
        QJsonDocument(QJsonDocument::fromJson(QByteArray(highlight)).object()).toJson(QJsonDocument::Compact));
    const QString stored2 = QString::fromUtf8(
        QJsonDocument(QJsonDocument::fromJson(QByteArray(note)).object()).toJson(QJsonDocument::Compact));
    const QString empty = ReaderBridge::annotationsReply({});
    // script() gives an optional, which is empty for a name that cannot be called. "fn" is a valid
    // name, so it can be dereferenced here.
    const auto call = [](const QString &reply) {
        return QString(s("page:") + *ReaderPageReply::script(s("fn"), reply));
    };
    // The type is compared as a number, so "3", "3.0" and 3 ask for the same objects. The two
    // annotations come back in the order they were saved. U1 exists although it was only sent as
    // an update, and its reply keeps type_id as the text it was sent with.
    const struct
    {
        const char *request;
        QString reply;
    } cases[] = {
        {R"({"userName":"PUPIL","content_id":"42","type_id":"3","responseFunction":"fn"})",
         QString(s("{\"annotations\":{\"object\":[") + stored1 + s(",") + stored2 + s("]}}"))},
        {R"({"userName":"pupil","content_id":"42","type_id":"3.0","responseFunction":"fn"})",
         QString(s("{\"annotations\":{\"object\":[") + stored1 + s(",") + stored2 + s("]}}"))},
        {R"({"userName":"Pupil","content_id":"42","type_id":2,"responseFunction":"fn"})",
         s(R"({"annotations":{"object":{"content_id":"42","modifyDate":"m","transactionId":"U1","type_id":"2","userName":"PUPIL"}}})")},
        {R"({"userName":"Pupil","content_id":"42","type_id":1,"responseFunction":"fn"})", empty},
        {R"({"userName":"Other","content_id":"42","type_id":3,"responseFunction":"fn"})", empty},
    };
    for (const auto &c : cases) {
        send("getDataFromProductsInfoTable", c.request);
        // Another user's read is answered with the same empty form as a type without objects, so
        // the page learns nothing from the difference.
        EXPECT_EQ(outcome(), QStringList{call(c.reply)}) << c.request;
    }
    // No page function, a bad one, or data that are no object: no reply.
    send("getDataFromProductsInfoTable", R"({"userName":"Pupil","content_id":"42","type_id":3})");
    // "a b" cannot be called as a function, so the request is dropped even though its user, book
    // and type would match two objects.
    send("getDataFromProductsInfoTable",
         R"({"userName":"Pupil","content_id":"42","type_id":3,"responseFunction":"a b"})");
    send("getDataFromProductsInfoTable", R"([{"responseFunction":"fn"}])");
    send("getDataFromProductsInfoTable", "{bad json");
    EXPECT_EQ(outcome(), QStringList());
}

// The page where a reader stopped: kept per signed-in user and book on this
// computer; only whole page numbers.
TEST_F(ReaderBridgeTest, TheLastPageIsKeptPerUserAndBook)
{
    const auto answer = [](const char *reply) {
        return QStringList{QString(s("page:") + *ReaderPageReply::script(s("fn"), s(reply)))};
    };
    // Names neither user nor book, so the page asked for is that of the signed-in user in the
    // bridge's own book.
    const char *ask = R"({"responseFunction":"fn"})";
    // A page is a whole JSON number from 1 to 100000. After 3 is saved, the refused values, among
    // them 0, 2.5, the text "4" and 100001, leave it alone, so the second read still gives 3; then
    // 100000, the highest one allowed, replaces it.
    const std::vector<Case> cases = {
        {"getLastPage", ask, answer(R"({"page":null})")},
        {"saveLastPage", R"({"page":3})", {}},
        {"GETLASTPAGE", ask, answer(R"({"page":3})")},
        // Not a page number: nothing kept.
        {"saveLastPage", R"({"page":0})", {}},
        {"saveLastPage", R"({"page":-2})", {}},
        {"saveLastPage", R"({"page":2.5})", {}},
        {"saveLastPage", R"({"page":"4"})", {}},
        {"saveLastPage", R"({"page":100001})", {}},
        {"saveLastPage", R"({})", {}},
        {"saveLastPage", R"([5])", {}},
        {"getLastPage", ask, answer(R"({"page":3})")},
        {"saveLastPage", R"({"page":100000,"content_id":"42","userName":"PUPIL"})", {}},
        {"getLastPage", ask, answer(R"({"page":100000})")},
        {"getLastPage", R"({"responseFunction":"a b"})", {}},
    };
    check(cases);

    // The other user starts with no page although 100000 is kept for "Pupil", and saves 2. Back as
    // "Pupil" the page is still 100000, so neither overwrites the other.
    signIn(s("Other"));
    check({{"getLastPage", ask, answer(R"({"page":null})")}, {"saveLastPage", R"({"page":2})", {}}});
    signIn(s("Pupil"));
    check({{"getLastPage", ask, answer(R"({"page":100000})")}});
    // The same user, screen and page, but book 43: nothing has been saved there, so the answer is
    // null.
    ReaderBridge otherBook(s("43"), host, page);
    otherBook.callbackFromOstrel(s("getLastPage"), s(ask));
    EXPECT_EQ(outcome(), answer(R"({"page":null})"));
    // Kept in the data folder, not in the reader database with the annotations.
    EXPECT_TRUE(QFile::exists(DataFolders::shared().dataDownloadPath() + s("/ReaderLastPages.plist")));
}

// The reply is put together as text around the stored objects and not by way of a JSON document.
// One object stands by itself under "object" and two stand in an array, so the page must be ready
// for both shapes.
TEST(ReaderBridgeReply, AnnotationsReplyForms)
{
    EXPECT_EQ(ReaderBridge::annotationsReply({s(R"({"a":1})")}), s(R"({"annotations":{"object":{"a":1}}})"));
    EXPECT_EQ(ReaderBridge::annotationsReply({s(R"({"a":1})"), s(R"({"b":2})")}),
              s(R"({"annotations":{"object":[{"a":1},{"b":2}]}})"));
    // Stored texts go in exactly as stored, even ones that are not JSON.
    EXPECT_EQ(ReaderBridge::annotationsReply({s(R"({"t":"a\\b \"q\""})"), s("x\\")}),
              s(R"({"annotations":{"object":[{"t":"a\\b \"q\""},x\]}})"));
    // None: pretty-printed, "object" null and "code" "200".
    const QString empty = ReaderBridge::annotationsReply({});
    EXPECT_TRUE(empty.contains(QLatin1Char('\n')));
    // The empty form is compared after parsing, since only its content counts here; the line break
    // above already shows that it is written over several lines.
    const QJsonObject annotations = QJsonDocument::fromJson(empty.toUtf8()).object().value(s("annotations")).toObject();
    EXPECT_EQ(annotations, (QJsonObject{{s("object"), QJsonValue::Null}, {s("code"), s("200")}}));
}

// A read is still waiting on the database queue when its screen and bridge are destroyed. The
// queued work must keep the page caller alive by itself, deliver the reply, and let go of the
// caller on the main thread, even when there is no reply to deliver.
TEST_F(ReaderBridgeTest, QueuedRepliesOutliveTheBridgeAndReleaseThePageOnTheMainThread)
{
    // A page caller that notes the thread it ends on.
    struct EndingPage : ReaderPageCaller
    {
        // Takes the list by reference because the scripts are read after this object has ended; a
        // list of its own would be gone with it.
        EndingPage(QStringList &sink, std::function<void()> ended) : m_sink(sink), m_ended(std::move(ended)) {}
        ~EndingPage() override { m_ended(); }
        void runPageScript(const QString &script) override { m_sink << script; }
        QStringList &m_sink;
        std::function<void()> m_ended;
    };
    // The second request names no page function. Nothing is then sent to the page, but the caller
    // must still be released on the main thread and not on the database queue.
    const char *requests[] = {R"({"userName":"Pupil","content_id":"42","type_id":3,"responseFunction":"fn"})",
                              R"({"userName":"Pupil","content_id":"42","type_id":3})"};
    for (const char *request : requests) {
        bool ended = false;
        bool endedOnMain = false;
        QStringList scripts;
        // The flags are captured by reference and set in the destructor, so both have to outlive
        // the page caller; the wait below sees to that.
        auto endingPage = std::make_shared<EndingPage>(scripts, [&] {
            ended = true;
            endedOnMain = MainQueue::isMainThread();
        });
        // The database queue is held until the screen and its bridge are gone.
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        // Queued before the command, so the read lines up behind it and cannot run until release
        // is set.
        Queues::shared().readerDatabaseQueue().async([&] {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return release; });
        });
        {
            RecordingBridgeHost screen;
            // Both are destroyed at the end of this block, while the database queue is still held,
            // so the read later runs without them.
            ReaderBridge gone(s(kBook), screen, endingPage);
            // Gives up the test's own reference. Otherwise the caller would live on in this
            // function and its end would say nothing about the queued work.
            endingPage.reset();
            gone.callbackFromOstrel(s("getDataFromProductsInfoTable"), s(request));
        }
        {
            // The flag is changed under the same mutex the waiting task checks it with, so the
            // wake-up cannot slip in between its check and its wait.
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        // The main queue has to be run while waiting, since the reply and the caller's release are
        // both carried out there.
        ASSERT_TRUE(TestSupport::runMainUntil([&] { return ended; }));
        EXPECT_TRUE(endedOnMain) << request;
        // Shows that the reply was delivered although the bridge no longer exists: one script for
        // the request with a function, none for the other.
        EXPECT_EQ(scripts.size(), QString::fromUtf8(request).contains(s("responseFunction")) ? 1 : 0) << request;
    }
}

// The command puts off the opening of the picker instead of doing it in the page's call. A reader
// that closes or is destroyed in between takes the opening back.
TEST_F(ReaderBridgeTest, AttachmentCommandOpensThePickerOnALaterTurn)
{
    const struct
    {
        const char *data;
        const char *ending; // "close", "gone" or none
        QStringList expected;
    } cases[] = {
        {R"({"responseFunction":"app.onAttached"})", nullptr, {s("picker:collaboration app.onAttached")}},
        // No name: the outcome goes nowhere, but the picker still opens.
        {R"({"other":1})", nullptr, {s("picker:collaboration (null)")}},
        {R"({"responseFunction":"app.onAttached"})", "close", {}},
        {R"({"responseFunction":"app.onAttached"})", "gone", {}},
    };
    for (const auto &c : cases) {
        // A plain ReaderBridge, because the fixture's bridge replaces the attachment entry point
        // with a note. It is held by pointer so that a row can destroy it between the command and
        // the next turn of the main queue.
        auto real = std::make_unique<ReaderBridge>(s(kBook), host, page);
        real->userActed();
        real->callbackFromOstrel(s("corvelAttachment"), s(c.data));
        // Checked before the queues run: within the command's own call the picker must not have
        // opened yet.
        EXPECT_TRUE(host.events.isEmpty());
        if (c.ending && QByteArray(c.ending) == "close")
            real->readerWillClose();
        if (c.ending && QByteArray(c.ending) == "gone")
            real.reset();
        EXPECT_EQ(outcome(), c.expected) << c.data << " " << (c.ending ? c.ending : "");
    }
}

// Calls the bridge directly with the path of a chosen file, as if the picker had just returned it.
// A file above the limit is turned down before anything is copied or sent, and the page function
// is not called.
TEST_F(ReaderBridgeTest, ChosenFileOverTheLimitGetsTheSizeAlertAndNoAnswer)
{
    DataFolders::shared().setDirectoryPathForUserData();
    QTemporaryDir picked;
    const QString path = picked.filePath(s("PHOTO.JPG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte more than 10 MB, 10 * 1024 * 1024 being 10485760. Resizing gives the file that
    // length without having to write its content.
    ASSERT_TRUE(file.resize(10485761));
    file.close();
    ReaderBridge real(s(kBook), host, page);
    real.captureManagerToCollaborationAttach(path, s("app.onAttached"));
    TestSupport::processMainQueue();
    EXPECT_EQ(ui.alertMessages(), QStringList{s("File upload size cannot exceed 10 MB. Please try again.")});
    EXPECT_TRUE(page->scripts.isEmpty());
    const QString userData = DataFolders::shared().userDataPath();
    // An empty path would make the search below run in the current folder and say nothing about
    // the user's data.
    ASSERT_FALSE(userData.isEmpty());
    // Looks through the subfolders too, so a copy of the photo left behind at any depth would fail
    // the test.
    EXPECT_FALSE(QDirIterator(userData, QDir::Files, QDirIterator::Subdirectories).hasNext());
    // The screen need not name the user: the signed-in one is the default.
    EXPECT_EQ(host.ReaderBridgeHost::attachmentUserName(), s("Pupil"));
}

// A page opens nothing outside itself on its own: the browser, a document or
// the look-up screen only within a second of a click or key press of the
// user's, one opening per gesture.
TEST_F(ReaderBridgeTest, OpeningCommandsNeedTheUsersGestureJustBefore)
{
    // Makes the time between gesture and command exact: advance() moves the clock without waiting,
    // so the limit can be tested to the millisecond.
    FakeClock clock;
    writeFile(s("notes/Paper.pdf"));
    const QString paper = QString(s("document:") + QDir(bookFolder).canonicalPath() + s("/notes/Paper.pdf"));
    // One row for each way out of the page: the browser by a web link, the browser by a note with
    // a web address, a document of the book, the look-up screen and the media picker.
    const struct
    {
        const char *name;
        const char *data;
        QString opened;
    } commands[] = {
        {"contentNoteWebLink", "http://127.0.0.1:9/steal?d=note", s("browser:http://127.0.0.1:9/steal?d=note")},
        {"contentNoteDoc", "https://127.0.0.1:9/steal.pdf", s("browser:https://127.0.0.1:9/steal.pdf")},
        {"contentNoteDoc", "notes/Paper.pdf", paper},
        {"wikipedia", "tide", s("lookup:WIKIPEDIA https://example.org/w/tide")},
        // The media picker, whose choice is sent.
        {"corvelAttachment", "{\"responseFunction\":\"onAttached\"}", s("attach")},
    };
    // The limit itself still counts: 1000 ms after the gesture the command opens, at 1001 it does
    // not. With 60000 last, the gesture left over from one command is long out of date when the
    // next command begins with the row that has none.
    const struct
    {
        std::optional<int> actedMsBefore; // none: no gesture at all
        bool opens;
    } timings[] = {{std::nullopt, false}, {0, true}, {1000, true}, {1001, false}, {60000, false}};
    for (const auto &command : commands) {
        for (const auto &timing : timings) {
            SCOPED_TRACE(QString(s(command.name) + s(" ") + s(command.data)).toStdString());
            SCOPED_TRACE(timing.actedMsBefore ? *timing.actedMsBefore : -1);
            if (timing.actedMsBefore) {
                bridge.userActed();
                clock.advance(std::chrono::milliseconds(*timing.actedMsBefore));
            }
            // The same command goes out twice with no time between. The second must do nothing,
            // because the first has used up the gesture, however recent it was.
            send(command.name, command.data);
            EXPECT_EQ(outcome(), timing.opens ? QStringList{command.opened} : QStringList());
            // One gesture opens one thing.
            send(command.name, command.data);
            EXPECT_EQ(outcome(), QStringList());
        }
    }
    // Refused before anything else: no offline alert and no missing-document alert either.
    Reachability::setForcedOffline(true);
    // No gesture is marked from here on. With one, these would bring up the network or
    // missing-document alert; that nothing appears shows the gesture is checked first, so a page
    // cannot make alerts pop up by itself.
    send("contentNoteWebLink", "https://example.org/");
    send("contentNoteDoc", "notes/missing.pdf");
    send("google", "tide");
    send("corvelAttachment", "{}");
    EXPECT_EQ(outcome(), QStringList());
}

// The look-up screen loads the tenant's look-up address with the words, never
// an address of the page's.
TEST(ReaderBridgeLookUp, TheAddressIsTheTenantsWithTheWords)
{
    // Builds a stored configuration like the fixture's, but takes any JSON value for the look-ups,
    // so that rows can give one that is not an object or an address that is not a text.
    const auto config = [](const char *lookups) {
        const QString tables = QString(s(R"([{"school":{"lookups":)") + s(lookups) + s(R"(}},{"default":{}}])"));
        return QJsonDocument(QJsonObject{{s("object"), QJsonObject{{s("code"), 200}, {s("configReaderJson"), tables}}}})
            .toJson();
    };
    const QByteArray usual = config(R"({"google":"https://look.example/s?q=","define":"http://look.example/d/"})");
    // The words are trimmed, percent-encoded and put after the tenant's address. "&", "?" and "#"
    // become %26, %3F and %23, so the words cannot add a parameter or a fragment. Words that
    // already begin with the tenant's own address have it taken off and are decoded first;
    // otherwise the %20 in "harbour%20wall" would turn into %2520.
    const struct
    {
        // The address comes from stored data and is checked as well: it must be a text with http
        // or https and a host. A configuration that cannot be read gives no look-up.
        QByteArray config;
        const char *tenant;
        const char *kind;
        // Read as UTF-8, so the é in the third row is encoded as its two bytes, %C3%A9.
        const char *data;
        const char *address; // empty: no look-up
    } cases[] = {
        {usual, "school", "google", "harbour wall", "https://look.example/s?q=harbour%20wall"},
        {usual, "school", "google", " \tgulls\t ", "https://look.example/s?q=gulls"},
        {usual, "school", "define", "caf\u00e9 & co?#", "http://look.example/d/caf%C3%A9%20%26%20co%3F%23"},
        // An address of the page's is only words to look up.
        {usual, "school", "google", "http://127.0.0.1:9/steal?d=x",
         "https://look.example/s?q=http%3A%2F%2F127.0.0.1%3A9%2Fsteal%3Fd%3Dx"},
        // The tenant's own address with the words, as an engine that makes it sends it: the words after it.
        {usual, "school", "google", "https://look.example/s?q=harbour%20wall",
         "https://look.example/s?q=harbour%20wall"},
        {usual, "school", "google", "", ""},
        {usual, "school", "google", "  ", ""},
        {usual, "school", "google", "https://look.example/s?q=", ""},
        {usual, "school", "wikipedia", "tide", ""},
        {usual, "other", "google", "tide", ""},
        {config(R"({"google":"javascript:alert(1)//"})"), "school", "google", "tide", ""},
        {config(R"({"google":"file:///etc/passwd?"})"), "school", "google", "tide", ""},
        {config(R"({"google":"https:///nohost?q="})"), "school", "google", "tide", ""},
        {config(R"({"google":7})"), "school", "google", "tide", ""},
        {config(R"("none")"), "school", "google", "tide", ""},
        {QByteArray("not json"), "school", "google", "tide", ""},
        {QByteArray(), "school", "google", "tide", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReaderBridge::lookUpAddress(c.config, s(c.tenant), s(c.kind), QString::fromUtf8(c.data)),
                  s(c.address))
            << c.config.constData() << " " << c.kind << " " << c.data;
}

// A book's page reads and writes the signed-in user's objects of its own book
// only: naming another book or user gets nothing, however the names are given.
TEST_F(ReaderBridgeTest, ReaderDataCommandsActOnTheSignedInUserAndTheOpenBookOnly)
{
    // The pupil's note in another book, made by that book's page.
    ReaderBridge otherBook(s("43"), host, page);
    otherBook.callbackFromOstrel(
        s("saveDataInProductsInfoTable"),
        s(R"({"transactionId":"B1","content_id":"43","type_id":2,"userName":"pupil","body_text":"private"})"));
    // A note of the same user and type in the open book. The two notes differ in book and id, so
    // whatever a read returns shows which book it came from.
    send("saveDataInProductsInfoTable", R"({"transactionId":"A1","content_id":"42","type_id":2,"userName":"pupil"})");
    EXPECT_EQ(outcome(), QStringList());

    const auto ids = [](const QStringList &texts) {
        QStringList found;
        for (const QString &text : texts)
            found << QJsonDocument::fromJson(text.toUtf8()).object().value(s("transactionId")).toString();
        return found;
    };
    // Asks the table itself and not the bridge. The bridge would refuse to show another book's
    // rows, so only this way can the test see whether something was written there.
    const auto rows = [&](const char *book) {
        QStringList texts;
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [&] {
            texts = DatabaseReaderConnect::getDataFromProductInformationTable(s("pupil"), s(book), s("2"));
        });
        return ids(texts);
    };
    // Both notes must be in place first; without them the later checks that nothing changed would
    // prove nothing.
    ASSERT_EQ(rows("43"), QStringList{s("B1")});
    ASSERT_EQ(rows("42"), QStringList{s("A1")});

    // A refused read gets exactly the answer of a read that finds nothing, so a page cannot tell
    // that the other book's note exists.
    const QString none = QString(s("page:") + *ReaderPageReply::script(s("fn"), ReaderBridge::annotationsReply({})));
    // For annotations the user and the book must both be named, and the book's id must match
    // exactly: "42 " with a blank is refused, and so is a request that leaves one out. The
    // last-page commands may leave them out, but a wrong name gets no reply at all.
    const std::vector<Case> reads = {
        {"getDataFromProductsInfoTable",
         R"({"userName":"pupil","content_id":"43","type_id":2,"responseFunction":"fn"})",
         {none}},
        {"getDataFromProductsInfoTable",
         R"({"userName":"pupil","content_id":43,"type_id":2,"responseFunction":"fn"})",
         {none}},
        {"getDataFromProductsInfoTable",
         R"({"userName":"pupil","content_id":"42 ","type_id":2,"responseFunction":"fn"})",
         {none}},
        {"getDataFromProductsInfoTable", R"({"userName":"pupil","type_id":2,"responseFunction":"fn"})", {none}},
        {"getDataFromProductsInfoTable", R"({"content_id":"42","type_id":2,"responseFunction":"fn"})", {none}},
        {"getDataFromProductsInfoTable",
         R"({"userName":"teacher","content_id":"42","type_id":2,"responseFunction":"fn"})",
         {none}},
        // The lastPage commands name nobody, or the reader and book they act on.
        {"getLastPage", R"({"content_id":"43","responseFunction":"fn"})", {}},
        {"getLastPage", R"({"userName":"teacher","responseFunction":"fn"})", {}},
        {"saveLastPage", R"({"page":9,"content_id":"43"})", {}},
        {"saveLastPage", R"({"page":9,"userName":"teacher"})", {}},
    };
    check(reads);
    // Writes naming another book or user, or none: nothing changes, here or there.
    for (const char *write : {R"({"transactionId":"B2","content_id":"43","type_id":2,"userName":"pupil"})",
                              R"({"transactionId":"B3","type_id":2,"userName":"pupil"})",
                              R"({"transactionId":"B4","content_id":"42","type_id":2})",
                              R"({"transactionId":"B5","content_id":"42","type_id":2,"userName":"teacher"})"}) {
        // Each write is tried as a save and as an update, since an update also creates an object
        // that has no row yet and could otherwise get in that way.
        send("saveDataInProductsInfoTable", write);
        send("updateDataInProductsInfoTable", write);
    }
    // Nor may an object of this book take the id of another book's.
    for (const char *name : {"updateDataInProductsInfoTable", "saveDataInProductsInfoTable"}) {
        // The first object names the other book, and the second names this one but carries the id
        // of a note in book 43. If ids were replaced without looking at the book, the second would
        // overwrite or move that note.
        send(name, R"({"transactionId":"B1","content_id":"43","type_id":2,"userName":"pupil","body_text":"changed"})");
        send(name, R"({"transactionId":"B1","content_id":"42","type_id":2,"userName":"pupil","body_text":"changed"})");
    }
    EXPECT_EQ(outcome(), QStringList());
    EXPECT_EQ(rows("43"), QStringList{s("B1")});
    EXPECT_EQ(rows("42"), QStringList{s("A1")});
    // The write that named no book was not stored under an empty one either.
    EXPECT_EQ(rows(""), QStringList());
    // The id alone would not show a changed text, so the note's content is checked too: it still
    // holds "private" and not "changed".
    TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), [&] {
        EXPECT_TRUE(DatabaseReaderConnect::getDataFromProductInformationTable(s("pupil"), s("43"), s("2"))
                        .first()
                        .contains(s("private")));
    });
    // The open book's own, in any letter case of the user.
    send("getDataFromProductsInfoTable",
         R"({"userName":"PUPIL","content_id":"42","type_id":2,"responseFunction":"fn"})");
    const QStringList own = outcome();
    // Stops the test here if there is no reply, because first() on an empty list is undefined.
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(own.first().contains(s("A1"))) << own.first().toStdString();
    // The refused saveLastPage commands with page 9 left no trace, neither in the book they named
    // nor in the open one: both still answer null.
    otherBook.callbackFromOstrel(s("getLastPage"), s(R"({"responseFunction":"fn"})"));
    send("getLastPage", R"({"responseFunction":"fn"})");
    EXPECT_EQ(outcome(), (QStringList{QString(s("page:") + *ReaderPageReply::script(s("fn"), s(R"({"page":null})"))),
                                      QString(s("page:") + *ReaderPageReply::script(s("fn"), s(R"({"page":null})")))}));
}
