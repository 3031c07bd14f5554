#pragma once

#include "core/util/Clock.h"

#include <QDateTime>

#include <chrono>
#include <mutex>

// A clock that stands still until the test moves it. It is installed as the process-wide clock while it
// lives, and the clock it replaced comes back when it goes.
class FakeClock final : public Clock
{
public:
    // Starts at start (UTC); the default is a fixed ordinary weekday morning.
    explicit FakeClock(const QDateTime &start = QDateTime(QDate(2024, 3, 12), QTime(9, 30), Qt::UTC));
    ~FakeClock() override;
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    QDateTime now() const override;
    SteadyTime steadyNow() const override;

    // Time passes: both the wall clock and the steady clock move on.
    void advance(std::chrono::milliseconds by);
    // The wall clock is set (as a user or a time service would); the steady clock doesn't move.
    void setNow(const QDateTime &now);

private:
    mutable std::mutex m_mutex; // the logic reads the clock from its queues
    QDateTime m_now;
    SteadyTime m_steady;
    const Clock *m_previous;
};
