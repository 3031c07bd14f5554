#pragma once

// Benchmarks wait on the real event loop: a QEventLoop that the awaited
// completion quits, so every main-queue step of the measured work runs as soon
// as it is posted (a polling wait would add its sleep to each step).

#include "platform/MainQueue.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace BenchEventLoop {

// Quits the wait; may be called from any thread, more than once.
using Quit = std::function<void()>;

// Main thread: runs start(quit), then the event loop until quit() is called or
// timeoutMs has passed. True when quit() was called.
inline bool run(const std::function<void(const Quit &)> &start, int timeoutMs)
{
    QEventLoop loop;
    // Read and cleared on the main thread only, so a late quit after a
    // time-out finds no loop.
    auto current = std::make_shared<QEventLoop *>(&loop);
    auto quitted = std::make_shared<std::atomic<bool>>(false);
    const Quit quit = [current, quitted] {
        quitted->store(true);
        MainQueue::async([current] {
            if (*current)
                (*current)->quit();
        });
    };
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    start(quit);
    if (!quitted->load())
        loop.exec();
    *current = nullptr;
    return quitted->load();
}

// Runs the event loop until a task queued now on `queue` has run, in rounds,
// since what a queue's task posts to the main queue may queue more on it.
template <typename Queue> bool drain(Queue &queue, int rounds, int timeoutMs)
{
    for (int round = 0; round < rounds; ++round) {
        if (!run([&queue](const Quit &quit) { queue.async([quit] { quit(); }); }, timeoutMs))
            return false;
    }
    return true;
}

} // namespace BenchEventLoop
