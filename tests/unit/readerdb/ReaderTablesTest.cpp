// The reader database's file, its reader objects (through the annotation
// handler and the table operations) and its queued learning records.
#include "core/readerdb/AnnotationHandler.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/state/DataFolders.h"
#include "core/state/Queues.h"
#include "core/state/SessionState.h"
#include "core/util/LocalizedStrings.h"
#include "platform/SerialQueue.h"
#include "platform/Sqlite.h"
#include "support/RecordingUi.h"
#include "support/TestSupport.h"
#include "support/TestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Text that does not parse gives an empty object, which the handler would see as a command without
// any fields, so a typing error here does not fail by itself.
QJsonObject command(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Each test starts with "Pupil" signed in and the ready-made database in place. Changes go through
// the handler, the table operations or, for rows those would not write, plain SQL; the results are
// read back over a connection of the test's own, so the checks do not lean on the read operations
// under test.
class ReaderTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::resetAppState();
        // The folders come before connectToDatabase, which gives an empty path when the reader's
        // folder is missing.
        ASSERT_TRUE(DataFolders::shared().setDirectoryPathForDownloadedData());
        DataFolders::shared().setDirectoryPathForReaderData();
        // The capital matters: rows are stored and looked up under "pupil", so the tests also
        // cover the folding of the name's case.
        SessionState::shared().setStrUserName(s("Pupil"));
        path = DatabaseReaderConnect::connectToDatabase();
        ASSERT_FALSE(path.isEmpty());
    }
    // The observer is shared by all connections, and the one set by the lock test refers to that
    // test's local variables. It must not outlive the test.
    void TearDown() override { Sqlite::setBusyObserverForTesting({}); }

    // The layer under test runs on the test's thread, as on the reader database queue.
    const Sqlite::MainThreadAllowance m_onTestThread;

    // Every column of the rows, "|"-joined, in table order.
    QStringList rows(const char *where = "1")
    {
        // The check that follows is an EXPECT because an ASSERT returns without a value, which a
        // function with a result cannot do.
        Sqlite::Connection connection;
        EXPECT_TRUE(connection.open(path, Sqlite::OpenMode::ReadOnly));
        Sqlite::Statement select = connection.prepare(
            QStringLiteral("SELECT Transaction_ID, Login_ID, ProductID, Page_Num, Product_Data_Type, Product_Data, "
                           "CreatedDate, LastModified, Action, isDirty FROM ProductInformation WHERE %1 ORDER BY rowid")
                .arg(QLatin1String(where)));
        QStringList result;
        while (select.next()) {
            QStringList columns;
            // The tests pick columns by position: 0 to 4 are the ids, the page and the kind, 5 the
            // data, 6 to 9 the dates, the action and isDirty. A change to the SELECT's order must
            // be carried into them. NULL is written out to tell it from an empty text.
            for (int i = 0; i < 10; ++i)
                columns << (select.isNull(i) ? s("NULL") : select.text(i));
            result << columns.join(QLatin1Char('|'));
        }
        return result;
    }
    // A failed ASSERT in here leaves only this function; the calling test is marked as failed but
    // runs on.
    void exec(const QString &sql)
    {
        Sqlite::Connection connection;
        ASSERT_TRUE(connection.open(path, Sqlite::OpenMode::ReadWrite));
        const Status done = connection.execute(sql);
        ASSERT_TRUE(done) << done.message().toStdString();
    }
    // A row as the sync or another user left it.
    void putRow(const char *id, const char *login, const char *product, const char *type, const char *data,
                const char *dirty)
    {
        // The values are pasted between single quotes, so none may contain one. Page_Num, the
        // dates and Action are not given and stay NULL, and a null product becomes SQL NULL, not
        // an empty text.
        exec(QStringLiteral("INSERT INTO ProductInformation(Transaction_ID, Login_ID, ProductID, Product_Data_Type, "
                            "Product_Data, isDirty) VALUES('%1','%2',%3,'%4','%5','%6')")
                 .arg(QLatin1String(id), QLatin1String(login),
                      product ? QStringLiteral("'%1'").arg(QLatin1String(product)) : s("NULL"), QLatin1String(type),
                      QLatin1String(data), QLatin1String(dirty)));
    }

    QString path;
    AnnotationHandler handler;
};

} // namespace

