#include "platform/CredentialStore.h"

#include "platform/CrashReporter.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono;

QMutex memoryMutex;
QHash<QString, QString> memoryStore;
std::atomic<bool> memoryOnly{false};
QString serviceName = QStringLiteral("dodizi");
QMutex serviceMutex;

QString service()
{
    QMutexLocker lock(&serviceMutex);
    return serviceName;
}

void fallBackToMemory(const QString &why)
{
    if (!memoryOnly.exchange(true))
        qCWarning(lcPlatform) << "No keyring reachable; saved credentials are kept for this session only:" << why;
}

void keepInMemory(const QString &key, const QString &secret)
{
    QMutexLocker lock(&memoryMutex);
    memoryStore.insert(key, secret);
}

std::optional<QString> fromMemory(const QString &key)
{
    QMutexLocker lock(&memoryMutex);
    const auto it = memoryStore.constFind(key);
    if (it == memoryStore.constEnd())
        return std::nullopt;
    return *it;
}

// ---------------------------------------------------------------------------
// The keyring thread. The keyring library delivers its answers through the
// event loop of the thread that uses it, so every call runs on one QThread of
// ours (a real Qt event loop). Calls wait in a FIFO of our own and run one at a
// time: a job's local event loop must not start the next job inside it.

// A queued call. It runs with open == true on the keyring thread; with
// open == false when the store has closed before its turn (memory only).
using Job = std::function<void(bool open)>;

struct Keyring
{
    std::mutex mutex;
    std::condition_variable progress;
    std::deque<Job> jobs;
    quint64 queued = 0;   // jobs ever queued
    quint64 finished = 0; // jobs ever done or given up
    QThread *thread = nullptr;
    QObject *context = nullptr;
    bool closed = false;
};

// Never destroyed: the keyring thread may still use it while statics go.
Keyring &keyring()
{
    static auto *instance = new Keyring;
    return *instance;
}

// Set when shutdown stops waiting: the running job stops at once and the jobs
// still queued use memory only.
std::atomic<bool> abandoning{false};
std::atomic<qint64> testDelayMs{0};

// Touched on the keyring thread only: the local loops a job may be waiting in.
QEventLoop *delayLoop = nullptr;
QEventLoop *jobLoop = nullptr;
bool pumping = false;

// Posts to the keyring thread: a job waiting out the test delay looks at the
// new one.
void wakeDelayedJob()
{
    QObject *context;
    {
        std::lock_guard lock(keyring().mutex);
        context = keyring().context;
    }
    if (!context)
        return;
    QMetaObject::invokeMethod(
        context,
        [] {
            if (delayLoop)
                delayLoop->quit();
        },
        Qt::QueuedConnection);
}

// The delay tests ask for, measured from the job's start; false when shutdown
// ended the wait.
bool waitForTestDelay()
{
    const auto start = steady_clock::now();
    for (;;) {
        if (abandoning)
            return false;
        const auto due = start + milliseconds(testDelayMs.load());
        const auto now = steady_clock::now();
        if (now >= due)
            return true;
        QEventLoop loop;
        QTimer::singleShot(duration_cast<milliseconds>(due - now).count() + 1, &loop, &QEventLoop::quit);
        delayLoop = &loop;
        loop.exec();
        delayLoop = nullptr;
    }
}

enum class Outcome { Done, Failed, NoAnswer, Interrupted };

// A keychain job run to its end with a local event loop on the keyring thread.
// One given up before it finished is left to finish and delete itself, since
// the keyring library still holds on to it.
template <typename KeychainJob> class RunningJob
{
public:
    explicit RunningJob(const QString &key) : m_job(new KeychainJob(service()))
    {
        m_job->setKey(key);
        m_job->setAutoDelete(false);
    }
    ~RunningJob()
    {
        if (m_started && !m_finished)
            m_job->setAutoDelete(true);
        else
            delete m_job;
    }
    RunningJob(const RunningJob &) = delete;
    RunningJob &operator=(const RunningJob &) = delete;

    KeychainJob *operator->() { return m_job; }

    Outcome run()
    {
        if (!waitForTestDelay())
            return Outcome::Interrupted;
        QEventLoop loop;
        QObject::connect(m_job, &QKeychain::Job::finished, &loop, [this, &loop] {
            m_finished = true;
            loop.quit();
        });
        // A busy keyring can be slow; one that is absent fails at once.
        QTimer::singleShot(25000, &loop, &QEventLoop::quit);
        m_started = true;
        m_job->start();
        if (!m_finished) {
            jobLoop = &loop;
            loop.exec();
            jobLoop = nullptr;
        }
        if (!m_finished)
            return abandoning ? Outcome::Interrupted : Outcome::NoAnswer;
        return m_job->error() == QKeychain::NoError ? Outcome::Done : Outcome::Failed;
    }

    QString why(Outcome outcome) const
    {
        return outcome == Outcome::NoAnswer ? QStringLiteral("no answer within 25 s") : m_job->errorString();
    }

private:
    KeychainJob *m_job;
    bool m_started = false;
    bool m_finished = false;
};

