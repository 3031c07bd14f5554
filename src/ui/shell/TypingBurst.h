#pragma once

#include "core/util/Clock.h"

#include <QObject>
#include <QPointer>

class QWidget;

// Keys typed in one burst belong to where the burst began. A dialog that
// opens while the user is typing elsewhere (an offer that comes over a form
// being filled in) takes none of that burst's answer keys: Return, Enter,
// Space and Escape reach it only after a pause between two key presses. The
// other keys of the burst are its own, as ever (they answer nothing).
class TypingBurst : public QObject
{
    Q_OBJECT
public:
    // The shortest pause that ends a burst.
    static constexpr int kPauseMs = 1000;

    // Starts watching the application's key presses (once), before any dialog.
    static void watchApplication();
    // A dialog opened during a burst ignores the burst's answer keys. Main thread.
    static void protect(QWidget *dialog);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TypingBurst();
    static TypingBurst &shared();
    bool inBurst() const;

    Clock::SteadyTime m_lastKeyPress;
    bool m_anyKeyPress = false;
    // The key press seen last: a press travels up to the parents of the
    // widget it went to, and is counted once.
    const QEvent *m_lastEvent = nullptr;
    quint64 m_lastTimestamp = 0;
    QPointer<QWidget> m_lastReceiver;
    bool m_lastEventInBurst = false;
    QList<QPointer<QWidget>> m_guarded;
};