TEST_F(ReaderTables, TheReadyMadeFileIsPlacedOnceAndNeverWithoutAFolder)
{
    {
        Sqlite::Connection connection;
        ASSERT_TRUE(connection.open(path, Sqlite::OpenMode::ReadOnly));
        Sqlite::Statement version = connection.prepare(s("PRAGMA user_version"));
        ASSERT_TRUE(version.next());
        // A database that SQLite creates from nothing has user_version 0, so 2000 shows that the
        // ready-made file was copied and not just an empty one opened.
        EXPECT_EQ(version.intValue(0), 2000);
    }

    // Present: left as it is.
    putRow("kept", "pupil", "1", "1", "{}", "false");
    // A second call must return the same path without copying again; a new copy would lose the row
    // "kept".
    EXPECT_EQ(DatabaseReaderConnect::connectToDatabase(), path);
    EXPECT_EQ(rows().size(), 1);

    // No folder: no path, no file, and the operations read nothing.
    ASSERT_TRUE(QFile::remove(path));
    // The folder has to go as well as the file: with the folder still there, the next call could
    // place the file again.
    ASSERT_TRUE(QDir(DataFolders::shared().readerDataPath()).removeRecursively());
    EXPECT_TRUE(DatabaseReaderConnect::connectToDatabase().isEmpty());
    EXPECT_TRUE(DatabaseReaderConnect::getDataFromProductInformationTable(s("pupil"), s("1"), s("1")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A file damaged while the application ran: its writes store nothing, and at
// the next start's first use it is kept aside and the ready-made one placed.
TEST_F(ReaderTables, ADamagedFileStoresNothingAndIsReplacedAtTheNextStart)
{
    const DataObjectReaderVO record = DatabaseReaderConnect::convertAnnotationDicToDataObjectReaderVO(
        command(R"({"transactionId":"T1","content_id":"P","type_id":"1","userName":"pupil"})"));
    // The result is the number of objects stored: 1 here, and 0 below when the commit is refused.
    EXPECT_EQ(DatabaseReaderConnect::insertDataToProductInformationTable({record}), 1);
    // A commit the file refuses.
    Sqlite::setCommitVetoForTesting([] { return true; });
    DataObjectReaderVO second = record;
    second.transactionId = s("T2");
    // The refused commit takes the insert back, so the table still has only T1 afterwards.
    EXPECT_EQ(DatabaseReaderConnect::insertDataToProductInformationTable({second}), 0);
    Sqlite::setCommitVetoForTesting({});
    EXPECT_EQ(rows().size(), 1);

    const QByteArray noise(8192, '\x5a');
    // The order matters. An open connection could still serve or write back old pages, and a
    // journal left beside the file could be played into the new bytes, so both go before the file
    // is overwritten.
    Sqlite::Connection::closePooled();
    Sqlite::removeJournalFiles(path);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(noise), noise.size());
    }
    // A new start: the folder handed in again.
    DatabaseReaderConnect::setDataFolderSource([] { return DataFolders::shared().readerDataPath(); });
    // No separate repair call is made: the insert itself finds the damage, moves the file aside
    // and stores into the new one, hence 1 and not 0.
    EXPECT_EQ(DatabaseReaderConnect::insertDataToProductInformationTable({second}), 1);
    QFile kept(path + s(".damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), noise);
    EXPECT_EQ(rows("Transaction_ID = 'T2'").size(), 1);
    // T1 was in the damaged file and is not carried over; only the row written after the
    // replacement is there.
    EXPECT_EQ(rows().size(), 1);
}

// A file emptied or overwritten while the application runs, its connections
// kept open: the next write sets it aside, places the ready-made file, writes
// the change there and tells the user once.
TEST_F(ReaderTables, AFileGoneBadWhileInUseIsReplacedAtTheWriteAndTheChangeKept)
{
    // The bytes follow from their index (13, 151, 38 and so on), so each run damages the file in
    // the same way, and they do not start with SQLite's file header.
    QByteArray noise(64 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } damages[] = {{"emptied", {}}, {"overwritten", noise}};
    // Each entry pairs a write with the table and condition that find its row afterwards. The
    // write must be complete in itself, since nothing from the damaged file is there to build on.
    const struct
    {
        const char *name;
        std::function<void(AnnotationHandler &)> write;
        const char *table;
        const char *where;
    } writes[] = {
        {"note saved",
         [](AnnotationHandler &handler) {
             handler.insertAnnotationDataToDB(
                 command(R"({"transactionId":"new","content_id":"P","type_id":3,"userName":"pupil"})"));
         },
         "ProductInformation", "Transaction_ID = 'new' AND Login_ID = 'pupil' AND isDirty = 'false'"},
        {"note updated",
         [](AnnotationHandler &handler) {
             // The row "old" is lost with the damaged file, so in the new one this update finds no
             // row and has to store the whole object. The "n":2 tells it from the "n":1 stored
             // before the damage.
             handler.updateAnnotationDataToDB(
                 command(R"({"transactionId":"old","content_id":"P","type_id":3,"userName":"pupil","n":2})"));
         },
         "ProductInformation", "Transaction_ID = 'old' AND Product_Data LIKE '%\"n\":2%'"},
        {"learning record queued",
         [](AnnotationHandler &) {
             DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("st"), s("{\"v\":1}"), s("")});
         },
         "ProductTinCanInformation", "Transaction_ID = 'st'"},
    };
    RecordingUi ui;
    SerialQueue &queue = Queues::shared().readerDatabaseQueue();
    for (const auto &damage : damages) {
        for (const auto &write : writes) {
            SCOPED_TRACE(std::string(damage.name) + ", " + write.name);
            // Both are cleared for each of the six combinations. An alert or a ".damaged" file
            // left from the round before would otherwise answer for this one.
            ui.alertRequests.clear();
            QFile::remove(path + s(".damaged"));
            // In use: a note stored and read back, so the kept connections are open on the file.
            queue.async([this] {
                handler.insertAnnotationDataToDB(
                    command(R"({"transactionId":"old","content_id":"P","type_id":3,"userName":"pupil","n":1})"));
                EXPECT_FALSE(
                    DatabaseReaderConnect::getDataFromProductInformationTable(s("pupil"), s("P"), s("3")).isEmpty());
            });
            // The drain has to come before the test touches the file, or the damage could fall in
            // the middle of the queued write.
            queue.drain();
            {
                // The file is emptied and rewritten in place, not deleted and created anew, so
                // connections already open on it refer to the damaged bytes. For "emptied" the
                // write adds nothing and returns 0, which equals the size.
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                ASSERT_TRUE(file.resize(0));
                ASSERT_EQ(file.write(damage.bytes), damage.bytes.size());
            }
            // Meanwhile the kept connections were let go (the pool keeps a few for
            // every file): the next write opens the damaged file afresh.
            Sqlite::Connection::closePooled(path);

            // The lambda holds the loop's variable by reference, which is sound only because the
            // queue is drained within the same round.
            queue.async([&] { write.write(handler); });
            queue.drain();
            // The write ran on the database queue; what it left for the main queue, the alert
            // among it, runs only here and must do so before the alerts are checked.
            TestSupport::processMainQueue();
            EXPECT_TRUE(QFileInfo::exists(path + s(".damaged")));
            // A query that yields no row, for instance because the table is missing, gives -1 and
            // so cannot be taken for a count of 0.
            const auto count = [&](const char *table, const char *where) {
                Sqlite::Connection connection;
                EXPECT_TRUE(connection.open(path, Sqlite::OpenMode::ReadOnly));
                Sqlite::Statement select = connection.prepare(
                    QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(QLatin1String(table), QLatin1String(where)));
                return select.next() ? select.intValue(0) : -1;
            };
            EXPECT_EQ(count(write.table, write.where), 1);
            EXPECT_EQ(ui.alertMessages(), QStringList{CustomLocalizedString("ID_READER_DATA_RESET_MESSAGE")});

            // The new file takes the next writes; nothing more is told.
            queue.async([this] {
                handler.insertAnnotationDataToDB(
                    command(R"({"transactionId":"later","content_id":"P","type_id":3,"userName":"pupil"})"));
            });
            queue.drain();
            TestSupport::processMainQueue();
            EXPECT_EQ(count("ProductInformation", "Transaction_ID = 'later'"), 1);
            // The list was cleared at the start of the round, so this is still the one alert of
            // the replacement.
            EXPECT_EQ(ui.alertRequests.size(), 1);
        }
    }
}

TEST_F(ReaderTables, SaveStoresOneUnsentRowOfTheSignedInUser)
{
    // The user name and isDirty are given differently from what is stored: "PuPiL" becomes "pupil"
    // in Login_ID, and the page's "true" is ignored, as a fresh save is by definition unsent.
    const char *json = R"({"transactionId":"T1","content_id":"P","type_id":"3","object_id":"O",)"
                       R"("creationDate":"c","modifyDate":"m","action":"A","userName":"PuPiL","isDirty":"true",)"
                       R"("extra":[1,2]})";
    handler.insertAnnotationDataToDB(command(json));
    // The data column keeps the whole command, unknown fields such as "extra" and the page's own
    // isDirty included. QJsonObject orders its keys, so the expected text is made the same way and
    // not copied from the literal above.
    const QString stored = QString::fromUtf8(QJsonDocument(command(json)).toJson(QJsonDocument::Compact));
    EXPECT_EQ(rows(), QStringList{QString(s("T1|pupil|P|O|3|") + stored + s("|c|m|A|false"))});

    // The kind as the page sends it: "3", 3 and 3.7 are all kind 3.
    handler.insertAnnotationDataToDB(command(R"({"transactionId":"T2","type_id":3,"userName":"pupil"})"));
    handler.insertAnnotationDataToDB(command(R"({"transactionId":"T3","type_id":3.7,"userName":"pupil"})"));
    EXPECT_EQ(rows("Product_Data_Type = '3'").size(), 3);

    // No id: nothing stored.
    handler.insertAnnotationDataToDB(command(R"({"type_id":3,"userName":"pupil"})"));
    // Still T1, T2 and T3. Without an id the row could never be updated or acknowledged, so it is
    // dropped.
    EXPECT_EQ(rows().size(), 3);
}

TEST_F(ReaderTables, ReadFindsTheKindAsIntegerOrOneDecimalOnly)
{
    // Kinds are compared as texts. "30" and "3.5" both begin with 3 and would slip in if the match
    // were by prefix.
    putRow("a", "pupil", "P", "3", "three", "true");
    putRow("b", "pupil", "P", "3.0", "three point nought", "false");
    putRow("c", "pupil", "P", "30", "thirty", "false");
    putRow("d", "pupil", "P", "3.5", "three and a half", "false");
    putRow("e", "pupil", "Q", "3", "other product", "false");
    putRow("f", "other", "P", "3", "other user", "false");
    EXPECT_EQ(handler.getAnnotationDataFromDB(command(R"({"userName":"PUPIL","content_id":"P","type_id":3})")),
              (QStringList{s("three"), s("three point nought")}));
    // A kind with a decimal matches its integer part and itself: "3.5" finds "3" and "3.5" but not
    // "3.0", just as 3 above finds "3" and "3.0".
    EXPECT_EQ(DatabaseReaderConnect::getDataFromProductInformationTable(s("pupil"), s("P"), s("3.5")),
              (QStringList{s("three"), s("three and a half")}));
    EXPECT_TRUE(
        handler.getAnnotationDataFromDB(command(R"({"userName":"pupil","content_id":"P","type_id":7})")).isEmpty());
}

TEST_F(ReaderTables, UpdateKeepsTheOwnerColumnsAndMarksTheRowUnsent)
{
    handler.insertAnnotationDataToDB(command(R"({"transactionId":"T1","content_id":"P","type_id":2,)"
                                             R"("object_id":"O","creationDate":"c","userName":"pupil"})"));
    // The save left isDirty at "false" already. Setting it to "true" first makes the "false"
    // checked below the work of the update.
    exec(s("UPDATE ProductInformation SET isDirty = 'true'"));
    // The command also tries to change the kind from 2 to 5, the object from "O" to "Y" and the
    // creation date from "c" to "z". Those columns must keep their first values; only the data,
    // the modification date, the action and isDirty follow the update.
    handler.updateAnnotationDataToDB(command(R"({"transactionId":"T1","content_id":"P","type_id":5,"object_id":"Y",)"
                                             R"("creationDate":"z","modifyDate":"m2","action":"edit",)"
                                             R"("userName":"Pupil"})"));
    const QStringList after = rows();
    ASSERT_EQ(after.size(), 1);
    // Splitting works because no value in this test contains "|"; one in the JSON would shift the
    // columns after it.
    const QStringList columns = after.first().split(QLatin1Char('|'));
    EXPECT_EQ(columns.mid(0, 5), (QStringList{s("T1"), s("pupil"), s("P"), s("O"), s("2")}));
    EXPECT_TRUE(columns.at(5).contains(s("\"action\":\"edit\"")));
    EXPECT_EQ(columns.mid(6), (QStringList{s("c"), s("m2"), s("edit"), s("false")}));
    // An object of another product never takes the id's row, by update or by save.
    handler.updateAnnotationDataToDB(command(R"({"transactionId":"T1","content_id":"X","type_id":2,)"
                                             R"("modifyDate":"m3","action":"edit","userName":"pupil"})"));
    handler.insertAnnotationDataToDB(command(R"({"transactionId":"T1","content_id":"X","type_id":2,)"
                                             R"("modifyDate":"m3","action":"edit","userName":"pupil"})"));
    // The whole row is compared, so even a changed date or action from product "X" would show.
    EXPECT_EQ(rows(), after);
}

TEST_F(ReaderTables, UpdateOfAnUnknownIdStoresTheWholeObject)
{
    // No row has this id yet, so the update acts as a save: the creation date and the object,
    // which it leaves alone in a known row, are stored here.
    handler.updateAnnotationDataToDB(
        command(R"({"transactionId":"N1","content_id":"P","type_id":4,"object_id":"O",)"
                R"("creationDate":"c","modifyDate":"m","action":"add","userName":"Pupil"})"));
    EXPECT_EQ(rows().size(), 1);
    // The compared part ends after the kind, as the JSON text follows.
    EXPECT_TRUE(rows().first().startsWith(s("N1|pupil|P|O|4|")));
    EXPECT_EQ(handler.getAnnotationDataFromDB(command(R"({"userName":"pupil","content_id":"P","type_id":4})")).size(),
              1);
}

TEST_F(ReaderTables, AnotherUsersCommandsStoreAndReadNothing)
{
    // This row is unsent and has a known id, so it could turn up in each of the operations below
    // if one of them left out the user.
    putRow("theirs", "other", "P", "1", "their note", "false");
    handler.insertAnnotationDataToDB(
        command(R"({"transactionId":"T1","content_id":"P","type_id":1,"userName":"other"})"));
    handler.updateAnnotationDataToDB(
        command(R"({"transactionId":"T2","content_id":"P","type_id":1,"userName":"other"})"));
    // The signed-in user cannot take over another user's id either.
    handler.updateAnnotationDataToDB(
        command(R"({"transactionId":"theirs","content_id":"P","type_id":1,"userName":"pupil","modifyDate":"x"})"));
    handler.insertAnnotationDataToDB(
        command(R"({"transactionId":"theirs","content_id":"P","type_id":1,"userName":"pupil"})"));
    EXPECT_EQ(rows(), QStringList{s("theirs|other|P|NULL|1|their note|NULL|NULL|NULL|false")});
    // The row exists and the command names its owner, yet nothing is read: the name in a command
    // counts only when it is the signed-in user's.
    EXPECT_TRUE(
        handler.getAnnotationDataFromDB(command(R"({"userName":"other","content_id":"P","type_id":1})")).isEmpty());
    // The other user's unsent row must not be pushed under this user's name.
    EXPECT_TRUE(DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable().isEmpty());

    // Nobody signed in: nothing at all.
    SessionState::shared().setStrUserName(QString());
    handler.insertAnnotationDataToDB(
        command(R"({"transactionId":"T3","content_id":"P","type_id":1,"userName":"pupil"})"));
    // The command's own user name is not enough without a session; the one row is still the other
    // user's.
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(ReaderTables, IdsWithQuotesOrColumnNamesTouchOnlyTheirOwnRow)
{
    // Each id goes wrong in its own way if it is pasted into SQL. A quote ends the text early, a
    // column name in double quotes is read by SQLite as the column and so equals itself in every
    // row, and the last one makes the condition true throughout. The second id is x"y once C++ and
    // JSON have both removed their escapes.
    const char *ids[] = {"a'b", "x\\\"y", "Transaction_ID", "Login_ID", "s1' OR '1'='1"};
    for (const char *id : ids) {
        const QString json = QStringLiteral(R"({"transactionId":"%1","content_id":"P","type_id":1,"userName":"pupil"})")
                                 .arg(QLatin1String(id));
        handler.insertAnnotationDataToDB(QJsonDocument::fromJson(json.toUtf8()).object());
    }
    ASSERT_EQ(rows().size(), 5);
    handler.updateAnnotationDataToDB(command(
        R"({"transactionId":"Transaction_ID","content_id":"P","type_id":1,"userName":"pupil","action":"edit"})"));
    // Were the id taken for the column, all five rows would match and carry the new action.
    EXPECT_EQ(rows("Action = 'edit'").size(), 1);
    EXPECT_EQ(rows("Action = 'edit' AND Transaction_ID = 'Transaction_ID'").size(), 1);
    EXPECT_EQ(rows().size(), 5);
}

TEST_F(ReaderTables, OneRowPerIdAndAServerCopyNeverReplacesAnUnsentChange)
{
    // isDirty reads the other way round from its name: "false" marks a local change not yet sent,
    // "true" a row the server has.
    auto record = [](const char *id, const char *data, const char *dirty) {
        DataObjectReaderVO r;
        r.transactionId = s(id);
        r.userName = s("Pupil");
        r.content_id = s("P");
        r.type_id = s("1");
        r.strJSON = s(data);
        r.isDirty = s(dirty);
        return r;
    };
    // The id "a" comes twice in one call. The later object wins and replaces the earlier, so one
    // row with "local a2" is left.
    DatabaseReaderConnect::insertDataToProductInformationTable(
        {record("a", "local a", "false"), record("b", "server b", "true"), record("a", "local a2", "false")});
    EXPECT_EQ(rows("Transaction_ID = 'a'").size(), 1);
    EXPECT_TRUE(rows("Transaction_ID = 'a'").first().contains(s("local a2")));

    // The server's copy: kept out while the local change is unsent; replaces a confirmed row.
    DatabaseReaderConnect::insertDataToProductInformationTable(
        {record("a", "server a", "true"), record("b", "server b2", "true")});
    // The same call treats its objects one by one: "a" is refused because its row is unsent, while
    // "b" goes in because its row is confirmed.
    EXPECT_TRUE(rows("Transaction_ID = 'a'").first().contains(s("local a2|")));
    EXPECT_EQ(rows("Transaction_ID = 'b'").size(), 1);
    EXPECT_TRUE(rows("Transaction_ID = 'b'").first().contains(s("server b2")));
    // A local change replaces the confirmed row.
    DatabaseReaderConnect::insertDataToProductInformationTable({record("b", "local b", "false")});
    // isDirty is the last column, so the row's end shows that "b" counts as unsent again.
    EXPECT_TRUE(rows("Transaction_ID = 'b'").first().endsWith(s("false")));
    EXPECT_EQ(rows().size(), 2);
    // An empty list is allowed and changes nothing.
    DatabaseReaderConnect::insertDataToProductInformationTable({});
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(ReaderTables, UnsentObjectsAreTheUsersGroupedByProduct)
{
    putRow("1", "pupil", "P1", "1", "first", "false");
    putRow("2", "pupil", "P2", "1", "second", "false");
    putRow("3", "pupil", "P1", "1", "third", "false");
    putRow("4", "pupil", "P1", "1", "sent", "true");
    putRow("5", "other", "P1", "1", "other user", "false");
    // An object without a product, whether empty or NULL, has no key to be grouped under and is
    // left out.
    putRow("6", "pupil", "", "1", "no product", "false");
    putRow("7", "pupil", nullptr, "1", "null product", "false");
    const QMap<QString, QStringList> unsent = DatabaseReaderConnect::getUnsyncedDataFromProductInformationTable();
    // Within a product the texts keep the order in which they were stored: "first", then "third",
    // although a row of P2 lies between them.
    EXPECT_EQ(unsent, (QMap<QString, QStringList>{{s("P1"), {s("first"), s("third")}}, {s("P2"), {s("second")}}}));
}

TEST_F(ReaderTables, AcknowledgementConfirmsOnlyTheTextThatWasPushed)
{
    putRow("a", "pupil", "P", "1", "pushed", "false");
    putRow("b", "pupil", "P", "1", "edited meanwhile", "false");
    putRow("c", "other", "P", "1", "pushed", "false");
    // An acknowledgement carries the id and the text that was sent, but no user. Row "c" matches
    // in both and still stays unsent, because it belongs to another user.
    auto ack = [](const char *id, const char *text) {
        DataObjectReaderVO r;
        r.transactionId = s(id);
        r.strJSON = s(text);
        return r;
    };
    DatabaseReaderConnect::updateDataToProductInformationTable(
        {ack("a", "pushed"), ack("b", "pushed"), ack("c", "pushed"), ack("none", "pushed")});
    // Row "b" has changed since the push, so its text differs and it stays unsent; confirming it
    // would keep the newer text from ever being sent. The unknown id "none" adds no row.
    EXPECT_EQ(rows("isDirty = 'true'"), QStringList{s("a|pupil|P|NULL|1|pushed|NULL|NULL|NULL|true")});
}

TEST_F(ReaderTables, DeleteKeepsUnsentRows)
{
    putRow("a", "pupil", "P", "1", "sent", "true");
    putRow("b", "pupil", "P", "1", "unsent", "false");
    putRow("c", "pupil", "Q", "1", "other product", "true");
    DataObjectReaderVO record;
    // The name's case is folded here as well: "PUPIL" has to find the rows of "pupil".
    record.userName = s("PUPIL");
    record.content_id = s("P");
    DatabaseReaderConnect::deleteDataFromProductInformationTable(record);
    // Only "a" goes. "b" is the sole copy of an unsent change, and "c" belongs to another product.
    EXPECT_EQ(rows().size(), 2);
    EXPECT_TRUE(rows("Transaction_ID = 'a'").isEmpty());
}

TEST_F(ReaderTables, AWriteWaitsForALockHeldByThePage)
{
    std::mutex mutex;
    std::condition_variable changed;
    // The two flags order the threads: locked lets the test start its write only once the page has
    // the lock, and waited tells the page that the write has run into it. Both are changed under
    // the mutex.
    bool locked = false, waited = false;
    Sqlite::setBusyObserverForTesting([&] {
        std::lock_guard lock(mutex);
        waited = true;
        changed.notify_all();
    });
    std::thread page([&] {
        Sqlite::Connection connection;
        connection.open(path, Sqlite::OpenMode::ReadWrite);
        // An exclusive transaction keeps every other connection from writing until the COMMIT.
        EXPECT_TRUE(connection.execute(s("BEGIN EXCLUSIVE")));
        const auto start = std::chrono::steady_clock::now();
        {
            std::unique_lock lock(mutex);
            locked = true;
            changed.notify_all();
            // The wait ends after 10 s at the latest, so a write that never meets the lock fails
            // the test instead of hanging it.
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return waited; });
        }
        // The page holds its lock for 3 s in all.
        std::this_thread::sleep_until(start + std::chrono::seconds(3));
        EXPECT_TRUE(connection.execute(s("COMMIT")));
    });
    {
        std::unique_lock lock(mutex);
        // Without this wait the write could finish before the lock is taken, and the test would
        // prove nothing.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return locked; });
    }
    handler.insertAnnotationDataToDB(
        command(R"({"transactionId":"late","content_id":"P","type_id":1,"userName":"pupil"})"));
    // The thread uses this function's local variables, so it has to end before they are read or go
    // out of scope.
    page.join();
    // The row alone would not show that there was a lock to wait for; this flag does.
    EXPECT_TRUE(waited);
    EXPECT_EQ(rows("Transaction_ID = 'late'").size(), 1);
}

TEST_F(ReaderTables, LearningRecordStatementsAreQueuedReadAndDeletedById)
{
    EXPECT_EQ(DatabaseReaderConnect::getDataFromProductTinCanInformationTable(), QStringList());
    // The values are the id, the statement and the type, in that order.
    DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("s1' OR '1'='1"), s("{\"a\":1}"), s("")});
    DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("s2"), s("{\"b\":2}"), s("")});
    DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("s3"), s("{\"c\":3}"), s("kind")});
    // Unlike reader objects, learning records may share an id: this one is added beside the other
    // "s3" and does not replace it.
    DatabaseReaderConnect::insertDataToProductTinCanInformationTable({s("s3"), s("{\"c\":4}"), s("")});
    // A row with NULL for its statement is still read, as an empty text; it is the last entry in
    // the lists below.
    exec(
        s("INSERT INTO ProductTinCanInformation (TinCanType, Transaction_ID, TinCanObject) VALUES (NULL, 's4', NULL)"));
    EXPECT_EQ(DatabaseReaderConnect::getDataFromProductTinCanInformationTable(),
              (QStringList{s("{\"a\":1}"), s("{\"b\":2}"), s("{\"c\":3}"), s("{\"c\":4}"), s("")}));

    DataObjectReaderVO hostile;
    hostile.transactionId = s("s1' OR '1'='1");
    // Pasted into the SQL, this id would match every row and empty the queue; only its own record
    // may go.
    DatabaseReaderConnect::deleteDataToProductTinCanInformationTable(hostile);
    EXPECT_EQ(DatabaseReaderConnect::getDataFromProductTinCanInformationTable(),
              (QStringList{s("{\"b\":2}"), s("{\"c\":3}"), s("{\"c\":4}"), s("")}));

    DataObjectReaderVO s3;
    s3.transactionId = s("s3");
    // The records come back flat, two entries for each: the type, then the id. The two rows of
    // "s3" make four entries.
    EXPECT_EQ(DatabaseReaderConnect::getRecordFromProductTinCanInformationTable(s3),
              (QStringList{s("kind"), s("s3"), s(""), s("s3")}));
    // One call removes both rows that share the id.
    DatabaseReaderConnect::deleteDataToProductTinCanInformationTable(s3);
    EXPECT_TRUE(DatabaseReaderConnect::getRecordFromProductTinCanInformationTable(s3).isEmpty());

    // Several ids at once: each one's rows only, past an id that has none.
    DatabaseReaderConnect::deleteDataToProductTinCanInformationTable(
        QStringList{s("missing"), s("s2"), s("s1' OR '1'='1")});
    // What is left is the record "s4", whose NULL statement reads as an empty text.
    EXPECT_EQ(DatabaseReaderConnect::getDataFromProductTinCanInformationTable(), QStringList{s("")});
}
