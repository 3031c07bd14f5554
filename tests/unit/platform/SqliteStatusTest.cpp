// A failed statement, transaction or copy says why: SQLite's code and message.
#include "platform/Sqlite.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>

TEST(SqliteStatus, AFailureCarriesSqlitesCodeAndMessage)
{
    // The layer under test, on the test's thread.
    const Sqlite::MainThreadAllowance onTestThread;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    // SQLite takes an empty file for a valid empty database, so both connections can open it
    // before any table exists.
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    Sqlite::Connection connection, holder, closed;
    ASSERT_TRUE(connection.open(path, Sqlite::OpenMode::ReadWrite, 0));
    ASSERT_TRUE(holder.open(path, Sqlite::OpenMode::ReadWrite));
    ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE t (x TEXT)")));

    // Begun only for the SQLITE_BUSY case, and on the second connection, since write locks are
    // contended between connections. The rollback at the end of each pass frees the lock before
    // the later cases and the insert below.
    Sqlite::Transaction held(holder);
    const struct
    {
        const char *name;
        std::function<Status()> run;
        // SQLite's own result code where the failure has one, otherwise Status::kFailed, as for a
        // commit with nothing begun.
        int code;
        const char *message;
    } cases[] = {
        {"a statement on a closed connection", [&] { return closed.execute(QStringLiteral("SELECT 1")); },
         SQLITE_CANTOPEN, "not open"},
        {"a statement SQLite cannot parse", [&] { return connection.execute(QStringLiteral("SELEKT 1")); },
         SQLITE_ERROR, "syntax error"},
        {"a transaction while another connection writes",
         [&] {
             Sqlite::Transaction transaction(connection);
             const Status begun = transaction.begin(2);
             EXPECT_FALSE(transaction.isActive());
             return begun;
         },
         SQLITE_BUSY, "locked"},
        {"a commit without a transaction", [&] { return Sqlite::Transaction(connection).commit(); }, Status::kFailed,
         "no open transaction"},
        {"a copy of a missing file",
         [&] { return Sqlite::backupFile(dir.filePath(QStringLiteral("missing.db")), path + QStringLiteral(".c")); },
         Status::kFailed, "cannot open"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code == SQLITE_BUSY) {
            ASSERT_TRUE(held.begin());
        }
        const Status status = c.run();
        EXPECT_FALSE(status.ok());
        EXPECT_EQ(status.code(), c.code);
        EXPECT_TRUE(status.message().contains(QLatin1String(c.message))) << status.message().toStdString();
        held.rollback();
    }

    // A commit that fails rolls back and says why; the rows are not stored.
    Sqlite::setCommitVetoForTesting([] { return true; });
    Sqlite::Transaction transaction(connection);
    ASSERT_TRUE(transaction.begin());
    ASSERT_TRUE(connection.execute(QStringLiteral("INSERT INTO t VALUES ('a')")));
    const Status committed = transaction.commit();
    // The veto is not tied to a connection, so it is lifted right after the commit under test; the
    // checks below and later tests must not meet it.
    Sqlite::setCommitVetoForTesting({});
    EXPECT_FALSE(committed.ok());
    EXPECT_FALSE(committed.message().isEmpty());
    EXPECT_FALSE(transaction.isActive());
    // Read through the connection that inserted the row: it would still see its own uncommitted
    // insert, so a count of 0 shows that the transaction was rolled back, not merely left open.
    Sqlite::Statement count = connection.prepare(QStringLiteral("SELECT count(*) FROM t"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.intValue(0), 0);
}
