#include "platform/RunThenOnMain.h"

#include "platform/CrashReporter.h"

#include <QThreadPool>

namespace RunThenOnMain {

void startPrepared(QThreadPool *pool, std::function<void()> task)
{
    QThreadPool *target = pool ? pool : QThreadPool::globalInstance();
    target->start([task = std::move(task)] {
        // Pool threads are reused; preparing one again does nothing.
        CrashReporter::prepareThread();
        task();
    });
}

} // namespace RunThenOnMain
