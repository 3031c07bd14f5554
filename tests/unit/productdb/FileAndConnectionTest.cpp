/*
 * Checks how the product database file is created, opened, replaced and written to. The tests go
 * through DatabaseConnect for the normal path and use raw connections to inspect or disturb the
 * file at dbPath. They cover the first copy, a missing folder, schema changes, rollback, lock
 * waits, checkpoints and damaged files. Test hooks in Sqlite make a commit fail or report that a
 * writer is waiting. The last test checks DecimalSet alone, without a database.
 */
#include "ProductDbFixture.h"

#include "core/state/DataFolders.h"
#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <functional>
#include <thread>

TEST_F(ProductDbTest, CopiesTheBundleFileOnceWithItsSchemaVersion)
{
    // The file must take writes after the copy; one that had kept read-only permissions would fail
    // at the first store.
    EXPECT_TRUE(QFileInfo(dbPath).isWritable());
    // SQLite keeps user_version inside the database file, so it can be read from the file alone.
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA user_version")), 2000);
    for (const char *table : {"Products", "ProductFilters", "PurchasedProducts", "Product_Collection", "Reader_Types",
                              "ReaderTheme", "User_Notifications"}) {
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"),
                         {QString::fromLatin1(table)}),
                  1)
            << table;
    }
    ASSERT_TRUE(store(QStringLiteral("101")));
    // The second call finds the file and copies nothing over it.
    EXPECT_EQ(DatabaseConnect::connectToDatabase(), dbPath);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Products")), 1);
}

// Only connectToDatabase may bring the file into being. If a plain open could create one, a
// missing file would turn into an empty database without tables.
TEST_F(ProductDbTest, DeletedFileIsCopiedAgainAndConnectionsNeverCreateOne)
{
    const QString missing = QDir(QFileInfo(dbPath).path()).filePath(QStringLiteral("nothing.sqlite"));
    Sqlite::Connection c;
    EXPECT_FALSE(c.open(missing, Sqlite::OpenMode::ReadOnly));
    // Read-write is the mode to watch, since SQLite can be told to create a missing file in it.
    EXPECT_FALSE(c.open(missing, Sqlite::OpenMode::ReadWrite));
    EXPECT_FALSE(QFileInfo::exists(missing));

    ASSERT_TRUE(QFile::remove(dbPath));
    EXPECT_EQ(DatabaseConnect::connectToDatabase(), dbPath);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Products")), 0);
}

// Without a folder there is no path to open. Each call must then report false or an empty result
// instead of using a file somewhere else.
TEST_F(ProductDbTest, NoDataFolderGivesNoPathAndEmptyResults)
{
    DataFolders::shared().setDataDownloadPath(QString());
    EXPECT_TRUE(DatabaseConnect::connectToDatabase().isEmpty());
    EXPECT_FALSE(store(QStringLiteral("101")));
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTable().isEmpty());
    EXPECT_TRUE(DatabaseConnect::countPurchasedDownloadedAndPendingProductsIDsFromPurchasedProduct().isEmpty());
    EXPECT_FALSE(DatabaseConnect::alterSQLTable(QStringLiteral("Products"), QStringLiteral("Extra"),
                                                QStringLiteral("TEXT"), QStringLiteral("''")));
}