void finishOne()
{
    Keyring &k = keyring();
    {
        std::lock_guard lock(k.mutex);
        ++k.finished;
    }
    k.progress.notify_all();
}

// Takes the next queued job, or nothing.
std::optional<Job> takeJob()
{
    Keyring &k = keyring();
    std::lock_guard lock(k.mutex);
    if (k.jobs.empty())
        return std::nullopt;
    Job job = std::move(k.jobs.front());
    k.jobs.pop_front();
    return job;
}

// On the keyring thread: runs the queued jobs in order. A pump that arrives
// while a job's local loop runs returns at once; the outer one goes on.
void pump()
{
    if (pumping)
        return;
    pumping = true;
    while (std::optional<Job> job = takeJob()) {
        (*job)(!abandoning);
        finishOne();
    }
    pumping = false;
}

bool onKeyringThread()
{
    std::lock_guard lock(keyring().mutex);
    return keyring().thread && QThread::currentThread() == keyring().thread;
}

// Queues the job, or runs it at once with memory only when the store is
// closed or no application object exists (the keyring library needs one).
void submit(Job job)
{
    Keyring &k = keyring();
    std::unique_lock lock(k.mutex);
    if (k.closed || !QCoreApplication::instance()) {
        lock.unlock();
        job(false);
        return;
    }
    if (!k.thread) {
        k.thread = new QThread;
        k.thread->setObjectName(QStringLiteral("dodizi.keyring"));
        // Runs on the new thread, before its event loop.
        QObject::connect(k.thread, &QThread::started, [] { CrashReporter::prepareThread(); });
        k.thread->start();
        k.context = new QObject;
        k.context->moveToThread(k.thread);
    }
    k.jobs.push_back(std::move(job));
    ++k.queued;
    QObject *context = k.context;
    lock.unlock();
    QMetaObject::invokeMethod(context, &pump, Qt::QueuedConnection);
}

// Runs the job in its turn and waits for its answer. On the keyring thread
// itself (a completion asking again) it runs in place.
template <typename T> T submitAndWait(std::function<T(bool open)> job)
{
    if (onKeyringThread())
        return job(!abandoning);
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    submit([promise, job = std::move(job)](bool open) { promise->set_value(job(open)); });
    return answer.get();
}

// ---------------------------------------------------------------------------
// The calls themselves. open is false when the store has closed: memory only.

void logKeptForThisSession(const QString &key)
{
    qCWarning(lcPlatform) << "A saved credential did not reach the keyring before quit; it is kept for this session "
                             "only:"
                          << key;
}

Result<CredentialStore::Location> storeNow(const QString &key, const QString &secret, bool open)
{
    using CredentialStore::Location;
    if (key.isEmpty())
        return Result<Location>::failure(QStringLiteral("A secret needs a key."));
    keepInMemory(key, secret);
    if (!open) {
        logKeptForThisSession(key);
        return Result<Location>::success(Location::Memory);
    }
    if (memoryOnly)
        return Result<Location>::success(Location::Memory);
    RunningJob<QKeychain::WritePasswordJob> job(key);
    job->setTextData(secret);
    const Outcome outcome = job.run();
    if (outcome == Outcome::Done)
        return Result<Location>::success(Location::Keyring);
    if (outcome == Outcome::Interrupted)
        logKeptForThisSession(key);
    else
        fallBackToMemory(job.why(outcome));
    return Result<Location>::success(Location::Memory);
}

