#include "platform/CrashReporter.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <unistd.h>

namespace {

volatile bool keepRecursing = true;

// Recurses until the thread's stack runs out.
[[gnu::noinline]] int recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (!keepRecursing)
        return frame[0];
    return recurse(depth + 1) + frame[0];
}

// The sanitizer build would stop at the store itself, before any signal: it is left to crash.
[[gnu::noinline, gnu::no_sanitize_undefined]] void crashOnPurposeForItsReport()
{
    volatile int *nowhere = nullptr;
    *nowhere = 1;
}

} // namespace

TEST(CrashReporter, QueueWorkersHaveAnAlternateSignalStack)
{
    SerialQueue queue(QStringLiteral("test.prepared"));
    bool prepared = false;
    TestSupport::runOnQueue(queue, [&] { prepared = CrashReporter::threadIsPrepared(); });
    EXPECT_TRUE(prepared);
}

TEST(CrashReporterDeath, StackOverflowOnAWorkerLeavesAReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying child runs this test again from the start: it finds the
    // folder through the environment it inherits.
    std::unique_ptr<QTemporaryDir> folder;
    if (qEnvironmentVariableIsEmpty("DODIZI_OVERFLOW_TEST_DIR")) {
        folder = std::make_unique<QTemporaryDir>();
        qputenv("DODIZI_OVERFLOW_TEST_DIR", folder->path().toUtf8());
    }
    const QString path = qEnvironmentVariable("DODIZI_OVERFLOW_TEST_DIR");
    EXPECT_EXIT(
        {
            if (CrashReporter::start(path, QStringLiteral("9.9.9"))) {
                SerialQueue worker(QStringLiteral("test.overflow"));
                worker.async([] { recurse(0); });
                for (;;)
                    ::pause(); // the worker's crash ends the process
            }
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    qunsetenv("DODIZI_OVERFLOW_TEST_DIR");
    const QStringList reports = QDir(path).entryList({QStringLiteral("crash-*.txt")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    QFile file(QDir(path).filePath(reports.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("SIGSEGV"));
    EXPECT_TRUE(text.contains("Backtrace:"));
}

// Test processes write a crash's report to their output too, with every thread's frames by name.
TEST(CrashReporterDeath, ACrashInATestLeavesItsBacktraceInTheTestsOutput)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crashOnPurposeForItsReport(), ::testing::KilledBySignal(SIGSEGV),
                "Signal: 11 SIGSEGV.*Backtrace:.*Every thread, as the debugger reads them:.*"
                "crashOnPurposeForItsReport.*CrashReporterDeath_ACrashInATestLeavesItsBacktraceInTheTestsOutput");
}