TEST_F(ProductDbTest, AlterAddsAColumnOnceAndRefusesNamesThatAreNotIdentifiers)
{
    DatabaseConnect::updateDatabaseSchema(); // ProductOrder exists: nothing changes
    // The last argument is the default written as an SQL literal, so two single quotes mean empty
    // text.
    EXPECT_TRUE(DatabaseConnect::alterSQLTable(QStringLiteral("Products"), QStringLiteral("Extra"),
                                               QStringLiteral("TEXT"), QStringLiteral("''")));
    // Adding the same column again reports failure and not a silent success, so a caller cannot
    // read false as proof of a damaged table.
    EXPECT_FALSE(DatabaseConnect::alterSQLTable(QStringLiteral("Products"), QStringLiteral("Extra"),
                                                QStringLiteral("TEXT"), QStringLiteral("''")));
    EXPECT_FALSE(DatabaseConnect::alterSQLTable(QStringLiteral("NoTable"), QStringLiteral("Extra"),
                                                QStringLiteral("TEXT"), QStringLiteral("0")));
    // Table names and defaults become part of the statement text, where parameters are not
    // possible, so both are checked before use. The final count shows that ReaderTheme is still
    // there.
    EXPECT_FALSE(DatabaseConnect::alterSQLTable(QStringLiteral("Products; DROP TABLE ReaderTheme"), QStringLiteral("X"),
                                                QStringLiteral("TEXT"), QStringLiteral("0")));
    EXPECT_FALSE(DatabaseConnect::alterSQLTable(QStringLiteral("Products"), QStringLiteral("Y"), QStringLiteral("TEXT"),
                                                QStringLiteral("0; DROP TABLE ReaderTheme")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='ReaderTheme'")), 1);
}

TEST_F(ProductDbTest, CommitFailureRollsBackAndReportsFailure)
{
    // Stored before the veto is set, so there is an old title and an old facet to fall back to.
    ASSERT_TRUE(store(QStringLiteral("101"), {{QStringLiteral("title"), QStringLiteral("Before")}},
                      {{QStringLiteral("grade"), QStringList{QStringLiteral("Grade 1")}}}));
    // From here on each statement may succeed and only the commit fails. That covers both an
    // insert (102) and an update (101), and both have to report it.
    Sqlite::setCommitVetoForTesting([] { return true; });
    EXPECT_FALSE(store(QStringLiteral("102")));
    EXPECT_FALSE(DatabaseConnect::updateDataToProductTable(
        product(QStringLiteral("101"), {{QStringLiteral("title"), QStringLiteral("After")}}), QStringLiteral("101"),
        {{QStringLiteral("grade"), QStringList{QStringLiteral("Grade 9")}}}));
    // Cleared before the checks, so the database behaves normally again.
    Sqlite::setCommitVetoForTesting({});

    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Products WHERE ProductId='102'")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ProductFilters WHERE ProductId='102'")), 0);
    EXPECT_EQ(textValue(QStringLiteral("SELECT Title FROM Products WHERE ProductId='101'")), QStringLiteral("Before"));
    // The facet must go back together with the title. "Before" next to "Grade 9" would mean that
    // the two tables were committed apart.
    EXPECT_EQ(textValue(QStringLiteral("SELECT grade FROM ProductFilters WHERE ProductId='101'")),
              QStringLiteral("Grade 1"));
}

// RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction open.
// The product row disappears only because the store rolls back the whole transaction.
TEST_F(ProductDbTest, FailedFacetRowRollsBackTheProductRow)
{
    {
        // The inner block closes this connection before the store begins; the trigger stays in the
        // file.
        Sqlite::Connection c = raw();
        ASSERT_TRUE(c.execute(QStringLiteral("CREATE TRIGGER failing BEFORE INSERT ON ProductFilters "
                                             "WHEN NEW.grade = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    }
    EXPECT_FALSE(store(QStringLiteral("101"), {},
                       {{QStringLiteral("subjects"), QStringList{QStringLiteral("Math")}},
                        {QStringLiteral("grade"), QStringList{QStringLiteral("boom")}}}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Products")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ProductFilters")), 0);
}

// One connection holds the write lock while a second thread stores a product. The store has to
// wait and then succeed, not give up at the first busy answer.
TEST_F(ProductDbTest, WriteWaitsForABrieflyHeldLockInsteadOfBeingDropped)
{
    Sqlite::Connection holder = raw();
    ASSERT_TRUE(holder.execute(QStringLiteral("BEGIN EXCLUSIVE")));
    // Written on the writer's thread and read on this one, hence atomic.
    std::atomic<bool> waited{false};
    Sqlite::setBusyObserverForTesting([&] { waited = true; });
    std::atomic<bool> result{false}, finished{false};
    std::thread writer([&] {
        result = store(QStringLiteral("101"), {}, {{QStringLiteral("grade"), QStringList{QStringLiteral("Grade 2")}}});
        finished = true;
    });
    // Release the lock only once the writer has met it.
    const bool met = TestSupport::runMainUntil([&] { return waited.load(); }, 10000);
    // From the start of the thread to the join there are only EXPECTs. An ASSERT would return
    // early and destroy a thread that is still joinable, which ends the whole program.
    EXPECT_FALSE(finished.load());
    EXPECT_TRUE(holder.execute(QStringLiteral("COMMIT")));
    // Joined before the results are checked, and before the locals that the thread refers to go
    // out of scope.
    writer.join();
    EXPECT_TRUE(met);
    EXPECT_TRUE(result.load());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Products WHERE ProductId='101'")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM ProductFilters WHERE ProductId='101'")), 1);
}

