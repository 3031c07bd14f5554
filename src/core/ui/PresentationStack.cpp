/*
 * Keeps the screens as guarded pointers under a mutex, so a destroyed screen reads as null instead
 * of dangling. Readers work on a filtered copy from screens(), while append, remove and removeLast
 * purge null entries as they change the list.
 */
#include "core/ui/PresentationStack.h"

PresentationStack &PresentationStack::shared()
{
    static PresentationStack stack;
    return stack;
}

QList<QObject *> PresentationStack::screens() const
{
    // The lock covers the copying only; the plain pointers returned do not keep the screens alive.
    QMutexLocker lock(&m_mutex);
    QList<QObject *> result;
    for (const QPointer<QObject> &screen : m_screens) {
        if (screen)
            result.append(screen.data());
    }
    return result;
}

int PresentationStack::count() const
{
    // screens() takes the mutex, which is not recursive, so this must not be called with it held.
    return int(screens().size());
}

bool PresentationStack::contains(QObject *screen) const
{
    return screen && screens().contains(screen);
}

QObject *PresentationStack::top() const
{
    const QList<QObject *> all = screens();
    return all.isEmpty() ? nullptr : all.last();
}

void PresentationStack::append(QObject *screen)
{
    QMutexLocker lock(&m_mutex);
    m_screens.removeIf([](const QPointer<QObject> &p) { return p.isNull(); });
    m_screens.append(screen);
}

void PresentationStack::remove(QObject *screen)
{
    QMutexLocker lock(&m_mutex);
    m_screens.removeIf([screen](const QPointer<QObject> &p) { return p.isNull() || p.data() == screen; });
}

void PresentationStack::removeLast()
{
    QMutexLocker lock(&m_mutex);
    // Null entries go first: with [A, B, null], dropping the last entry directly would leave B on
    // top.
    m_screens.removeIf([](const QPointer<QObject> &p) { return p.isNull(); });
    if (!m_screens.isEmpty())
        m_screens.removeLast();
}

void PresentationStack::clear()
{
    QMutexLocker lock(&m_mutex);
    m_screens.clear();
}
