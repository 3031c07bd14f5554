#include "platform/CrashReporter.h"
#include "platform/SerialQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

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

// Two threads fault at the same moment: the second waits while the first writes the report.
[[gnu::noinline, gnu::no_sanitize_undefined]] void crashOnTwoThreadsAtOnce()
{
    std::atomic<int> ready{0};
    const auto crash = [&ready] {
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        crashOnPurposeForItsReport();
    };
    std::thread other(crash);
    crash();
    other.join();
}

// A fault with the stack and frame pointers far off the stack: unwinding the crashed frame faults again, inside the
// handler.
[[gnu::noinline]] void crashOnABrokenStack()
{
#if defined(__x86_64__)
    asm volatile("movq $64, %%rbp\n\tmovq $64, %%rsp\n\tmovq (%%rsp), %%rax" ::: "rax", "memory");
#endif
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

// Crashes that used to end the process before anything reached the output: a second thread faulting while the
// first writes its report, and a fault inside the report itself.
TEST(CrashReporterDeath, ACrashOnTwoThreadsOrInsideTheReportStillLeavesItsBacktrace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(crashOnTwoThreadsAtOnce(), ::testing::KilledBySignal(SIGSEGV),
                "Signal: 11 SIGSEGV.*Every thread, as the debugger reads them:.*crashOnTwoThreadsAtOnce");
#if defined(__x86_64__)
    EXPECT_EXIT(crashOnABrokenStack(), ::testing::KilledBySignal(SIGSEGV),
                "Signal: 11 SIGSEGV.*Every thread, as the debugger reads them:.*crashOnABrokenStack");
#endif
}
