// The reader's data on the demo tenant: the annotation push and pull and the
// Corvel domain refresh.
#include "../services/ServicesFixture.h"
#include "support/LogLines.h"
#include "support/TestText.h"

#include "DemoReaderSync.h"

#include "core/bookshelf/BookshelfManager.h"
#include "core/reader/ReaderSync.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/TokenServices.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/state/SettingsKeys.h"
#include "core/state/SettingsStore.h"
#include "core/util/LocalizedStrings.h"
#include "platform/Reachability.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

// The JSON text stored for a row. The same arguments give the same bytes, which matters because a
// push confirms a row only if its stored text is still the text that was sent. The type is the
// number 3 here, but the text "3" in the record's own field.
QString rowText(const QString &id, const QString &productId, const QString &user, const char *data = "note")
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{s("transactionId"), id},
                                                       {s("content_id"), productId},
                                                       {s("userName"), user},
                                                       {s("type_id"), 3},
                                                       {s("object_id"), s("p1")},
                                                       {s("data"), s(data)}})
                                 .toJson(QJsonDocument::Compact));
}

// Signs in "pupil" and gives the tests blocking helpers: database work is done on the reader
// queue, and a push or pull is waited for on the main queue.
class ReaderSyncExchanges : public ServicesFixture
{
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        signIn(s("pupil"));
    }
    void TearDown() override
    {
        // The forced state is static and would otherwise carry over into the next test.
        Reachability::setForcedOffline(false);
        // Queued database work has to finish before the session and then the services it may use
        // are taken down.
        Queues::shared().readerDatabaseQueue().drain();
        ReaderSync::shared().releaseSession();
        ServicesFixture::TearDown();
    }
    // The user name is kept in two places and both must agree: the push takes it from the
    // settings, while the helpers below take it from the session state.
    static void signIn(const QString &user)
    {
        SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), user);
        SessionState::shared().setStrUserName(user);
    }
    // Callers capture locals by reference and read them straight afterwards, so this must not
    // return before the task has run.
    static void onReaderQueue(const std::function<void()> &task)
    {
        TestSupport::runOnQueue(Queues::shared().readerDatabaseQueue(), task);
    }
    // An unsent row of the signed-in user.
    static void putUnsent(const QString &id, const QString &productId, const char *data = "note")
    {
        // The row belongs to whoever is signed in at this moment, which is how a test plants a row
        // for another user.
        const QString user = SessionState::shared().strUserName();
        onReaderQueue([&] {
            DataObjectReaderVO record;
            record.transactionId = id;
            record.content_id = productId;
            record.userName = user;
            record.type_id = s("3");
            record.object_id = s("p1");
            record.strJSON = rowText(id, productId, user, data);
            // "false" is the value of a row still to be sent; a confirmed row has "true".
            record.isDirty = s("false");
            DatabaseReaderConnect::insertDataToProductInformationTable({record});
        });
    }
    // The map has the form that a push takes. Only the signed-in user's rows are in it, so a test
    // must sign in as another user to see theirs.
    static QMap<QString, QStringList> unsent()
    {
        QMap<QString, QStringList> rows;
        onReaderQueue([&] { rows = DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable(); });
        return rows;
    }
    // The ids are read from the stored texts and sorted, so a test can compare them with a fixed
    // list.
    static QStringList unsentIds()
    {
        QStringList ids;
        for (const QStringList &texts : unsent())
            for (const QString &text : texts)
                ids << QJsonDocument::fromJson(text.toUtf8()).object().value(s("transactionId")).toString();
        ids.sort();
        return ids;
    }
    // The stored texts of the user's rows of a product.
    static QStringList rowsOf(const QString &productId)
    {
        QStringList rows;
        const QString user = SessionState::shared().strUserName();
        // The "3" is the type that putUnsent stores; rows of another type would not be found.
        onReaderQueue(
            [&] { rows = DatabaseReaderConnect::getDataFromProductInformationTable(user, productId, s("3")); });
        return rows;
    }
    // Runs the push and waits for its completion; its value.
    std::optional<bool> push(const QMap<QString, QStringList> &rows, bool pullAfter = false,
                             const QString &pullProductId = QString())
    {
        // Shared with the completion, which may still come after this function has given up
        // waiting and returned.
        auto result = std::make_shared<std::optional<bool>>();
        auto calls = std::make_shared<int>(0);
        ReaderSync::shared().push(rows, pullAfter, pullProductId, [result, calls](bool ok) {
            ++*calls;
            *result = ok;
        });
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return result->has_value(); }));
        // The first completion ends the wait. Emptying both queues gives a second one time to show
        // up in the count, and lets the database writes finish before the caller reads the rows.
        Queues::shared().readerDatabaseQueue().drain();
        TestSupport::processMainQueue();
        EXPECT_EQ(*calls, 1) << "one completion";
        return *result;
    }
    std::optional<bool> pull(const QString &productId)
    {
        auto result = std::make_shared<std::optional<bool>>();
        ReaderSync::shared().pull(productId, [result](bool ok) { *result = ok; });
        // A pull of thousands of objects takes a while in a sanitizer build.
        EXPECT_TRUE(TestSupport::runMainUntil([&] { return result->has_value(); }, 60000));
        // The pulled rows must be written before the caller reads them back.
        Queues::shared().readerDatabaseQueue().drain();
        return *result;
    }
};

} // namespace

