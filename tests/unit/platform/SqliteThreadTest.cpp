// SQLite on the main thread blocks the window: after start-up it is reported.
#include "platform/SerialQueue.h"
#include "platform/Sqlite.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace {

// Opens, writes and reads a database; the uses reported meanwhile.
QStringList usesReported(const QString &path, bool onAQueue)
{
    // Static so that the observer can reach it without a capture. As it outlives the call, it is
    // cleared on entry and returned as a copy.
    static QStringList uses;
    uses.clear();
    const auto previous = Sqlite::setMainThreadUseObserverForTesting(
        [](const char *use, const QString &) { uses << QString::fromLatin1(use); });
    const auto work = [&path] {
        Sqlite::Connection connection;
        EXPECT_TRUE(connection.open(path, Sqlite::OpenMode::ReadWrite));
        EXPECT_TRUE(connection.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (v TEXT)")));
        EXPECT_TRUE(connection.prepare(QStringLiteral("SELECT v FROM t")).isValid());
    };
    if (onAQueue) {
        SerialQueue queue(QStringLiteral("test.sqlite.thread"));
        queue.async(work);
        // The work has to be over before the former observer is put back and the list is read.
        queue.drain();
    } else {
        work();
    }
    Sqlite::setMainThreadUseObserverForTesting(previous);
    return uses;
}

} // namespace

TEST(SqliteThread, AConnectionOnTheMainThreadAfterStartUpIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The start-up flag belongs to no object and each case overwrites it, so the value found here
    // is put back for later tests.
    const bool wasDone = Sqlite::isStartupDone();
    struct Case
    {
        const char *name;
        bool startupDone, allowed, onAQueue;
        QStringList reported;
    };
    // The case that expects reports exists only in builds with QT_NO_DEBUG; in the others the same
    // use ends the process, which the death test below covers.
    const Case cases[] = {
        {"during start-up", false, false, false, {}},
        {"after start-up, on a serial queue", true, false, true, {}},
        {"after start-up, with an allowance", true, true, false, {}},
#ifdef QT_NO_DEBUG
        {"after start-up, on the main thread",
         true,
         false,
         false,
         {QStringLiteral("open"), QStringLiteral("execute"), QStringLiteral("prepare")}},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sqlite::setStartupDone(c.startupDone);
        // Built anew in each pass and left empty unless the case asks for it, so an allowance ends
        // with its pass and cannot cover the next case.
        std::optional<Sqlite::MainThreadAllowance> allowance;
        if (c.allowed)
            allowance.emplace();
        EXPECT_EQ(usesReported(path, c.onAQueue), c.reported);
    }
    Sqlite::setStartupDone(wasDone);
#ifndef QT_NO_DEBUG
    Sqlite::setStartupDone(true);
    // This style starts the test program afresh for the child instead of only forking, which
    // matters once the process has run other threads, as the queue case does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(usesReported(path, false), "main thread");
    Sqlite::setStartupDone(wasDone);
#endif
}

#ifdef QT_NO_DEBUG
// Where the assertion does not run, the test programs fail the test instead.
TEST(SqliteThread, AReportFailsTheTestThatCausedIt)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("t.db"));
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    const bool wasDone = Sqlite::isStartupDone();
    Sqlite::setStartupDone(true);
    // Passes if the statement causes exactly one non-fatal failure containing this text. The
    // result of the open itself is not checked.
    EXPECT_NONFATAL_FAILURE(Sqlite::Connection().open(path, Sqlite::OpenMode::ReadOnly),
                            "SQLite open on the main thread after start-up");
    Sqlite::setStartupDone(wasDone);
}
#endif