// SQLite in WAL mode puts new commits in a side file first. A copy of the main file alone is
// complete only after a checkpoint has moved them over.
TEST_F(ProductDbTest, CheckpointLeavesEveryCommittedRowInTheFileAlone)
{
    for (const char *id : {"101", "102", "103"})
        ASSERT_TRUE(store(QString::fromLatin1(id), {}, {{QStringLiteral("grade"), QStringList{QStringLiteral("G")}}}));
    // Recent commits live in the WAL beside the file while connections are kept open.
    EXPECT_GT(QFileInfo(dbPath + QStringLiteral("-wal")).size(), 0);

    ASSERT_TRUE(DatabaseConnect::checkpoint());
    const QString copy = QDir(QFileInfo(dbPath).path()).filePath(QStringLiteral("Dodizi_copy.sqlite"));
    // Only the main file is copied. SQLite looks for a WAL named after the copy and finds none, so
    // the counts below come from the main file.
    ASSERT_TRUE(QFile::copy(dbPath, copy));
    Sqlite::Connection c;
    ASSERT_TRUE(c.open(copy, Sqlite::OpenMode::ReadOnly));
    Sqlite::Statement s =
        c.prepare(QStringLiteral("SELECT (SELECT count(*) FROM Products), (SELECT count(*) FROM ProductFilters)"));
    ASSERT_TRUE(s.next());
    // Three products with one grade each make three rows in both tables.
    EXPECT_EQ(s.intValue(0), 3);
    EXPECT_EQ(s.intValue(1), 3);
    // The operations go on as before.
    EXPECT_TRUE(store(QStringLiteral("104")));
    EXPECT_EQ(DatabaseConnect::getProductsDataFromProductTable().size(), 4);
}