TEST_F(ReaderSyncExchanges, APushMarksExactlyTheRowsItsReplyAccepts)
{
    using DemoReaderSync::PushReply;
    // One push of several rows of one product, and the rows that its reply leaves unsent.
    struct Case
    {
        const char *name;
        PushReply reply;
        // Ids for which the server's reply gives a failure code.
        QStringList failing;
        // The reply's codes are sent as numbers instead of text; both forms must be understood.
        bool numeric;
        QStringList rows; // ids of one product's unsent rows
        QStringList stayUnsent;
    };
    // The codes inside the reply decide, not the HTTP status. In the first case a and c get 200
    // and b gets 500, so only b stays unsent; in the HTTP 500 case both rows are confirmed,
    // because the JSON accepts them. A reply without any result for a row (an array, HTML,
    // nothing) confirms none.
    const Case cases[] = {
        {"codes 200 and 500", PushReply::Normal, {s("b")}, false, {s("a"), s("b"), s("c")}, {s("b")}},
        {"one result, unwrapped", PushReply::Normal, {}, false, {s("a")}, {}},
        {"numeric codes", PushReply::Normal, {s("a")}, true, {s("a"), s("b")}, {s("a")}},
        {"HTTP 500 with JSON", PushReply::Http500Json, {}, false, {s("a"), s("b")}, {}},
        {"a JSON array", PushReply::EmptyArray, {}, false, {s("a"), s("b")}, {s("a"), s("b")}},
        {"HTML", PushReply::Html, {}, false, {s("a")}, {s("a")}},
        {"an empty body", PushReply::Empty, {}, false, {s("a")}, {s("a")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the pushes of the last case, so that exactly one is counted below.
        DemoReaderSync::reset(demo.server());
        DemoReaderSync::Settings settings;
        settings.pushReply = c.reply;
        settings.pushFailIds = QSet<QString>(c.failing.begin(), c.failing.end());
        settings.numericCodes = c.numeric;
        DemoReaderSync::configure(demo.server(), settings);
        for (const QString &id : c.rows)
            putUnsent(id, s("book-1"));

        // The value tells only whether a pull succeeded, so it is false even where every row was
        // confirmed. The rows are checked on their own in the next line.
        EXPECT_EQ(push(unsent()), false) << "a push without a pull reports NO";
        EXPECT_EQ(unsentIds(), c.stayUnsent);
        ASSERT_EQ(DemoReaderSync::pushes(demo.server()).size(), 1);
        // All rows of a product travel in one POST.
        EXPECT_EQ(DemoReaderSync::pushes(demo.server()).first().body.size(), c.rows.size());
        EXPECT_TRUE(DemoReaderSync::pulls(demo.server()).isEmpty());
        onReaderQueue([] { DatabaseReaderConnect::updateDataToProductInformationTable({}); });
        // Clean slate for the next case: confirm what stayed.
        for (const QString &id : c.stayUnsent) {
            // Has to carry the same text as the stored row, or the confirmation would not match
            // it.
            DataObjectReaderVO done;
            done.transactionId = id;
            done.strJSON = rowText(id, s("book-1"), s("pupil"));
            onReaderQueue([done] { DatabaseReaderConnect::updateDataToProductInformationTable({done}); });
        }
        ASSERT_TRUE(unsent().isEmpty());
    }
}

TEST_F(ReaderSyncExchanges, OnlyRowsOfThisPushWithTheTextSentAreConfirmed)
{
    // Another user's row: never sent, stays unsent.
    signIn(s("other"));
    // Stored while "other" is signed in, so it shares the product but not the user with the two
    // rows below.
    putUnsent(s("o1"), s("book-1"));
    signIn(s("pupil"));
    putUnsent(s("a"), s("book-1"));
    putUnsent(s("b"), s("book-1"));
    // The reply is slow; meanwhile the page edits row b.
    demo->addFault({.path = s("/services/quorl/annotation/syncannotation"), .delayMs = 400});
    auto done = std::make_shared<bool>(false);
    ReaderSync::shared().push(unsent(), false, QString(), [done](bool) { *done = true; });
    // The edit must come after the texts were sent and before the reply, so the test waits until
    // the server has seen the request.
    ASSERT_TRUE(TestSupport::runMainUntil(
        [&] { return demo->requestCount(s("/services/quorl/annotation/syncannotation")) == 1; }));
    // Same id, new text: the stored row now says "edited" while the push carried "note". The slow
    // reply accepts both a and b, but only a still has the text that was sent.
    onReaderQueue([] {
        DataObjectReaderVO edit;
        edit.transactionId = s("b");
        edit.userName = s("pupil");
        edit.strJSON = rowText(s("b"), s("book-1"), s("pupil"), "edited");
        edit.isDirty = s("false");
        DatabaseReaderConnect::updateAnnotationDataToProductInformationTable(edit);
    });
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return *done; }));
    Queues::shared().readerDatabaseQueue().drain();

    EXPECT_EQ(unsentIds(), QStringList{s("b")}) << "the edit made during the push waits for the next one";
    // The body holds a and b as they were when the push began.
    const QJsonArray sent = DemoReaderSync::pushes(demo.server()).first().body;
    EXPECT_EQ(sent.size(), 2) << "the other user's row is not sent";
    // The unsent rows are read per user, so o1 shows only after this sign-in.
    signIn(s("other"));
    EXPECT_EQ(unsentIds(), QStringList{s("o1")});

    // A confirmation naming a row that was not sent confirms nothing.
    EXPECT_TRUE(ReaderSync::acceptedResults(
                    QJsonObject{{s("object"), QJsonObject{{s("code"), s("200")}, {s("transactionId"), s("o1")}}}},
                    {{s("a"), rowText(s("a"), s("book-1"), s("pupil"))}})
                    .isEmpty());
}

