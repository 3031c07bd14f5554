#pragma once

#include <QObject>

#include <functional>

// Holds back web work that would race a book's opening for the processor
// (the hidden learning-record page starts a renderer of its own) until the
// reader's first page is on screen. Main thread only.
namespace ReaderOpeningGate {

// The longest an opening holds the work back, whatever becomes of its page.
constexpr int kLongestHoldMs = 5000;

// An opening has begun: work waits until release(), or until kLongestHoldMs has passed.
void hold();
// The opening's first page is shown, failed, or the reader closed: what waited runs, in order.
void release();
bool isHeld();
// Runs the task now when nothing is held, else at the release; dropped when context goes first
// (a null context owns nothing: the task always runs).
void whenReleased(QObject *context, std::function<void()> task);

} // namespace ReaderOpeningGate
