#pragma once

#include <functional>

// Work that holds the main thread for a while (the web engine's start, about a second) done when the user
// is not using the window: a click or a key in the meantime would wait for it.
namespace ReaderWarmUp {

// Runs the task on the main thread once no key, click, wheel turn or mouse move has come for kRestMs.
// Main thread.
constexpr int kRestMs = 500;
void whenInputRests(std::function<void()> task);
// Drops the tasks still waiting for the input to rest. Main thread.
void cancelWaiting();

} // namespace ReaderWarmUp
