#pragma once

#include "platform/MainQueue.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace RunThenOnMain {

// Starts the task on the pool (the global one when null), on a thread made
// ready for crash reports first.
void startPrepared(QThreadPool *pool, std::function<void()> task);

} // namespace RunThenOnMain

// Work off the GUI thread, answer on it: runs work on a pool thread, then
// done on the main thread with what work returned (with nothing when it
// returns void). The answer is dropped when context is gone by then; off the
// main thread, pass a guard taken while the object surely existed. Both
// callables are copied, as the main queue's tasks are.
template <typename Work, typename Done>
void runThenOnMain(const QPointer<QObject> &context, Work work, Done done, QThreadPool *pool = nullptr)
{
    using Result = std::invoke_result_t<Work &>;
    RunThenOnMain::startPrepared(pool, [context, work = std::move(work), done = std::move(done)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
            MainQueue::async(context, std::move(done));
        } else {
            auto result = std::make_shared<Result>(work());
            MainQueue::async(context, [done = std::move(done), result] { done(std::move(*result)); });
        }
    });
}
