/*
 * Keeps a wall time in UTC and a steady time behind one mutex; advance() moves both in one locked
 * step, setNow() only the wall time.
 */
#include "support/FakeClock.h"

FakeClock::FakeClock(const QDateTime &start)
    : m_now(start.toUTC()), m_steady(std::chrono::hours(1000)) // any point: only differences count
      ,
      m_previous(Clock::install(this))
{
}

FakeClock::~FakeClock()
{
    // Fakes that are nested must go in reverse order, or an outdated clock is put back.
    Clock::install(m_previous);
}

QDateTime FakeClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

Clock::SteadyTime FakeClock::steadyNow() const
{
    std::lock_guard lock(m_mutex);
    return m_steady;
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    std::lock_guard lock(m_mutex);
    m_now = m_now.addMSecs(by.count());
    m_steady += by;
}

void FakeClock::setNow(const QDateTime &now)
{
    std::lock_guard lock(m_mutex);
    m_now = now.toUTC();
}