TEST_F(ProductDbTest, AReplacedFileIsNeverReadThroughAnEarlierConnection)
{
    ASSERT_TRUE(store(QStringLiteral("101")));
    EXPECT_EQ(DatabaseConnect::getProductsDataFromProductTable().size(), 1);
    // Deleted behind the application's back, WAL and all: the next call copies
    // a fresh file and neither the old connections nor the old WAL touch it.
    ASSERT_TRUE(QFile::remove(dbPath));
    EXPECT_EQ(DatabaseConnect::connectToDatabase(), dbPath);
    EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTable().isEmpty());
    ASSERT_TRUE(store(QStringLiteral("102")));
    // One row, not two: product 101 belonged to the deleted file and must not return through its
    // old WAL.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM Products")), 1);
    EXPECT_EQ(textValue(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
}

// Each case puts a file at dbPath, simulates a new start and checks what the first use does with
// it. A damaged file has to be moved aside byte for byte and replaced by a fresh one, while a good
// file stays with its rows.
TEST_F(ProductDbTest, ADamagedFileIsKeptAsideAndReplacedAtItsFirstUse)
{
    const QString damaged = dbPath + QStringLiteral(".damaged");
    // Pooled connections are closed and the side files removed before the bytes are written. A
    // leftover WAL could otherwise be applied to the new content, and the case would no longer
    // test those bytes.
    const auto writeFile = [&](const QByteArray &bytes) {
        Sqlite::Connection::closePooled();
        for (const char *suffix : {"-wal", "-shm"})
            QFile::remove(dbPath + QLatin1String(suffix));
        QFile file(dbPath);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    const struct
    {
        const char *name;
        std::function<bool()> make; // leaves the file to judge at dbPath
        bool isDamaged;
    } cases[] = {
        {"empty file", [&] { return writeFile({}); }, true},
        {"100 KB of random bytes",
         [&] {
             QByteArray bytes(100 * 1024, '\0');
             // A fixed seed gives the same bytes on each run. fillRange counts 32-bit words, so
             // 102400 bytes make 25600 of them.
             QRandomGenerator(29).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
             return writeFile(bytes);
         },
         true},
        {"only an unrelated table",
         [&] {
             // This file is valid SQLite and opens without an error, so it counts as damaged only
             // because the expected tables are gone.
             Sqlite::Connection c = raw();
             return c
                 .execute(QStringLiteral("DROP TABLE Products; DROP TABLE ProductFilters; "
                                         "DROP TABLE PurchasedProducts; DROP TABLE Product_Collection; "
                                         "DROP TABLE Reader_Types; DROP TABLE ReaderTheme; "
                                         "DROP TABLE User_Notifications; CREATE TABLE Unrelated (x TEXT)"))
                 .ok();
         },
         true},
        {"a whole database with a row", [&] { return store(QStringLiteral("101")); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case set aside, since the existence check below would
        // otherwise pass or fail on an old file.
        QFile::remove(damaged);
        ASSERT_TRUE(c.make());
        // Closing the pooled connections lets SQLite merge the WAL into the main file, so the
        // bytes read next include the stored row of the last case.
        Sqlite::Connection::closePooled();
        QFile original(dbPath);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const QByteArray before = original.readAll();
        original.close();

        // A new start: the file is judged at its first use.
        DatabaseConnect::setDataFolderSource([] { return DataFolders::shared().dataDownloadPath(); });
        EXPECT_EQ(DatabaseConnect::connectToDatabase(), dbPath);
        // Checked in both directions: a damaged file must leave a copy behind, and a whole one
        // must not.
        ASSERT_EQ(QFileInfo::exists(damaged), c.isDamaged);
        if (c.isDamaged) {
            QFile kept(damaged);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), before);
            EXPECT_TRUE(DatabaseConnect::getProductsDataFromProductTable().isEmpty());
            // Success with no ids shows that the tables the shelf query needs are back, which an
            // empty product list alone would not prove.
            EXPECT_TRUE(DatabaseConnect::updateBookShelf(QString(), {}, BookshelfQueryState()).ok());
        }
        // Catalogue writes work again, and the shelf query reads them.
        EXPECT_TRUE(store(QStringLiteral("102")));
        // A replaced file holds only 102; the whole database still has 101 as well.
        EXPECT_EQ(DatabaseConnect::getProductsDataFromProductTable().size(), c.isDamaged ? 1 : 2);
        EXPECT_EQ(textValue(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
        // Reset for the next case.
        ASSERT_TRUE(QFile::remove(dbPath));
        ASSERT_EQ(DatabaseConnect::connectToDatabase(), dbPath);
    }
}

// insert() reads a text as a number, while containsText() accepts only the form in which that
// number is normally written. Inserting "0101" therefore makes "101" a member but not "0101".
TEST(DecimalSet, MatchesExactlyTheCanonicalTextsOfItsMembers)
{
    Sqlite::DecimalSet set;
    EXPECT_TRUE(set.insert(u"0101"));
    EXPECT_TRUE(set.insert(u"9999999999999999999"));
    EXPECT_FALSE(set.insert(u"12a"));
    EXPECT_FALSE(set.insert(u""));
    EXPECT_FALSE(set.insert(u"-5"));
    // Twenty digits are refused although this value would still fit in an unsigned 64-bit integer.
    // The nineteen nines above are accepted, although they exceed the signed maximum.
    EXPECT_FALSE(set.insert(u"10000000000000000000"));
    // The set is sorted after the last insert and before the first lookup; keep the calls in this
    // order.
    set.sort();
    const struct
    {
        // The non-members are near misses: a longer number, a sign, a trailing space, and the "12"
        // that a partly read "12a" would have left behind.
        const char *text;
        bool member;
    } cases[] = {{"101", true},   {"0101", false}, {"9999999999999999999", true},
                 {"1010", false}, {"", false},     {"+101", false},
                 {"101 ", false}, {"12", false}};
    for (const auto &c : cases)
        EXPECT_EQ(set.containsText(c.text, int(qstrlen(c.text))), c.member) << c.text;
}
