#include "platform/Sqlite.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

QString rows(const QString &path)
{
    Sqlite::Connection connection;
    if (!connection.open(path, Sqlite::OpenMode::ReadOnly))
        return s("no file");
    Sqlite::Statement statement = connection.prepare(s("SELECT group_concat(x, ',') FROM t"));
    return statement.next() ? statement.text(0) : s("no row");
}

// A database in WAL mode whose last row stays in its WAL while writer is open.
void makeWalDatabase(const QString &path, Sqlite::Connection &writer, const char *first, const char *last)
{
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    ASSERT_TRUE(writer.open(path, Sqlite::OpenMode::ReadWrite));
    ASSERT_TRUE(writer.execute(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                                              "CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('%1');"
                                              "PRAGMA wal_checkpoint(TRUNCATE); INSERT INTO t VALUES ('%2');")
                                   .arg(QLatin1String(first), QLatin1String(last))));
    ASSERT_GT(QFileInfo(path + s("-wal")).size(), 0);
}

} // namespace

TEST(SqliteCopy, TheCopyHoldsTheWholeDatabase)
{
    // The layer under test, on the test's thread.
    const Sqlite::MainThreadAllowance onTestThread;
    QTemporaryDir dir;
    const QString source = dir.filePath(s("live.db"));
    const QString copy = dir.filePath(s("live_copy.db"));
    const QString staleWal = dir.filePath(s("stale-wal"));
    {
        Sqlite::Connection other;
        makeWalDatabase(dir.filePath(s("stale.db")), other, "x", "y");
        ASSERT_TRUE(QFile::copy(dir.filePath(s("stale.db-wal")), staleWal));
    }

    Sqlite::Connection writer;
    makeWalDatabase(source, writer, "a", "b");
    // Rows only in the WAL of a connection still open are read through it.
    const Status throughWal = Sqlite::copyDatabaseFile(source, copy);
    ASSERT_TRUE(throughWal) << throughWal.message().toStdString();
    EXPECT_EQ(rows(copy), s("a,b"));

    // Once checkpointed and closed, the file's bytes alone are the database.
    // A WAL left beside an earlier copy goes: replayed onto the new copy, its
    // frames of another database would damage it.
    writer.close();
    ASSERT_FALSE(QFileInfo::exists(source + s("-wal")));
    QFile::remove(copy + s("-wal")); // the empty one the read above left
    ASSERT_TRUE(QFile::copy(staleWal, copy + s("-wal")));
    const Status asBytes = Sqlite::copyDatabaseFile(source, copy);
    ASSERT_TRUE(asBytes) << asBytes.message().toStdString();
    EXPECT_FALSE(QFileInfo::exists(copy + s("-wal")));
    QFile sourceFile(source), copyFile(copy);
    ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly) && copyFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(copyFile.readAll(), sourceFile.readAll());
    EXPECT_EQ(rows(copy), s("a,b"));
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0600));

    // A missing source fails and leaves nothing half made.
    ASSERT_TRUE(QFile::remove(copy));
    const Status missing = Sqlite::copyDatabaseFile(dir.filePath(s("missing.db")), copy);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.message().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy));
}