std::optional<QString> readNow(const QString &key, bool open)
{
    if (open && !memoryOnly) {
        RunningJob<QKeychain::ReadPasswordJob> job(key);
        const Outcome outcome = job.run();
        if (outcome == Outcome::Done)
            return job->textData();
        if (outcome == Outcome::Failed && job->error() == QKeychain::EntryNotFound)
            return std::nullopt;
        if (outcome != Outcome::Interrupted)
            fallBackToMemory(job.why(outcome));
    }
    return fromMemory(key);
}

void removeNow(const QString &key, bool open)
{
    {
        QMutexLocker lock(&memoryMutex);
        memoryStore.remove(key);
    }
    if (memoryOnly && open)
        return;
    Outcome outcome = Outcome::Interrupted;
    if (open) {
        RunningJob<QKeychain::DeletePasswordJob> job(key);
        outcome = job.run();
        if (outcome == Outcome::Done || (outcome == Outcome::Failed && job->error() == QKeychain::EntryNotFound))
            return;
        if (outcome != Outcome::Interrupted) {
            fallBackToMemory(job.why(outcome));
            return;
        }
    }
    qCWarning(lcPlatform) << "A saved credential could not be removed from the keyring before quit:" << key;
}

} // namespace

namespace CredentialStore {

void setServiceName(const QString &name)
{
    QMutexLocker lock(&serviceMutex);
    serviceName = name;
}

bool isMemoryOnly()
{
    if (memoryOnly)
        return true;
    std::lock_guard lock(keyring().mutex);
    return keyring().closed;
}

Result<Location> store(const QString &key, const QString &secret)
{
    return submitAndWait<Result<Location>>([key, secret](bool open) { return storeNow(key, secret, open); });
}

std::optional<QString> read(const QString &key)
{
    return submitAndWait<std::optional<QString>>([key](bool open) { return readNow(key, open); });
}

void remove(const QString &key)
{
    submitAndWait<bool>([key](bool open) {
        removeNow(key, open);
        return true;
    });
}

void storeLater(const QString &key, const QString &secret, StoreCompletion stored)
{
    submit([key, secret, stored = std::move(stored)](bool open) {
        const Result<Location> outcome = storeNow(key, secret, open);
        if (stored)
            stored(outcome);
    });
}

void removeLater(const QString &key)
{
    submit([key](bool open) { removeNow(key, open); });
}

void waitForPending()
{
    Keyring &k = keyring();
    std::unique_lock lock(k.mutex);
    const quint64 target = k.queued;
    k.progress.wait(lock, [&] { return k.finished >= target; });
}

bool shutdown(milliseconds maxWait)
{
    Keyring &k = keyring();
    const auto deadline = steady_clock::now() + maxWait;
    bool drained;
    QThread *thread;
    QObject *context;
    {
        std::unique_lock lock(k.mutex);
        if (k.closed)
            return true;
        // Calls asked for while it waits are waited for too.
        drained = k.progress.wait_until(lock, deadline, [&] { return k.finished >= k.queued; });
        // From here on every call uses memory only.
        k.closed = true;
        thread = k.thread;
        context = k.context;
        k.thread = nullptr;
        k.context = nullptr;
    }
    if (!drained) {
        qCWarning(lcPlatform) << "The keyring did not answer in time at quit; what it has not received is kept for "
                                 "this session only";
        abandoning = true;
        if (context) {
            QMetaObject::invokeMethod(
                context,
                [] {
                    if (delayLoop)
                        delayLoop->quit();
                    if (jobLoop)
                        jobLoop->quit();
                },
                Qt::QueuedConnection);
        }
    }
    // The jobs still queued run with memory only (the thread does that at
    // once); jobs the thread never takes are given up here.
    bool stopped = true;
    if (thread) {
        thread->quit();
        // The running job has been told to stop: give it a moment, not for ever.
        stopped = thread->wait(QDeadlineTimer(std::max(milliseconds(1000), maxWait / 4).count()));
        if (stopped) {
            delete context;
            delete thread;
        } else {
            qCWarning(lcPlatform) << "The keyring thread did not stop at quit; it is left behind";
        }
    }
    while (std::optional<Job> job = takeJob()) {
        (*job)(false);
        finishOne();
    }
    return drained;
}

void setBackendDelayForTesting(milliseconds delay)
{
    testDelayMs = delay.count();
    wakeDelayedJob();
}

} // namespace CredentialStore
