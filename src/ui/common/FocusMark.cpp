/*
 * Draws a ring round the widget that the target function picks for the current keyboard focus.
 * Each application focus change leads to follow(), which moves the event filters to the new widget
 * and its enclosing boxes. Both follow() and those filters end in place(), which alone decides
 * whether the ring shows and where.
 */
#include "ui/common/FocusMark.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {

constexpr int kRing = 2;

} // namespace

FocusMark::FocusMark(QWidget *screen, Target target) : QWidget(screen), m_target(std::move(target))
{
    setObjectName(QStringLiteral("focusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
}

void FocusMark::follow(QWidget *focused)
{
    // Focus that is lost, or that goes outside this screen, gives no widget and so hides the ring.
    QWidget *marked = focused && parentWidget()->isAncestorOf(focused) ? m_target(focused) : nullptr;
    if (m_marked != marked) {
        // Boxes may have been destroyed since they were watched; the guarded pointers skip those.
        for (const QPointer<QWidget> &watched : std::as_const(m_watched)) {
            if (watched)
                watched->removeEventFilter(this);
        }
        m_watched.clear();
        m_marked = marked;
        // A widget gets no move event when a box around it moves, so every box up to the screen is
        // watched too.
        for (QWidget *box = marked; box && box != parentWidget(); box = box->parentWidget()) {
            box->installEventFilter(this);
            m_watched.append(box);
        }
    }
    // Also runs when the marked widget is unchanged, which raises the ring above siblings again.
    place();
}

void FocusMark::place()
{
    if (!m_marked || !m_marked->isVisible()) {
        hide();
        return;
    }
    // The ring reaches 3 pixels out on each side: a 100 × 30 widget at (0, 50) gives (-3, 47, 106,
    // 36), cut by the screen to (0, 47, 103, 36).
    const QPoint origin = m_marked->mapTo(parentWidget(), QPoint(0, 0));
    // Within the screen: a widget along its edge gets its ring whole, drawn just inside the edge.
    setGeometry(QRect(origin, m_marked->size())
                    .adjusted(-kRing - 1, -kRing - 1, kRing + 1, kRing + 1)
                    .intersected(parentWidget()->rect()));
    show();
    raise();
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide) &&
        m_watched.contains(qobject_cast<QWidget *>(watched)))
        place();
    return QWidget::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 122, 255), kRing));
    painter.setBrush(Qt::NoBrush);
    // A 2 pixel pen paints 1 pixel to each side of its line, so an inset of 1.5 keeps the whole
    // stroke inside the widget with half a pixel left for smoothing.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}
