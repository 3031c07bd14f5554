#include "ui/reader/ReaderOpeningGate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

struct Waiting
{
    // A task without an owner has nothing to outlive it: it always runs.
    bool owned = false;
    QPointer<QObject> context;
    std::function<void()> task;
};

struct Gate
{
    bool held = false;
    // Bumped at each hold: the time limit of an earlier hold releases nothing.
    quint64 hold = 0;
    QList<Waiting> waiting;
};

Gate &gate()
{
    static Gate shared;
    return shared;
}

} // namespace

namespace ReaderOpeningGate {

void hold()
{
    Gate &g = gate();
    g.held = true;
    const quint64 hold = ++g.hold;
    QTimer::singleShot(kLongestHoldMs, qApp, [hold] {
        if (gate().hold == hold)
            release();
    });
}

void release()
{
    Gate &g = gate();
    g.held = false;
    // A task may hold again: what it finds waiting then waits on.
    while (!g.held && !g.waiting.isEmpty()) {
        const Waiting next = g.waiting.takeFirst();
        if (!next.owned || next.context)
            next.task();
    }
}

bool isHeld()
{
    return gate().held;
}

void whenReleased(QObject *context, std::function<void()> task)
{
    Gate &g = gate();
    if (!g.held && g.waiting.isEmpty()) {
        task();
        return;
    }
    g.waiting.append({context != nullptr, context, std::move(task)});
}

} // namespace ReaderOpeningGate