TEST_F(ReaderSyncExchanges, ThePushCompletesOnceOnEveryRoad)
{
    // Nothing to send, or no user name: NO at once, nothing sent.
    EXPECT_EQ(push({}), false);
    putUnsent(s("a"), s("book-1"));
    // Taken while the user name is still good, so that the missing name alone can stop the next
    // push.
    const QMap<QString, QStringList> rows = unsent();
    // The text "(null)" counts as no name. Only the settings are changed; the session state still
    // says "pupil".
    SettingsStore::shared().dicAppSettings().setValue(s(SettingsKeys::kUserName), s("(null)"));
    EXPECT_EQ(push(rows), false);
    EXPECT_EQ(demo->requestCount(s("/services/quorl/annotation/syncannotation")), 0);
    // Puts the name back; the row a of book-1 is still unsent and goes with the next push.
    signIn(s("pupil"));

    // Three products: three POSTs side by side, then one pull of the launched book.
    putUnsent(s("b"), s("book-2"));
    // With a, b and c the unsent rows now belong to three products: book-1, book-2 and book-3.
    putUnsent(s("c"), s("book-3"));
    // The pull waits for the pushes and is made once, for the product named here, not once for
    // each product.
    EXPECT_EQ(push(unsent(), true, s("book-2")), true) << "the pull's result";
    EXPECT_EQ(DemoReaderSync::pushes(demo.server()).size(), 3);
    ASSERT_EQ(DemoReaderSync::pulls(demo.server()).size(), 1);
    EXPECT_EQ(DemoReaderSync::pulls(demo.server()).first().contentId, s("book-2"));
    EXPECT_TRUE(unsent().isEmpty());

    // No JSON reply at all: no pull.
    putUnsent(s("d"), s("book-1"));
    DemoReaderSync::Settings html;
    html.pushReply = DemoReaderSync::PushReply::Html;
    DemoReaderSync::configure(demo.server(), html);
    // A pull is asked for, but without a readable reply to the push it is not made, so the count
    // below stays at the 1 from before.
    EXPECT_EQ(push(unsent(), true, s("book-2")), false);
    EXPECT_EQ(DemoReaderSync::pulls(demo.server()).size(), 1);
}

