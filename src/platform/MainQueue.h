#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// The main queue: tasks run on the thread of Qt's event loop (the GUI thread),
// one at a time, in the order they were posted.
namespace MainQueue {

using Task = std::function<void()>;

// Posts the task to the event loop and returns at once, also when called on
// the main thread (the task then runs on a later turn of the loop).
void async(Task task);
// As above; the task is dropped when context is gone by the time it would run
// (or was gone, or null, already). Off the main thread, pass a guard taken
// while the object surely existed.
void async(const QPointer<QObject> &context, Task task);
// Posts the task after the delay.
void after(int milliseconds, Task task);
// As above, dropped when context is gone by then.
void after(int milliseconds, const QPointer<QObject> &context, Task task);
// Runs the task on the main thread and waits for it; in place when already there.
void sync(const Task &task);
// True on the thread of the application object.
bool isMainThread();

} // namespace MainQueue
