/*
 * Detects a blocked main thread by posting numbered pings to the main queue from a background
 * thread and waiting for each to be answered. The two sides meet in one State: the thread raises
 * sent, the ping raises answered on the main thread, and the condition variable wakes whoever
 * waits, all under State's mutex. The thread waits for one ping before posting the next, so a long
 * hang counts as one stall. The destructor sets stopping, wakes the thread and joins it.
 */
#include "platform/Watchdog.h"

#include "platform/CrashReporter.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Shared with the pings posted to the main queue, so a ping that runs after
// the watchdog is gone touches nothing freed.
struct Watchdog::State
{
    std::mutex mutex;
    std::condition_variable wake;
    quint64 sent = 0;
    quint64 answered = 0;
    int stalls = 0;
    bool stopping = false;
    StallHandler onStall;
    std::thread thread;
};

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

Watchdog::Watchdog(double thresholdSeconds, StallHandler onStall)
    : m_threshold(thresholdSeconds), m_state(std::make_shared<State>())
{
    m_state->onStall = std::move(onStall);
    const auto threshold = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(thresholdSeconds));
    // Pings go out at most once a second, so an idle application costs nothing.
    const auto pause = std::min<Clock::duration>(threshold / 2, std::chrono::seconds(1));
    // The thread may use the plain pointer because the destructor joins it before m_state goes; a
    // ping can run later than that, so it holds a weak reference.
    std::weak_ptr<State> weak = m_state;
    State *state = m_state.get();
    state->thread = std::thread([state, weak, threshold, pause, thresholdSeconds] {
        CrashReporter::prepareThread();
        std::unique_lock lock(state->mutex);
        while (!state->stopping) {
            const quint64 ping = ++state->sent;
            // Posting happens unlocked, since the ping takes this mutex on the main thread.
            lock.unlock();
            MainQueue::async([weak, ping] {
                if (auto s = weak.lock()) {
                    std::lock_guard l(s->mutex);
                    s->answered = std::max(s->answered, ping);
                    s->wake.notify_all();
                }
            });
            lock.lock();
            const auto start = Clock::now();
            // Stopping counts as answered here, so a shutdown during the wait is not logged as a
            // stall.
            const bool answered =
                state->wake.wait_for(lock, threshold, [&] { return state->stopping || state->answered >= ping; });
            if (!answered) {
                ++state->stalls;
                const double waited = secondsSince(start);
                qCWarning(lcPlatform, "main thread has not answered for %.1f s (threshold %.1f s)", waited,
                          thresholdSeconds);
                if (state->onStall) {
                    // The handler runs unlocked, so it may call stallCount(); the destructor waits
                    // for it to return.
                    lock.unlock();
                    state->onStall(waited);
                    lock.lock();
                }
                // Without a time limit: no new ping is sent until this one is answered or the
                // watchdog stops.
                state->wake.wait(lock, [&] { return state->stopping || state->answered >= ping; });
                if (!state->stopping)
                    qCWarning(lcPlatform, "main thread answered again after %.1f s", secondsSince(start));
            }
            state->wake.wait_for(lock, pause, [&] { return state->stopping; });
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

int Watchdog::stallCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stalls;
}

QString Watchdog::description() const
{
    return QStringLiteral("<Watchdog threshold: %1 s, stalls: %2>")
        .arg(QString::number(m_threshold, 'f', 1))
        .arg(stallCount());
}