TEST_F(ReaderSyncExchanges, QueryValuesArriveWhole)
{
    // The space here and the "&" and "=" in the product id would break an unencoded query: "a&b=c"
    // would end after "a" and start a new parameter named b.
    signIn(s("pupil one"));
    putUnsent(s("a"), s("a&b=c"));
    // The result does not matter here, only what the server received.
    push(unsent(), true, s("a&b=c"));
    ASSERT_EQ(DemoReaderSync::pushes(demo.server()).size(), 1);
    ASSERT_EQ(DemoReaderSync::pulls(demo.server()).size(), 1);
    // The push and the pull each build their own query, so both are checked.
    for (const DemoReaderSync::Received &in :
         {DemoReaderSync::pushes(demo.server()).first(), DemoReaderSync::pulls(demo.server()).first()}) {
        EXPECT_EQ(in.userName, s("pupil one"));
        EXPECT_EQ(in.contentId, s("a&b=c"));
        EXPECT_EQ(in.tenant, WebServices::singletonInstance()->strTenantID().get());
    }
}

TEST_F(ReaderSyncExchanges, APullReplacesTheConfirmedRowsWithTheValidObjects)
{
    // A pulled object that passes all checks; each case spoils it through the extra fields.
    const auto object = [](const char *id, QJsonObject extra = {}) {
        QJsonObject o{{s("transactionId"), s(id)},    {s("content_id"), s("book-1")},
                      {s("userName"), s("pupil")},    {s("type_id"), 3},
                      {s("object_id"), s("p2")},      {s("action"), s("insert")},
                      {s("creationDate"), s("2020")}, {s("modifyDate"), s("2021")}};
        // insert replaces a key that is already there, so an extra field overrides the good value.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    // The code and the objects are JSON values so that a case can send text or a number, and a
    // list, a single object or something else.
    struct Case
    {
        const char *name;
        QJsonValue code;
        QJsonValue objects;
        std::optional<bool> result;
        QStringList stored;   // transactionIds stored afterwards (the unsent row "u" always stays)
        QStringList logLines; // "Invalid …" lines written
    };
    // A successful pull removes the confirmed row "old" even if every object in it was rejected:
    // with content_id "0" only the unsent "u" is left, and the result is still true. A code other
    // than 200, an empty list or no list at all changes nothing, so "old" stays.
    const Case cases[] = {
        {"one object, unwrapped", s("200"), object("s1"), true, {s("s1"), s("u")}, {}},
        {"numeric code", 200, QJsonArray{object("s1"), object("s2")}, true, {s("s1"), s("s2"), s("u")}, {}},
        {"transactionId 0 rejected",
         s("200"),
         QJsonArray{object("0"), object("s2")},
         true,
         {s("s2"), s("u")},
         {s("Invalid transactionId:: 0")}},
        {"content_id 0 rejected with two lines",
         s("200"),
         QJsonArray{object("s1", {{s("content_id"), s("0")}})},
         true,
         {s("u")},
         {s("Invalid transactionId:: s1"), s("Invalid content_id:: 0")}},
        {"object_id 0 kept, null rejected",
         s("200"),
         QJsonArray{object("s1", {{s("object_id"), s("0")}}), object("s2", {{s("object_id"), s("null")}})},
         true,
         {s("s1"), s("u")},
         {s("Invalid transactionId:: s2"), s("Invalid object_id:: null")}},
        {"NULL passes the checks but is not stored", s("200"), QJsonArray{object("NULL")}, true, {s("u")}, {}},
        {"(null) user rejected",
         s("200"),
         QJsonArray{object("s1", {{s("userName"), s("(null)")}})},
         true,
         {s("u")},
         {s("Invalid transactionId:: s1"), s("Invalid userName:: (null)")}},
        {"code other than 200", s("500"), QJsonArray{object("s1")}, false, {s("old"), s("u")}, {}},
        {"an empty list", s("200"), QJsonArray{}, false, {s("old"), s("u")}, {}},
        {"no list", s("200"), s("nothing"), false, {s("old"), s("u")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Brings every case back to the same start: first the user's rows of this book go, then
        // one confirmed row is put in.
        onReaderQueue([] {
            DataObjectReaderVO all;
            all.userName = s("pupil");
            all.content_id = s("book-1");
            DatabaseReaderConnect::deleteDataFromProductInformationTable(all);
            DataObjectReaderVO old;
            old.transactionId = s("old");
            old.content_id = s("book-1");
            old.userName = s("pupil");
            old.type_id = s("3");
            old.strJSON = rowText(s("old"), s("book-1"), s("pupil"));
            // Marks the row as confirmed, which is what lets a pull replace it.
            old.isDirty = s("true");
            DatabaseReaderConnect::insertDataToProductInformationTable({old});
        });
        // An edit not yet sent must survive every pull, whatever the reply.
        putUnsent(s("u"), s("book-1"));
        DemoReaderSync::Settings settings;
        settings.pullSeeded = true;
        settings.pullCode = c.code;
        settings.pullObject = c.objects;
        DemoReaderSync::configure(demo.server(), settings);

        // Created after the set-up, just before the pull whose lines are wanted.
        LogLines log;
        EXPECT_EQ(pull(s("book-1")), c.result);
        QStringList ids;
        for (const QString &text : rowsOf(s("book-1")))
            ids << QJsonDocument::fromJson(text.toUtf8()).object().value(s("transactionId")).toString();
        ids.sort();
        EXPECT_EQ(ids, c.stored);
        // The order counts: a rejected object is named by its transactionId first and then by the
        // field at fault.
        EXPECT_EQ(log.matching("Invalid "), c.logLines);
        // Exactly one error line for a failed pull and none for a good one. A pull that never
        // completed is treated as failed.
        EXPECT_EQ(log.matching("Get Annotations Service gets an error.").size(), c.result.value_or(false) ? 0 : 1);
    }
}

TEST_F(ReaderSyncExchanges, APullTakesNoMoreThanAnyRealAccountHolds)
{
    const auto object = [](int index) {
        return QJsonObject{{s("transactionId"), QStringLiteral("a%1").arg(index)},
                           {s("content_id"), s("book-1")},
                           {s("userName"), s("pupil")},
                           {s("type_id"), 3},
                           {s("object_id"), s("p2")}};
    };
    QJsonArray tooMany;
    // The <= is intended: counting from 0 it gives one object more than the limit. Each has its
    // own id, so none replaces another when stored.
    for (int index = 0; index <= int(ReaderSync::kMaxPulledAnnotations); ++index)
        tooMany.append(object(index));
    QJsonObject huge = object(0);
    // The filler alone is as long as the limit, so the JSON around it takes the body over.
    huge.insert(s("body_text"), QString(int(ReaderSync::kPullBodyLimit), QLatin1Char('x')));
    // A complete reply with code 200 and a valid object, so that its size is the one reason to
    // refuse it.
    const QByteArray hugeBody =
        QJsonDocument(QJsonObject{{s("annotations"), QJsonObject{{s("code"), 200}, {s("object"), QJsonArray{huge}}}}})
            .toJson(QJsonDocument::Compact);
    struct Case
    {
        const char *name;
        QJsonArray objects;
        QByteArray body; // sent instead of the seeded reply when set
        bool result;
        qsizetype stored;
        const char *logLine;
    };
    // The two limits act differently: too large a body fails the whole pull and stores nothing,
    // while too many objects still succeed, with the first ones up to the limit stored and the 1
    // left over named in the log.
    const Case cases[] = {
        {"a body over the limit", {}, hugeBody, false, 0, "annotation pull failed"},
        {"more objects than the limit",
         tooMany,
         {},
         true,
         ReaderSync::kMaxPulledAnnotations,
         "annotation pull: 1 objects past"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DemoReaderSync::Settings settings;
        settings.pullSeeded = true;
        settings.pullCode = s("200");
        settings.pullObject = c.objects;
        DemoReaderSync::configure(demo.server(), settings);
        if (!c.body.isEmpty())
            demo->addFault({.path = s("/services/quorl/annotation/getannotation"), .body = c.body});
        LogLines log;
        EXPECT_EQ(pull(s("book-1")), c.result);
        // The first case stores nothing, so the second starts from an empty table.
        EXPECT_EQ(rowsOf(s("book-1")).size(), c.stored);
        EXPECT_EQ(log.matching(c.logLine).size(), 1);
    }
}

TEST_F(ReaderSyncExchanges, PulledObjectsAreNormalisedBeforeTheyAreStored)
{
    struct Case
    {
        const char *name;
        QVariantMap object;
        // The expected values after the clean-up; an empty text means the field was not in the
        // object.
        const char *action, *created, *modified;
    };
    // A null action, as JSON null or as the text "(null)", becomes "insert", but an absent one
    // stays empty. A null date takes the value of the other date: created "null" and modified
    // "2021" give "2021" twice. If both are null there is nothing to take, and both keep the text
    // "null".
    const Case cases[] = {
        {"(null) action", {{s("action"), s("(null)")}}, "insert", "", ""},
        {"null action", {{s("action"), QVariant::fromValue(nullptr)}}, "insert", "", ""},
        {"other action kept", {{s("action"), s("update")}}, "update", "", ""},
        {"no creation date", {{s("creationDate"), s("null")}, {s("modifyDate"), s("2021")}}, "", "2021", "2021"},
        {"no modify date", {{s("creationDate"), s("2020")}, {s("modifyDate"), s("(null)")}}, "", "2020", "2020"},
        {"neither", {{s("creationDate"), s("null")}, {s("modifyDate"), s("null")}}, "", "null", "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap object = c.object;
        // An object with this id and no product or user is kept: the checks reject bad values, not
        // absent fields.
        object.insert(s("transactionId"), s("t1"));
        // Called directly, without a server or database, so only the clean-up is tested.
        const QList<DataObjectReaderVO> kept = ReaderSync::keptAnnotations({object});
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept.first().action, s(c.action));
        EXPECT_EQ(kept.first().creationDate, s(c.created));
        EXPECT_EQ(kept.first().modifyDate, s(c.modified));
        // What comes from the server counts as confirmed, so the next push does not send it back.
        EXPECT_EQ(kept.first().isDirty, s("true"));
    }
}

TEST_F(ReaderSyncExchanges, TheCorvelRefreshCarriesItsFieldsOnlyWithCompleteSettings)
{
    WebServices *services = WebServices::singletonInstance();
    // The tenant field below is taken from this setting, so it is given a value the test can
    // recognise.
    SettingsStore::shared().dicAppSettings().setValue(CustomLocalizedString("ID_USERDETAIL_TENANT_NAME"), s("school"));
    // A saved token would make the check for the missing token field meaningless.
    ASSERT_TRUE(TokenServices::savedToken().isEmpty());

    ReaderSync::shared().refreshCorvelDatabase(s("book-9"));
    // The refresh has no completion to wait for, so the test watches the server for the request.
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return DemoReaderSync::corvelRefreshes(demo.server()).size() == 1; }));
    const QVariantMap fields = DemoReaderSync::corvelRefreshes(demo.server()).first();
    EXPECT_FALSE(fields.contains(s("token"))) << "no token key without a token";
    EXPECT_EQ(fields.value(s("productId")), s("book-9"));
    EXPECT_EQ(fields.value(s("username")), s("pupil"));
    EXPECT_EQ(fields.value(s("tenant")), s("school"));
    EXPECT_EQ(fields.value(s("realm")), services->strCorvelRealm().get());
    EXPECT_EQ(fields.value(s("breadcrumb")), services->strCorvelPass().get());
    EXPECT_EQ(fields.value(s("domain")), demo->hostAndPort()) << "the server address without its scheme";

    // Incomplete settings: nothing is sent.
    const QString realm = services->strCorvelRealm().get();
    // One missing setting is enough to stop the request. It is put back right after the call, so
    // the call must have looked at the settings before it returned.
    services->strCorvelRealm().set({});
    ReaderSync::shared().refreshCorvelDatabase(s("book-9"));
    services->strCorvelRealm().set(realm);
    // A refresh with full settings gives the test something to wait for, since a request that is
    // not sent cannot be awaited.
    ReaderSync::shared().refreshCorvelDatabase(s("book-9"));
    ASSERT_TRUE(TestSupport::runMainUntil([&] { return DemoReaderSync::corvelRefreshes(demo.server()).size() == 2; }));
    // The first and the last refresh make 2; had the one without a realm been sent, there could be
    // a third.
    EXPECT_EQ(demo->requestCount(s("/api/Domains/refresh")), 2);
}
