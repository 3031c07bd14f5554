#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

// The record of the screens shown, in the order they were presented: the
// first is the root (the first scene), the last the screen on top. A screen
// is on it at most once. Changed on the main queue only (through the
// Utility operations); read from any queue, hence the lock.
class PresentationStack
{
public:
    // The one stack, made empty on first use and never replaced.
    static PresentationStack &shared();

    // Bottom to top; screens that no longer exist are left out.
    QList<QObject *> screens() const;
    int count() const;
    bool contains(QObject *screen) const;
    QObject *top() const;

    void append(QObject *screen);
    void remove(QObject *screen);
    void removeLast();
    // Empties the stack (tests, and a fresh start of the window).
    void clear();

private:
    mutable QMutex m_mutex;
    QList<QPointer<QObject>> m_screens;
};
