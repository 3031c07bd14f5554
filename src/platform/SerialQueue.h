#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A named serial queue: one worker thread runs the queued tasks one at a time,
// in the order they were queued.
class SerialQueue
{
public:
    using Task = std::function<void()>;

    explicit SerialQueue(QString name);
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    const QString &name() const { return m_name; }

    // Queues the task and returns at once.
    void async(Task task);
    // Queues the task after the delay has passed (measured from now).
    void after(int milliseconds, Task task);
    // Runs the task on the queue and waits for it. Called from the queue's own
    // thread it runs the task in place instead of deadlocking. Not for the
    // main thread: the window would freeze for as long as the task takes (it
    // asserts there, and logs in a release build).
    void sync(const Task &task);

    // True when called from a task of this queue.
    bool isCurrent() const;
    // The queue whose task is running on the calling thread, or nullptr.
    static SerialQueue *current();

    // Blocks until every task queued before the call has run (not delayed ones
    // whose time has not come). Allowed on the main thread, for quit and tests.
    void drain();

private:
    struct Timed
    {
        std::chrono::steady_clock::time_point due;
        quint64 order;
        Task task;
    };
    void run();
    void runAndWait(const Task &task);

    QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    std::deque<Timed> m_timed;
    quint64 m_timedOrder = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
