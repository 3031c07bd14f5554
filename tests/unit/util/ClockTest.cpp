/*
 * Checks that the current clock gives a UTC wall time and a separate steady time, and that a
 * FakeClock takes its place while it lives. Fakes nest, and destroying one brings back the clock
 * that was current before it.
 */
#include "core/util/Clock.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(Clock, SystemClockGivesUtcAndASteadyTimeThatNeverGoesBack)
{
    const Clock &clock = Clock::current();
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = clock.now();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_GE(now, before);
    const Clock::SteadyTime first = clock.steadyNow();
    // Equal readings are allowed, since both calls may fall within one tick.
    EXPECT_GE(clock.steadyNow(), first);
}

TEST(Clock, FakeClockIsInstalledWhileItLivesAndMovesOnlyWhenTold)
{
    const Clock *system = &Clock::current();
    {
        FakeClock fake(QDateTime(QDate(2024, 2, 28), QTime(23, 30), Qt::UTC));
        EXPECT_EQ(&Clock::current(), &fake);
        const Clock::SteadyTime start = Clock::current().steadyNow();

        // Readers on other threads see the same time.
        QDateTime seenElsewhere;
        // Joined at once, so the read is finished before the value is checked. A clock installed
        // for one thread only would fail here.
        std::thread([&] { seenElsewhere = Clock::current().now(); }).join();
        EXPECT_EQ(seenElsewhere, QDateTime(QDate(2024, 2, 28), QTime(23, 30), Qt::UTC));

        // 28 February 23:30 plus 24 hours is 29 February 23:30, and 45 minutes more reach 1 March
        // 00:15.
        fake.advance(24h + 45min);
        EXPECT_EQ(Clock::current().now(), QDateTime(QDate(2024, 3, 1), QTime(0, 15), Qt::UTC)); // a leap year
        EXPECT_EQ(Clock::current().steadyNow() - start, 24h + 45min);

        // Setting the wall clock back leaves the steady clock where it was.
        fake.setNow(QDateTime(QDate(2023, 1, 1), QTime(12, 0), Qt::UTC));
        EXPECT_EQ(Clock::current().now().date(), QDate(2023, 1, 1));
        EXPECT_EQ(Clock::current().steadyNow() - start, 24h + 45min);

        {
            FakeClock inner;
            EXPECT_EQ(&Clock::current(), &inner);
        }
        EXPECT_EQ(&Clock::current(), &fake);
    }
    EXPECT_EQ(&Clock::current(), system);
}
