#include "core/util/Clock.h"

#include <atomic>

namespace {

const SystemClock systemClock;
// nullptr stands for the system clock, so that no static initialisation order matters.
std::atomic<const Clock *> installedClock{nullptr};

} // namespace

const Clock &Clock::current()
{
    const Clock *clock = installedClock.load(std::memory_order_acquire);
    return clock ? *clock : systemClock;
}

const Clock *Clock::install(const Clock *clock)
{
    return installedClock.exchange(clock, std::memory_order_acq_rel);
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

Clock::SteadyTime SystemClock::steadyNow() const
{
    return std::chrono::steady_clock::now();
}
