#pragma once

#include <functional>

// The main queue: tasks run on the thread of Qt's event loop (the GUI thread),
// one at a time, in the order they were posted.
namespace MainQueue {

using Task = std::function<void()>;

// Posts the task to the event loop and returns at once, also when called on
// the main thread (the task then runs on a later turn of the loop).
void async(Task task);
// Posts the task after the delay.
void after(int milliseconds, Task task);
// Runs the task on the main thread and waits for it; in place when already there.
void sync(const Task &task);
// True on the thread of the application object.
bool isMainThread();

} // namespace MainQueue
