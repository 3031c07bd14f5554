#include "platform/CrashReporter.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The handler may only touch what is safe inside a signal handler, so the
// texts it writes are kept as C strings made ahead of time. A replaced text is
// never freed: a handler may be reading it at that moment.
std::atomic<const char *> folderText{nullptr};
std::atomic<const char *> versionText{nullptr};
std::atomic<bool> uncaughtException{false};
std::atomic<bool> running{false};
std::atomic<bool> echoToStandardError{false};
// The debugger's command line, made ahead (argv of execv); null when none is asked for.
std::atomic<char *const *> debuggerArguments{nullptr};
std::mutex setupMutex;

const int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

const char *keep(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    char *copy = new char[bytes.size() + 1];
    std::memcpy(copy, bytes.constData(), bytes.size() + 1);
    return copy;
}

void put(int fd, const char *text)
{
    if (!text)
        return;
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

// Decimal form of a non-negative number into buf (at least 24 bytes).
const char *decimal(unsigned long long value, char *buf)
{
    char *end = buf + 23;
    *end = '\0';
    char *p = end;
    do {
        *--p = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && p > buf);
    return p;
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGABRT:
        return "SIGABRT (abort)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    default:
        return "signal";
    }
}

// Text gathered on the stack and written at once, so that lines written by two crashing threads do not mix.
class Text
{
public:
    Text &operator<<(const char *text)
    {
        for (; text && *text && m_length + 1 < sizeof m_buffer; ++text)
            m_buffer[m_length++] = *text;
        m_buffer[m_length] = '\0';
        return *this;
    }
    Text &operator<<(unsigned long long number)
    {
        char digits[24];
        return *this << decimal(number, digits);
    }
    void writeTo(int fd) const { put(fd, m_buffer); }

private:
    char m_buffer[1024] = {};
    size_t m_length = 0;
};

// The report's first lines: signal, version, time and process. Nothing here can fault.
void writeHeader(int fd, int sig, const char *stampText, const char *pidText)
{
    Text text;
    text << (fd == STDERR_FILENO ? "\n" : "") << "Crash report\nSignal: " << static_cast<unsigned long long>(sig) << " "
         << signalName(sig) << "\n";
    if (uncaughtException.load())
        text << "Reason: uncaught exception\n";
    text << "Version: " << versionText.load() << "\nTime: " << stampText << "\nProcess: " << pidText << "\n";
    text.writeTo(fd);
}

// The crashing thread's backtrace. The unwinder reads the crashed stack, and a broken one makes it fault.
void writeBacktrace(int fd)
{
    put(fd, "\nBacktrace:\n");
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
}

