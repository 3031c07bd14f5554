/*
 * Paints two small widgets by hand: a filled box with an optional border, and a turning wheel.
 * Their setters and the wheel's timer change fields and ask for a repaint with update(); the paint
 * events read those fields and change nothing.
 */
#include "ui/details/DetailBox.h"

#include <QPainter>
#include <QTimerEvent>

DetailBox::DetailBox(QWidget *parent) : QWidget(parent) {}

void DetailBox::setFillColor(const QColor &color)
{
    if (m_fill == color)
        return;
    m_fill = color;
    update();
}

void DetailBox::setBorderColor(const QColor &color)
{
    if (m_border == color)
        return;
    m_border = color;
    update();
}

void DetailBox::setBorderWidth(int width)
{
    m_borderWidth = width;
    update();
}

void DetailBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_fill);
    if (m_borderWidth > 0 && m_border.alpha() > 0) {
        QPen pen(m_border);
        pen.setWidth(m_borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        // The pen straddles its path, so the path is moved in to keep the stroke inside. At width
        // 3 in a 100-wide box it runs from 1 to 98 and covers pixels 0-2 and 97-99.
        const int half = m_borderWidth / 2;
        painter.drawRect(
            rect().adjusted(half, half, -half - (m_borderWidth % 2 ? 1 : 0), -half - (m_borderWidth % 2 ? 1 : 0)));
    }
}

DetailSpinner::DetailSpinner(QWidget *parent) : QWidget(parent) {}

void DetailSpinner::startAnimation()
{
    // An id of 0 means stopped, so a second start does not leave an extra timer running.
    if (!m_timer)
        m_timer = startTimer(80);
}

void DetailSpinner::stopAnimation()
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void DetailSpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Twelve steps of 80 ms make a full turn in about a second.
    m_angle = (m_angle + 30) % 360;
    update();
}

void DetailSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    QPen track(QColor(200, 200, 200), 3);
    painter.setPen(track);
    painter.drawEllipse(box);
    QPen arc(QColor(46, 191, 222), 3);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arcs in sixteenths of a degree, anticlockwise; the minus sign makes the 100-degree
    // arc travel clockwise.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}
