#include "ui/shell/TypingBurst.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>

namespace {

bool isAnswerKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Escape;
}

} // namespace

TypingBurst::TypingBurst()
{
    qApp->installEventFilter(this);
}

TypingBurst &TypingBurst::shared()
{
    static TypingBurst *watcher = new TypingBurst; // lives as long as the application object
    return *watcher;
}

bool TypingBurst::inBurst() const
{
    if (!m_anyKeyPress)
        return false;
    // A press timed by another clock (a test's) lies in the past or the future: no burst.
    const auto gap = Clock::current().steadyNow() - m_lastKeyPress;
    return gap >= Clock::SteadyTime::duration::zero() && gap < std::chrono::milliseconds(kPauseMs);
}

void TypingBurst::watchApplication()
{
    if (qApp)
        shared();
}

void TypingBurst::protect(QWidget *dialog)
{
    if (!qApp)
        return;
    TypingBurst &watcher = shared();
    watcher.m_guarded.removeIf([](const QPointer<QWidget> &guarded) { return guarded.isNull(); });
    if (dialog && watcher.inBurst())
        watcher.m_guarded.append(dialog);
}

bool TypingBurst::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes here: only a key press is looked at further.
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return QObject::eventFilter(watched, event);
    // A press the focus widget left goes on to its parents: counted once. The
    // next press may be made at the same address (events live on the stack),
    // so only the same event going on to a true ancestor is the one passed up.
    const auto timestamp = static_cast<QKeyEvent *>(event)->timestamp();
    const bool passedUp = event == m_lastEvent && timestamp == m_lastTimestamp && m_lastReceiver &&
                          widget != m_lastReceiver && widget->isAncestorOf(m_lastReceiver);
    if (!passedUp) {
        m_lastEvent = event;
        m_lastTimestamp = timestamp;
        m_lastEventInBurst = inBurst();
        m_anyKeyPress = true;
        m_lastKeyPress = Clock::current().steadyNow();
    }
    m_lastReceiver = widget;
    m_guarded.removeIf([](const QPointer<QWidget> &guarded) { return guarded.isNull(); });
    QWidget *dialog = nullptr;
    for (const QPointer<QWidget> &guarded : std::as_const(m_guarded)) {
        if (guarded == widget || guarded->isAncestorOf(widget))
            dialog = guarded;
    }
    if (!dialog)
        return QObject::eventFilter(watched, event);
    if (!m_lastEventInBurst) {
        // The user paused: the dialog is theirs now.
        m_guarded.removeAll(dialog);
        return QObject::eventFilter(watched, event);
    }
    if (isAnswerKey(static_cast<QKeyEvent *>(event)->key())) {
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
