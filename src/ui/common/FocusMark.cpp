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
    QWidget *marked = focused && parentWidget()->isAncestorOf(focused) ? m_target(focused) : nullptr;
    if (m_marked != marked) {
        if (m_marked)
            m_marked->removeEventFilter(this);
        m_marked = marked;
        if (m_marked)
            m_marked->installEventFilter(this);
    }
    place();
}

void FocusMark::place()
{
    if (!m_marked || !m_marked->isVisible()) {
        hide();
        return;
    }
    const QPoint origin = m_marked->mapTo(parentWidget(), QPoint(0, 0));
    setGeometry(QRect(origin, m_marked->size()).adjusted(-kRing - 1, -kRing - 1, kRing + 1, kRing + 1));
    show();
    raise();
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_marked && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                event->type() == QEvent::Show || event->type() == QEvent::Hide))
        place();
    return QWidget::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 122, 255), kRing));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
}
