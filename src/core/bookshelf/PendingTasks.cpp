/*
 * Runs picture downloads on detached threads and keeps the map of those not yet reported.
 * addOperation queues an operation and starts a worker while fewer than the limit are alive; each
 * worker loops in State::work, taking from the front until the deque is empty. The queue object
 * and its workers share one State, guarded by its own mutex, while a process-wide counter with its
 * own mutex lets waitForAllWorkers see the workers of all queues.
 */
#include "core/bookshelf/PendingTasks.h"

#include "core/bookshelf/ImageDownloader.h"
#include "platform/CrashReporter.h"

#include <condition_variable>
#include <deque>
#include <thread>

namespace {

// Workers of every picture queue, for the wait at quit and in tests.
std::mutex workersMutex;
std::condition_variable workersDone;
int liveWorkers = 0;

} // namespace

struct ImageDownloadQueue::State
{
    QString name;
    int maxConcurrent = 4;
    mutable std::mutex mutex;
    std::deque<std::shared_ptr<ImageDownloader>> waiting;
    // Raised and lowered only under the mutex. A worker lowers it in the same locked step in which
    // it finds the deque empty, so an operation added right afterwards starts a new worker and is
    // not left waiting.
    int running = 0; // workers alive
    int busy = 0;    // operations running

    static void work(const std::shared_ptr<State> &state)
    {
        CrashReporter::prepareThread();
        for (;;) {
            std::shared_ptr<ImageDownloader> operation;
            {
                std::lock_guard lock(state->mutex);
                if (state->waiting.empty()) {
                    --state->running;
                    break;
                }
                operation = std::move(state->waiting.front());
                state->waiting.pop_front();
                ++state->busy;
            }
            operation->main();
            // Released before the lock is taken, so a destructor that runs here does not hold the
            // queue's mutex.
            operation.reset();
            std::lock_guard lock(state->mutex);
            --state->busy;
        }
        std::lock_guard lock(workersMutex);
        --liveWorkers;
        workersDone.notify_all();
    }
};

ImageDownloadQueue::ImageDownloadQueue(QString name, int maxConcurrent) : m_state(std::make_shared<State>())
{
    m_state->name = std::move(name);
    // With a limit of 0 addOperation would never start a worker and its operations would wait for
    // ever, so the least is 1.
    m_state->maxConcurrent = std::max(1, maxConcurrent);
}

// Nothing is joined or cancelled: the workers hold State themselves and still run what is waiting.
ImageDownloadQueue::~ImageDownloadQueue() = default;

const QString &ImageDownloadQueue::name() const
{
    return m_state->name;
}

int ImageDownloadQueue::maxConcurrentOperationCount() const
{
    return m_state->maxConcurrent;
}

void ImageDownloadQueue::addOperation(std::shared_ptr<ImageDownloader> operation)
{
    if (!operation)
        return;
    bool startWorker = false;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->waiting.push_back(std::move(operation));
        if (m_state->running < m_state->maxConcurrent) {
            ++m_state->running;
            startWorker = true;
        }
    }
    if (!startWorker)
        return;
    {
        // Counted before the thread exists, so a wait begun after addOperation returns cannot miss
        // a worker that has not run yet.
        std::lock_guard lock(workersMutex);
        ++liveWorkers;
    }
    std::thread([state = m_state] { State::work(state); }).detach();
}

std::deque<std::shared_ptr<ImageDownloader>> ImageDownloadQueue::cancelAllOperations()
{
    std::deque<std::shared_ptr<ImageDownloader>> dropped;
    std::lock_guard lock(m_state->mutex);
    dropped.swap(m_state->waiting);
    return dropped;
}

int ImageDownloadQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    // An operation moves from waiting to busy under one lock, so it is counted once.
    return int(m_state->waiting.size()) + m_state->busy;
}

bool ImageDownloadQueue::waitForAllWorkers(int timeoutMs)
{
    std::unique_lock lock(workersMutex);
    return workersDone.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return liveWorkers == 0; });
}

ImageDownloadQueue &PendingTasks::downloadQueue()
{
    std::lock_guard lock(m_mutex);
    if (!m_downloadQueue)
        m_downloadQueue = std::make_unique<ImageDownloadQueue>(QStringLiteral("com.Rivette.ImageDownloadQueue"), 4);
    return *m_downloadQueue;
}

void PendingTasks::addDownloadInProgress(const QString &productId, std::shared_ptr<ImageDownloader> download)
{
    std::lock_guard lock(m_mutex);
    m_downloadsInProgress.insert(productId, std::move(download));
}

int PendingTasks::removeDownloadInProgress(const QString &productId)
{
    // Declared before the lock and so destroyed after it: if this was the last reference, the
    // download is destroyed with the map unlocked.
    std::shared_ptr<ImageDownloader> removed;
    std::lock_guard lock(m_mutex);
    removed = m_downloadsInProgress.take(productId);
    return int(m_downloadsInProgress.size());
}

int PendingTasks::downloadsInProgressCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_downloadsInProgress.size());
}

QMap<QString, std::shared_ptr<ImageDownloader>> PendingTasks::takeDownloadsInProgress()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_downloadsInProgress, {});
}
