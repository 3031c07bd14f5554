#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <future>

namespace MainQueue {

void async(Task task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void after(int milliseconds, Task task)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The timer must be made on the main thread, so hop there first.
    async([milliseconds, task = std::move(task)]() mutable {
        QTimer::singleShot(std::max(0, milliseconds), QCoreApplication::instance(), std::move(task));
    });
}

void sync(const Task &task)
{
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
