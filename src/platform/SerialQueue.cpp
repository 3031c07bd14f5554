/*
 * Runs queued tasks one at a time on a worker thread that starts in the constructor and ends
 * through the destructor. Callers put tasks into a FIFO or into a list sorted by due time, both
 * guarded by one mutex, and wake the worker through one condition variable. The worker moves due
 * tasks from the sorted list to the end of the FIFO and runs the FIFO's front. Waiting calls queue
 * a task that fulfils a promise, or run in place on the worker itself.
 */
#include "platform/SerialQueue.h"

#include "platform/CrashReporter.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <future>

#include <pthread.h>

namespace {
thread_local SerialQueue *tlsCurrentQueue = nullptr;
}

SerialQueue::SerialQueue(QString name) : m_name(std::move(name))
{
    m_thread = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue()
{
    {
        // The flag changes under the mutex, so the worker cannot miss it between its check and its
        // wait.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (std::this_thread::get_id() == m_thread.get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void SerialQueue::async(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::after(int milliseconds, Task task)
{
    {
        std::lock_guard lock(m_mutex);
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
        Timed timed{due, m_timedOrder++, std::move(task)};
        // Sorted by due time, then by order of arrival: two tasks due at the same instant keep the
        // order they were queued in.
        auto pos = std::upper_bound(m_timed.begin(), m_timed.end(), timed, [](const Timed &a, const Timed &b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        m_timed.insert(pos, std::move(timed));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const Task &task)
{
    if (MainQueue::isMainThread()) {
        qCWarning(lcPlatform) << "SerialQueue::sync on the main thread blocks the window:" << m_name;
        Q_ASSERT_X(false, "SerialQueue::sync", "called on the main thread");
    }
    runAndWait(task);
}

void SerialQueue::runAndWait(const Task &task)
{
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&task, &done] {
        task();
        done.set_value();
    });
    finished.wait();
}

bool SerialQueue::isCurrent() const
{
    return tlsCurrentQueue == this;
}

SerialQueue *SerialQueue::current()
{
    return tlsCurrentQueue;
}

void SerialQueue::drain()
{
    runAndWait([] {});
}

void SerialQueue::run()
{
    CrashReporter::prepareThread();
    tlsCurrentQueue = this;
    const QByteArray threadName = m_name.right(15).toUtf8();
    pthread_setname_np(pthread_self(), threadName.constData());

    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Delayed tasks whose time has come join the end of the FIFO.
        while (!m_timed.empty() && m_timed.front().due <= now) {
            m_tasks.push_back(std::move(m_timed.front().task));
            m_timed.pop_front();
        }
        if (!m_tasks.empty()) {
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // The task runs without the mutex, so it can queue further tasks on this same queue.
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        // Checked only once the FIFO is empty: tasks already queued still run on shutdown, while
        // delayed ones not yet due are dropped.
        if (m_stopping)
            break;
        if (m_timed.empty())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, m_timed.front().due);
    }
}
