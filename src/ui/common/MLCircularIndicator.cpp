/*
 * Paints a fraction as layers on one centre: the wedge, a faint white disc that marks the
 * remainder, an optional inner disc that leaves a ring, and the text on top. The text comes from
 * the delegate on each paint, and the indicator installs itself in that role through
 * awakeFromNib(), which the constructor calls. arcSweep() turns pairs of angles into the signed
 * sweep that QPainterPath::arcTo() expects.
 */
#include "ui/common/MLCircularIndicator.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

MLCircularIndicator::MLCircularIndicator(QWidget *parent) : QWidget(parent)
{
    awakeFromNib();
}

void MLCircularIndicator::awakeFromNib()
{
    setIndicatorColor(QColor::fromRgbF(0, 1.0f, 253.0f / 255.0f, 1.0f));
    setBackgroundColor(palette().color(QPalette::Window));
    setIndicatorWidth(-1.0);
    setPercentage(0);
    setDelegate(this);
    setClockwise(true);
    update();
}

void MLCircularIndicator::setPercentage(double fraction)
{
    m_percentage = fraction;
    update();
}

MLIndicatorViewDelegate *MLCircularIndicator::delegate() const
{
    // The raw pointer is handed out only while the QPointer to the same object is set, so a
    // destroyed delegate yields null and no text.
    return m_delegateObject ? m_delegate : nullptr;
}

void MLCircularIndicator::setDelegate(MLIndicatorViewDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    if (!m_delegateObject)
        m_delegate = nullptr;
}

MLAttributedString MLCircularIndicator::updateText(double fraction)
{
    const int whole = int(std::trunc(fraction * 100));
    return {QStringLiteral("%1%").arg(whole), m_stringAttr};
}

double MLCircularIndicator::arcSweep(double startAngle, double endAngle, bool clockwise)
{
    const double difference = clockwise ? startAngle - endAngle : endAngle - startAngle;
    double sweep = std::fmod(difference, 360.0);
    if (sweep < 0)
        sweep += 360.0;
    // Angles a whole turn apart leave a remainder of 0 but mean a full circle: 450 to 90 gives
    // 360, while equal angles stay 0.
    if (sweep == 0 && difference != 0)
        sweep = 360.0;
    return clockwise ? -sweep : sweep;
}

void MLCircularIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = width();
    const double h = height();
    const QPointF centre(w / 2, h / 2);
    const double ringWidth = m_indicatorWidth;
    const double p = m_percentage;

    // Qt's arcs take visual angles (anticlockwise positive, 90 = twelve
    // o'clock) although y grows downwards, so the indicator's angles need no change.
    const auto wedge = [&](double radius, double start, double end) {
        QPainterPath path(centre);
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        path.arcTo(box, start, arcSweep(start, end, m_clockwise));
        path.closeSubpath();
        return path;
    };

    const QColor wedgeColor = m_indicatorColor.isValid() ? m_indicatorColor : QColor(Qt::black);
    const double outer = h / 2 - ringWidth;
    // 450 is twelve o'clock plus one turn. Clockwise, a fraction of 0.25 ends at 360, a sweep of
    // -90; 0 sweeps nothing and 1 the full circle.
    painter.fillPath(wedge(outer, 450, 450 - 360 * p), wedgeColor);
    painter.fillPath(wedge(outer, 450, 90), QColor::fromRgbF(1, 1, 1, 0.2f));
    // Painted over the wedge to cut out its middle: with h = 100 and a width of 10 the wedge has
    // radius 40 and this disc 30, leaving a ring 10 wide.
    if (ringWidth >= 0)
        painter.fillPath(wedge(h / 2 - 2 * ringWidth, 450, 90), m_backgroundColor);

    if (MLIndicatorViewDelegate *source = delegate()) {
        const MLAttributedString text = source->updateText(p);
        QFont font = text.attributes.font.value_or(this->font());
        painter.setFont(font);
        painter.setPen(text.attributes.color.value_or(palette().color(QPalette::WindowText)));
        const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, text.text);
        painter.drawText(QRectF(w / 2 - size.width() / 2, h / 2 - size.height() / 2, size.width(), size.height()),
                         Qt::AlignCenter, text.text);
    }
}
