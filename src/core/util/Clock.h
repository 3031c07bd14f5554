#pragma once

#include <QDateTime>

#include <chrono>

// The time source of the logic. Wall-clock time is for what is stored or compared with the server's dates
// (the daily sync, token expiry, notifications); steady time is for intervals, which must not jump when the
// user sets the system clock. Code that asks for the time asks Clock::current(), so that tests can install a
// clock of their own (tests/support/FakeClock).
class Clock
{
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    // The wall-clock time, in UTC.
    virtual QDateTime now() const = 0;
    // A monotonic time: only differences between two readings mean anything.
    virtual SteadyTime steadyNow() const = 0;

    // The process-wide clock: the system's, unless another one is installed. Read from any thread.
    static const Clock &current();
    // Installs clock for the whole process (nullptr: the system's again) and returns the one it replaces.
    // The caller keeps an installed clock alive until it is replaced.
    static const Clock *install(const Clock *clock);
};

// The operating system's clocks.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    SteadyTime steadyNow() const override;
};
