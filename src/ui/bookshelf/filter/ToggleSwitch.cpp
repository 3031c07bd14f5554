/*
 * Paints a two-state switch by hand on a checkable button; the base class keeps the state and
 * flips it on a click.
 */
#include "ui/bookshelf/filter/ToggleSwitch.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::setTintColor(const QColor &colour)
{
    m_tint = colour;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    return {40, 22};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize track = sizeHint().boundedTo(size());
    const QRectF rect(0, (height() - track.height()) / 2.0, track.width(), track.height());
    const qreal radius = rect.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? m_tint : QColor(200, 200, 200));
    painter.drawRoundedRect(rect, radius, radius);
    // The knob keeps 2 points from the track's edge: a 40 × 22 track gives a knob of 18, at x 2
    // when off and at 40 - 18 - 2 = 20 when on.
    const qreal knob = rect.height() - 4;
    const qreal x = isChecked() ? rect.right() - knob - 2 : rect.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, rect.top() + 2, knob, knob));
}
