#pragma once

#include <QString>

// A small crash reporter of our own: on a fatal signal (or an uncaught C++
// exception, which ends in abort) it writes a text report — signal, backtrace,
// application version — into a folder and lets the process die as it would
// have. Only those fields are ever written: no custom values, so no secret
// and nothing that names the user can reach a report.
namespace CrashReporter {

// Installs the handlers; reports go into reportFolder (made when missing).
// Safe to call again: the folder and version are replaced.
[[nodiscard]] bool start(const QString &reportFolder, const QString &version);
// Test processes: every report is written to the standard error as well
// (a test's report folder goes with its temporary home), and the handlers
// are installed when start() has not been called. With a debugger (gdb's
// path), the report ends with every thread's backtrace as the debugger reads
// it from this process.
void writeToStandardErrorAlso(const QString &debugger = {});
// Gives the calling thread its own alternate signal stack, so that the
// handler still runs after a stack overflow on that thread; it is freed when
// the thread ends. Every thread the application starts calls it first (the
// serial queues' workers, the keyring thread, the watchdog); start() does it
// for its caller. Calling it again does nothing.
void prepareThread();
// True when the calling thread has an alternate signal stack.
bool threadIsPrepared();
// True once start() has succeeded.
bool isRunning();
// The folder reports go into (empty before start()).
QString reportFolder();

// Writes a report for the signal now, without dying (tests and diagnostics);
// returns the report's path, empty on failure.
QString writeReportForTesting(int signalNumber);

} // namespace CrashReporter
