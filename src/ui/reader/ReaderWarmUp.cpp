/*
 * Holds a task back until input has been quiet for kRestMs: a filter on the application's events
 * restarts a single-shot timer. Each waiting object deletes itself after its run, and a static
 * list of guarded pointers lets cancelWaiting delete those still pending.
 */
#include "ui/reader/ReaderWarmUp.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

QList<QPointer<QObject>> &waiting()
{
    static QList<QPointer<QObject>> tasks;
    return tasks;
}

class InputRest : public QObject
{
public:
    explicit InputRest(std::function<void()> task) : QObject(qApp), m_task(std::move(task))
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(ReaderWarmUp::kRestMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Taken off first, so input handled while the task runs cannot start the timer again.
            qApp->removeEventFilter(this);
            if (m_task)
                std::exchange(m_task, nullptr)();
            deleteLater();
        });
        qApp->installEventFilter(this);
        m_timer.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // A key 400 ms into the wait moves the run to 900 ms.
            m_timer.start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_task;
    QTimer m_timer;
};

} // namespace

namespace ReaderWarmUp {

void whenInputRests(std::function<void()> task)
{
    if (!qApp || !task)
        return;
    // Finished objects have turned null in the list; without this it would only grow.
    waiting().removeAll(nullptr);
    waiting().append(new InputRest(std::move(task)));
}

void cancelWaiting()
{
    for (const QPointer<QObject> &task : std::exchange(waiting(), {}))
        delete task.data();
}

} // namespace ReaderWarmUp
