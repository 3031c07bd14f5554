/*
 * Runs tasks on the application's main thread: queued, after a delay, or with the caller waiting.
 * Without an application object, tasks are dropped.
 */
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <future>

namespace MainQueue {

namespace {

Task guarded(const QPointer<QObject> &context, Task task)
{
    // The context is tested when the task runs, not when it is queued, so an object destroyed in
    // between cancels it.
    return [context, task = std::move(task)] {
        if (context)
            task();
    };
}

} // namespace

void async(Task task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void async(const QPointer<QObject> &context, Task task)
{
    async(guarded(context, std::move(task)));
}

void after(int milliseconds, Task task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The timer must be made on the main thread, so hop there first.
    async([milliseconds, task = std::move(task)]() mutable {
        // The delay starts once the main thread reaches this hop; a negative one counts as 0.
        QTimer::singleShot(std::max(0, milliseconds), QCoreApplication::instance(), std::move(task));
    });
}

void after(int milliseconds, const QPointer<QObject> &context, Task task)
{
    after(milliseconds, guarded(context, std::move(task)));
}

void sync(const Task &task)
{
    // A blocking call queued to one's own thread would wait for itself for ever, so the task runs
    // directly.
    if (isMainThread()) {
        task();
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, task, Qt::BlockingQueuedConnection);
}

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace MainQueue
