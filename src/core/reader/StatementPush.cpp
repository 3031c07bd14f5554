/*
 * Moves queued statements from a main-thread timer to the reader database queue, which reads them,
 * and on to the statement queue, which sends them. These steps share one process-wide state:
 * passRunning is held for the whole trip, while generation lets stop() cancel a delayed start.
 */
#include "core/reader/StatementPush.h"

#include "core/reader/ReaderSyncLog.h"
#include "core/readerdb/DatabaseReaderConnect.h"
#include "core/services/TinCanWebServices.h"
#include "core/services/UtilityNetwork.h"
#include "core/state/Queues.h"
#include "platform/MainQueue.h"

#include <QPointer>
#include <QTimer>

#include <atomic>

namespace {

struct PushState
{
    int firstMs = 5000;
    int repeatMs = 120000;
    // The repeating timer, main thread only; how many exist (one at most).
    QPointer<QTimer> timer;
    int liveTimers = 0;
    // Bumped at stop: a start task still waiting then does nothing.
    std::atomic<quint64> generation{0};
    std::atomic<bool> passRunning{false};
};

PushState &state()
{
    static PushState push;
    return push;
}

} // namespace

void StatementPush::start()
{
    PushState &push = state();
    const quint64 generation = push.generation.load();
    MainQueue::after(push.firstMs, [generation] {
        PushState &push = state();
        // A start taken at generation 0 and woken after one stop() sees 1 and leaves. start()
        // itself doesn't bump it, so two starts both run and the later replaces the timer.
        if (generation != push.generation.load())
            return;
        // A restart replaces the running timer: one at most.
        delete push.timer.data();
        pushNow();
        auto *timer = new QTimer;
        ++push.liveTimers;
        // Counting down on destruction covers both deletes, at restart and in stop().
        QObject::connect(timer, &QObject::destroyed, [] { --state().liveTimers; });
        push.timer = timer;
        timer->setInterval(push.repeatMs);
        QObject::connect(timer, &QTimer::timeout, [] { pushNow(); });
        timer->start();
    });
}

void StatementPush::pushNow()
{
    if (!Utility::checkInternetConnectivity())
        return;
    PushState &push = state();
    // The exchange tests and claims in one step; true means an earlier pass still holds the flag
    // and will clear it.
    if (push.passRunning.exchange(true)) {
        qCInfo(lcReaderSync) << "statement push still running: this pass skipped";
        return;
    }
    Queues::shared().readerDatabaseQueue().async([] {
        const QueuedStatements statements =
            DatabaseReaderConnect::getQueuedStatementsFromProductTinCanInformationTable();
        // With nothing to send the pass ends here, and a flag left set would block later passes.
        if (statements.isEmpty()) {
            state().passRunning.store(false);
            return;
        }
        Queues::shared().statementsQueue().async([statements] {
            TinCanWebServices::sharedInstance()->callToTinCanSyncService(statements);
            state().passRunning.store(false);
        });
    });
}

void StatementPush::setIntervals(int firstMs, int repeatMs)
{
    state().firstMs = firstMs;
    state().repeatMs = repeatMs;
}

int StatementPush::timerCount()
{
    return state().liveTimers;
}

void StatementPush::stop()
{
    PushState &push = state();
    push.generation.fetch_add(1);
    // Deleting also clears the QPointer, so a repeated stop() deletes null, which does nothing.
    delete push.timer.data();
}