// Every thread's backtrace, with names and lines, by a debugger attached to this process; it writes to the
// standard error. vfork rather than fork: fork runs the C library's fork handlers, which take the allocator's
// locks, and a crash inside the allocator holds one of them.
void writeDebuggerBacktrace()
{
    static std::atomic_flag started = ATOMIC_FLAG_INIT;
    char *const *arguments = debuggerArguments.load();
    if (!arguments || started.test_and_set())
        return;
    put(STDERR_FILENO, "\nEvery thread, as the debugger reads them:\n");
    const pid_t child = ::vfork();
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execv(arguments[0], arguments);
        ::_exit(127);
    }
    if (child < 0)
        return;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Writes the report into the folder; true when it is there. pathOut (when
// given, at least 4096 bytes) receives the report's path.
bool writeReportFile(int sig, const char *stampText, const char *pidText, char *pathOut)
{
    char attempt[24];
    const char *folder = folderText.load();
    if (!folder)
        return false;
    char path[4096];
    int fd = -1;
    // A report never replaces an earlier one: the name is taken exclusively.
    for (unsigned n = 0; n < 100 && fd < 0; ++n) {
        path[0] = '\0';
        const size_t need = std::strlen(folder) + 80;
        if (need >= sizeof path)
            return false;
        std::strcat(path, folder);
        std::strcat(path, "/crash-");
        std::strcat(path, stampText);
        std::strcat(path, "-");
        std::strcat(path, pidText);
        if (n > 0) {
            std::strcat(path, "-");
            std::strcat(path, decimal(n, attempt));
        }
        std::strcat(path, ".txt");
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    writeHeader(fd, sig, stampText, pidText);
    writeBacktrace(fd);
    ::close(fd);
    if (pathOut)
        std::strcpy(pathOut, path);
    return true;
}

// Writes one report of a crash; returns whether its file was written. Where asked for (test processes), the
// report goes to the standard error as well, folder or none (a test's folder goes with its temporary home): its
// first lines before anything that can fault, the debugger last, since it may take long.
bool writeReport(int sig)
{
    char stamp[24], pid[24];
    const char *stampText = decimal(static_cast<unsigned long long>(::time(nullptr)), stamp);
    const char *pidText = decimal(static_cast<unsigned long long>(::getpid()), pid);
    const bool echo = echoToStandardError.load();
    if (echo)
        writeHeader(STDERR_FILENO, sig, stampText, pidText);
    const bool written = writeReportFile(sig, stampText, pidText, nullptr);
    if (echo) {
        writeBacktrace(STDERR_FILENO);
        writeDebuggerBacktrace();
    }
    return written;
}

// The thread writing the report; 0 while none is.
std::atomic<pid_t> reportingThread{0};

// Handlers run with their signal left open (SA_NODEFER), so that a fault inside the report comes back here rather
// than ending the process unreported.
void onSignal(int sig, siginfo_t *, void *)
{
    const auto self = pid_t(::syscall(SYS_gettid));
    pid_t writer = 0;
    if (reportingThread.compare_exchange_strong(writer, self)) {
        writeReport(sig);
    } else if (writer == self) {
        // The report itself faulted (the unwinder on a broken stack): the debugger still reads every thread.
        static std::atomic_flag once = ATOMIC_FLAG_INIT;
        if (!once.test_and_set() && echoToStandardError.load()) {
            (Text() << "\nThe report faulted (signal " << static_cast<unsigned long long>(sig) << ") before its end.\n")
                .writeTo(STDERR_FILENO);
            writeDebuggerBacktrace();
        }
    } else {
        // Another thread crashed too: it waits, so that the first report is written whole; the first thread's end
        // takes the process with it. The wait outlasts the debugger's bound where there is one; without it a
        // report takes well under a second, and a report that hangs must not hold the process for long.
        if (echoToStandardError.load())
            (Text() << "\nThread " << static_cast<unsigned long long>(self) << " crashed as well (signal "
                    << static_cast<unsigned long long>(sig) << "); it waits for the report being written.\n")
                .writeTo(STDERR_FILENO);
        const int seconds = debuggerArguments.load() ? 300 : 10;
        for (int second = 0; second < seconds; ++second) {
            timespec pause{1, 0};
            ::nanosleep(&pause, nullptr);
        }
    }
    // Die the way the signal would have, so the exit status stays truthful.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// A stack overflow leaves no stack for the handler: each thread gets one of
// its own, with a guard page below it so that a handler running out of it
// faults instead of writing over other memory.
class AlternateStack
{
public:
    AlternateStack()
    {
        const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        m_size = page + std::max<size_t>(kStackSize, size_t(::sysconf(_SC_MINSIGSTKSZ)) * 4);
        void *memory = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        ::mprotect(memory, page, PROT_NONE);
        stack_t ss{};
        ss.ss_sp = static_cast<char *>(memory) + page;
        ss.ss_size = m_size - page;
        if (::sigaltstack(&ss, nullptr) != 0) {
            ::munmap(memory, m_size);
            return;
        }
        m_memory = memory;
    }
    ~AlternateStack()
    {
        if (!m_memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(m_memory, m_size);
    }
    AlternateStack(const AlternateStack &) = delete;
    AlternateStack &operator=(const AlternateStack &) = delete;

private:
    // Room for the report writer and backtrace().
    static constexpr size_t kStackSize = 64 * 1024;
    void *m_memory = nullptr;
    size_t m_size = 0;
};

void onTerminate()
{
    uncaughtException.store(true);
    std::abort();
}

} // namespace

namespace CrashReporter {

namespace {

void installHandlers()
{
    if (running.load())
        return;
    // backtrace() loads its unwinder on first use, which may allocate: do it
    // now rather than inside a handler.
    void *warm[2];
    ::backtrace(warm, 2);

    prepareThread();

    struct sigaction action
    {
    };
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
    std::set_terminate(onTerminate);
    running.store(true);
}

} // namespace

bool start(const QString &folder, const QString &version)
{
    std::lock_guard lock(setupMutex);
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        qCWarning(lcPlatform).noquote() << "crash reports: cannot use folder" << folder;
        return false;
    }
    folderText.store(keep(QDir::cleanPath(folder)));
    versionText.store(keep(version));
    installHandlers();
    return true;
}

void writeToStandardErrorAlso(const QString &debugger)
{
    std::lock_guard lock(setupMutex);
    if (!versionText.load())
        versionText.store(keep(QStringLiteral("-")));
    if (!debugger.isEmpty() && !debuggerArguments.load()) {
        // gdb attached to this very process, bounded in time: a debugger that hangs must not hold the crash.
        const QStringList words{QStringLiteral("/usr/bin/timeout"),
                                QStringLiteral("120"),
                                debugger,
                                QStringLiteral("-batch"),
                                QStringLiteral("-nx"),
                                QStringLiteral("-p"),
                                QString::number(QCoreApplication::applicationPid()),
                                QStringLiteral("-ex"),
                                QStringLiteral("set print thread-events off"),
                                QStringLiteral("-ex"),
                                QStringLiteral("thread apply all bt 40")};
        auto **arguments = new char *[size_t(words.size()) + 1];
        for (qsizetype i = 0; i < words.size(); ++i)
            arguments[i] = const_cast<char *>(keep(words[i]));
        arguments[words.size()] = nullptr;
        debuggerArguments.store(arguments);
        // Where the kernel lets only a parent trace its children, this process lets any of its own user's.
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    }
    echoToStandardError.store(true);
    installHandlers();
}

void prepareThread()
{
    // Made on the first call in each thread, freed by the thread's exit.
    thread_local AlternateStack stack;
}

bool threadIsPrepared()
{
    stack_t current{};
    return ::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

bool isRunning()
{
    return running.load();
}

QString reportFolder()
{
    const char *folder = folderText.load();
    return folder ? QString::fromUtf8(folder) : QString();
}

QString writeReportForTesting(int signalNumber)
{
    // The file alone: nothing crashed, and no debugger is sent to a live process.
    char path[4096], stamp[24], pid[24];
    if (!writeReportFile(signalNumber, decimal(static_cast<unsigned long long>(::time(nullptr)), stamp),
                         decimal(static_cast<unsigned long long>(::getpid()), pid), path))
        return {};
    return QString::fromUtf8(path);
}

} // namespace CrashReporter
