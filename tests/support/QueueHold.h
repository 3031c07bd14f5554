#pragma once

#include "platform/SerialQueue.h"

#include <future>
#include <utility>

// Holds a serial queue: a task that waits is put on it at once, so work queued
// behind it waits until release() or the hold's end, however the test ends.
class QueueHold
{
public:
    explicit QueueHold(SerialQueue &queue)
    {
        queue.async([released = m_gate.get_future().share()] { released.wait(); });
    }
    ~QueueHold() { release(); }
    QueueHold(const QueueHold &) = delete;
    QueueHold &operator=(const QueueHold &) = delete;

    void release()
    {
        if (!std::exchange(m_released, true))
            m_gate.set_value();
    }

private:
    std::promise<void> m_gate;
    bool m_released = false;
};
