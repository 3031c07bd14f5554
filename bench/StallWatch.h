#pragma once

// The longest gap between two ticks of a 5-ms timer on the main thread while
// the watch lives: how long the window could not repaint or take input. Also
// how the main thread spent that gap (the kernel's scheduler statistics of the
// thread): running, or runnable but waiting for a core (cores shared with the
// web engine's processes, the X server and the graphics driver's threads); the
// rest it was blocked.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

class StallWatch : public QObject
{
public:
    StallWatch()
    {
        m_schedStat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_clock.start();
        m_last = {0, schedStat()};
        m_timer.start();
    }
    ~StallWatch() override
    {
        if (m_schedStat >= 0)
            ::close(m_schedStat);
    }
    StallWatch(const StallWatch &) = delete;
    StallWatch &operator=(const StallWatch &) = delete;

    // The longest wait beyond the timer's interval, in ms.
    double longest()
    {
        tick();
        return m_longest;
    }
    // When the longest wait began, in ms since the watch started: a trace's steps around it name its work.
    double longestAt() const { return m_longestAt; }
    // Of the longest wait's whole gap: the ms the main thread ran, and those it waited for a core.
    double longestRanMs() const { return m_longestRan; }
    double longestQueuedMs() const { return m_longestQueued; }

private:
    struct Sched
    {
        double ranMs = 0;
        double queuedMs = 0;
    };
    struct Tick
    {
        double at = 0;
        Sched sched;
    };
    Sched schedStat() const
    {
        char text[96] = {};
        if (m_schedStat < 0 || ::pread(m_schedStat, text, sizeof text - 1, 0) <= 0)
            return {};
        unsigned long long ran = 0, queued = 0;
        if (std::sscanf(text, "%llu %llu", &ran, &queued) != 2)
            return {};
        return {ran / 1e6, queued / 1e6};
    }
    void tick()
    {
        const Tick now{m_clock.nsecsElapsed() / 1e6, schedStat()};
        if (now.at - m_last.at - 5.0 > m_longest) {
            m_longest = now.at - m_last.at - 5.0;
            m_longestAt = m_last.at;
            m_longestRan = now.sched.ranMs - m_last.sched.ranMs;
            m_longestQueued = now.sched.queuedMs - m_last.sched.queuedMs;
        }
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_schedStat = -1;
    Tick m_last;
    double m_longest = 0;
    double m_longestAt = 0;
    double m_longestRan = 0;
    double m_longestQueued = 0;
};
