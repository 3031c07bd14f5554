#pragma once

// The timed push of the queued learning-record statements: a pass a little
// after start (5 s), then one every 120 s, one timer at most. A pass sends
// what the reader database holds, one statement at a time on the statement
// queue; it runs online only and is skipped while the previous one still runs.
class StatementPush
{
public:
    // Starts or restarts the push. Any thread.
    static void start();
    // One pass. Main queue.
    static void pushNow();
    // At stop: the timer goes, a start still waiting does nothing.
    static void stop();
    // Tests shorten the delays (milliseconds).
    static void setIntervals(int firstMs, int repeatMs);
    static int timerCount();
};
