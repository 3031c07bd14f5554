/*
 * A frameless scroll view that keeps its own horizontal bar but gives up wheel scrolling:
 * viewportEvent routes wheel input to wheelEvent, which re-sends it to the viewport of the nearest
 * enclosing scroll area, or ignores it when there is none.
 */
#include "ui/details/KeloCollectionView.h"

#include <QCoreApplication>
#include <QWheelEvent>

KeloCollectionView::KeloCollectionView(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void KeloCollectionView::wheelEvent(QWheelEvent *event)
{
    // Handed to the nearest enclosing scroll view, which scrolls instead.
    for (QWidget *above = parentWidget(); above; above = above->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(above);
        if (!area)
            continue;
        QWidget *target = area->viewport();
        const QPointF at = target->mapFromGlobal(event->globalPosition());
        // A copy is needed because the local position must be in the target's coordinates.
        QWheelEvent passed(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(), event->buttons(),
                           event->modifiers(), event->phase(), event->inverted(), event->source());
        QCoreApplication::sendEvent(target, &passed);
        // Whether the enclosing area took the copy decides the original's accepted flag.
        event->setAccepted(passed.isAccepted());
        return;
    }
    event->ignore();
}

bool KeloCollectionView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(event));
        return true;
    }
    return QScrollArea::viewportEvent(event);
}
