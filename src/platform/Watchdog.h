#pragma once

#include <QString>

#include <functional>
#include <memory>

// Watches the main queue from a thread of its own: it posts a small task to
// the main queue and, when that task has not run within the threshold, logs
// that the main thread is stuck (once per stall, and again when it answers).
class Watchdog
{
public:
    // Called on the watchdog's thread when a stall passes the threshold, with
    // the seconds waited so far.
    using StallHandler = std::function<void(double seconds)>;

    explicit Watchdog(double thresholdSeconds, StallHandler onStall = {});
    ~Watchdog();

    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    double threshold() const { return m_threshold; }
    // One line for the log, e.g. "<Watchdog threshold: 3.0 s, stalls: 0>".
    QString description() const;
    // Stalls noticed so far.
    int stallCount() const;

private:
    struct State;
    double m_threshold;
    std::shared_ptr<State> m_state;
};
