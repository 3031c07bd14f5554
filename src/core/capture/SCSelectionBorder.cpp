/*
 * Paints a selection rectangle over a view and changes it as the mouse drags. A press picks moving
 * or resizing from where the point falls, later steps go through trackTo to translateBy or
 * resizeByMovingHandle, and the release runs one last step before going idle. Both write
 * m_selectedRect, which drawContent reads; nothing here asks for a repaint. Hit-testing and
 * painting share kHandleHalfSize, which keeps the drawn squares and the clickable areas alike.
 */
#include "core/capture/SCSelectionBorder.h"

#include "core/capture/CaptureLog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

namespace {

constexpr qreal kHandleHalfSize = 5.0;

QColor paletteColor(QPalette::ColorRole role)
{
    return QGuiApplication::palette().color(QPalette::Active, role);
}

// Painting happens in the selection's own y-up coordinates.
void flipToYUp(QPainter &painter, const QSizeF &viewSize)
{
    // The move must come before the flip: with a height of 100, y = 30 lands at 100 − 30 = 70. The
    // other way round it would land at −130, off the view.
    painter.translate(0, viewSize.height());
    painter.scale(1, -1);
}

} // namespace

SCSelectionBorder::SCSelectionBorder()
{
    setColors(paletteColor(QPalette::Highlight));
}

void SCSelectionBorder::setColors(const QColor &color)
{
    m_borderColor = color;
    QColor fill = m_borderColor;
    fill.setAlphaF(0.2f);
    m_fillColor = fill;
}

void SCSelectionBorder::setLockAspectRatio(bool lock)
{
    m_lockAspectRatio = lock;
    // The origin and height stay: a 30 by 50 selection at ratio 2:1 becomes 100 by 50. No view
    // size is known here, so the new width is not held inside the view.
    if (lock)
        m_selectedRect = frameRectForGraphicBounds(m_selectedRect, true);
}

QPainterPath SCSelectionBorder::bezierPathForDrawing() const
{
    QPainterPath path;
    path.addRect(m_selectedRect);
    return path;
}

QList<qreal> SCSelectionBorder::dashPattern() const
{
    QList<qreal> points;
    if (m_dashStyle == SCDashStyleShortDash)
        points = {5, 5};
    else if (m_dashStyle == SCDashStyleLongDash)
        points = {8, 3, 8, 8, 3, 8}; // the odd pattern 8, 3, 8 repeated, as Qt wants an even count
    // Qt measures dashes in pen widths.
    const qreal width = m_borderWidth > 0 ? m_borderWidth : 1.0;
    // Dividing keeps the dashes equally long at any border width: {5, 5} at width 2 becomes {2.5,
    // 2.5}, which Qt multiplies back to 5. A width of zero or less counts as 1.
    for (qreal &length : points)
        length /= width;
    return points;
}

void SCSelectionBorder::drawContent(QPainter &painter, const QSizeF &viewSize) const
{
    painter.save();
    flipToYUp(painter, viewSize);
    const QRectF r = m_selectedRect;
    if (m_drawingFill && r.width() > 0 && r.height() > 0) {
        QPainterPath wash;
        wash.addRect(QRectF(QPointF(0, 0), viewSize).adjusted(1, 1, -1, -1));
        wash.addRect(r);
        // Points inside both rectangles are covered twice and stay clear under the odd-even rule;
        // those outside the selection are covered once and filled.
        wash.setFillRule(Qt::OddEvenFill);
        painter.fillPath(wash, m_fillColor);
        // A 1-point frame along the inside of the selection.
        const qreal side = std::min<qreal>(1.0, std::min(r.width(), r.height()));
        painter.fillRect(QRectF(r.x(), r.y(), r.width(), side), m_fillColor);
        painter.fillRect(QRectF(r.x(), r.y() + r.height() - side, r.width(), side), m_fillColor);
        // The side strips leave out the corners, where the translucent colour would show stronger
        // if painted twice.
        painter.fillRect(QRectF(r.x(), r.y() + side, side, r.height() - 2 * side), m_fillColor);
        painter.fillRect(QRectF(r.x() + r.width() - side, r.y() + side, side, r.height() - 2 * side), m_fillColor);
    }
    QPen pen(m_borderColor, m_borderWidth);
    // Qt's default square cap would lengthen each dash at both ends and eat into the gaps.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    const QList<qreal> dashes = dashPattern();
    if (!dashes.isEmpty())
        pen.setDashPattern(dashes);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(bezierPathForDrawing());
    painter.restore();
    // Handles come after the restore because drawHandle flips the painter itself; a second flip on
    // top of the first would cancel it and put the squares at mirrored heights.
    if (m_drawingHandles)
        drawHandles(painter, viewSize);
}

void SCSelectionBorder::drawHandles(QPainter &painter, const QSizeF &viewSize) const
{
    const QRectF r = m_selectedRect;
    const qreal minX = r.x(), midX = r.x() + 0.5 * r.width(), maxX = r.x() + r.width();
    const qreal minY = r.y(), midY = r.y() + 0.5 * r.height(), maxY = r.y() + r.height();
    QList<QPointF> points;
    if (m_lockAspectRatio)
        points = {{minX, minY}, {maxX, minY}, {minX, maxY}, {maxX, maxY}};
    else
        points = {{minX, minY}, {midX, minY}, {maxX, minY}, {minX, midY},
                  {maxX, midY}, {minX, maxY}, {midX, maxY}, {maxX, maxY}};
    for (const QPointF &point : points)
        drawHandle(painter, viewSize, point);
}

void SCSelectionBorder::drawHandle(QPainter &painter, const QSizeF &viewSize, const QPointF &point) const
{
    painter.save();
    flipToYUp(painter, viewSize);
    // Aligned to whole pixels so the square stays sharp.
    const QRectF square(std::round(point.x() - kHandleHalfSize), std::round(point.y() - kHandleHalfSize),
                        2 * kHandleHalfSize, 2 * kHandleHalfSize);
    painter.fillRect(square.translated(1, 1), paletteColor(QPalette::Shadow));
    painter.fillRect(square, m_handleColor.isValid() ? m_handleColor : paletteColor(QPalette::Button));
    painter.restore();
}

void SCSelectionBorder::drawGrids(QPainter &painter, const QSizeF &viewSize, const QRectF &rect, quint32 lineNumber)
{
    painter.save();
    flipToYUp(painter, viewSize);
    painter.setPen(QPen(paletteColor(QPalette::Mid), 1.0));
    const float width = float(rect.width());
    const float height = float(rect.height());
    const float x0 = float(rect.x());
    const float y0 = float(rect.y());
    // The lines part the rectangle into lineNumber + 1 equal bands: two lines over a height of 90
    // lie 30 and 60 from its minimum-y edge. Zero draws nothing.
    for (quint32 i = 1; i <= lineNumber; ++i) {
        const float y = y0 + height * float(i) / float(lineNumber + 1);
        painter.drawLine(QPointF(x0, y), QPointF(x0 + width - 1, y));
        const float x = x0 + width * float(i) / float(lineNumber + 1);
        painter.drawLine(QPointF(x, y0), QPointF(x, y0 + height - 1));
    }
    painter.restore();
}

// Tracking.

void SCSelectionBorder::mousePressed(const QPointF &point, const QSizeF &viewSize)
{
    Q_UNUSED(viewSize);
    int handle = SCSelectionHandleNone;
    const bool inside = mouseIsInFrame(point, &handle);
    m_lastPoint = point;
    // A handle wins over the inside, so a press on a corner's square resizes even within the
    // selection. A press that hits neither also enters Resizing, with handle None, for which no
    // edge moves.
    if (inside && handle == SCSelectionHandleNone) {
        m_drawingHandles = false;
        m_tracking = Tracking::Moving;
    } else {
        m_trackedHandle = handle;
        m_tracking = Tracking::Resizing;
    }
}

void SCSelectionBorder::mouseMoved(const QPointF &point, const QSizeF &viewSize)
{
    trackTo(point, viewSize);
}

void SCSelectionBorder::mouseReleased(const QPointF &point, const QSizeF &viewSize)
{
    // The last step has to run before the state is cleared, as trackTo acts on m_tracking. A move
    // hid the handles at the press, so they come back below.
    trackTo(point, viewSize);
    if (m_tracking == Tracking::Moving)
        m_drawingHandles = true;
    m_tracking = Tracking::Idle;
    m_trackedHandle = SCSelectionHandleNone;
}

void SCSelectionBorder::trackTo(const QPointF &point, const QSizeF &viewSize)
{
    if (m_tracking == Tracking::Moving) {
        if (point != m_lastPoint) {
            translateBy(point.x() - m_lastPoint.x(), point.y() - m_lastPoint.y(), viewSize);
            m_lastPoint = point;
        }
    } else if (m_tracking == Tracking::Resizing) {
        // Every step runs, moved or not.
        m_trackedHandle = resizeByMovingHandle(m_trackedHandle, point, viewSize);
    }
}

// The handle is looked up even for points outside the frame, since the squares reach 5 units
// beyond its edges. A null handle pointer skips the lookup.
bool SCSelectionBorder::mouseIsInFrame(const QPointF &point, int *handle) const
{
    const QRectF r = m_selectedRect;
    const bool inside =
        point.x() >= r.x() && point.x() < r.x() + r.width() && point.y() >= r.y() && point.y() < r.y() + r.height();
    if (handle)
        *handle = handleAtPoint(point, r);
    return inside;
}

int SCSelectionBorder::handleAtPoint(const QPointF &point, const QRectF &frame)
{
    // The lowest number wins where handles overlap; on an empty rectangle all eight share one
    // point and handle 1 is returned.
    for (int handle = SCSelectionHandleMinXMinY; handle <= SCSelectionHandleMaxXMaxY; ++handle) {
        if (isPointWithinHandle(point, handle, frame))
            return handle;
    }
    return SCSelectionHandleNone;
}

bool SCSelectionBorder::isPointWithinHandle(const QPointF &point, int handle, const QRectF &frame)
{
    return isPointWithinHandleAtPoint(point, locationOfHandle(handle, frame));
}

QPointF SCSelectionBorder::locationOfHandle(int handle, const QRectF &frame)
{
    const qreal x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    switch (handle) {
    case SCSelectionHandleMinXMinY:
        return {x, y};
    case SCSelectionHandleMidXMinY:
        return {x + 0.5 * w, y};
    case SCSelectionHandleMaxXMinY:
        return {x + w, y};
    case SCSelectionHandleMinXMidY:
        return {x, y + 0.5 * h};
    case SCSelectionHandleMaxXMidY:
        return {x + w, y + 0.5 * h};
    case SCSelectionHandleMinXMaxY:
        return {x, y + h};
    case SCSelectionHandleMidXMaxY:
        return {x + 0.5 * w, y + h};
    case SCSelectionHandleMaxXMaxY:
        return {x + w, y + h};
    default:
        qCWarning(lcCapture) << "Unknown handle";
        return {0, 0};
    }
}

bool SCSelectionBorder::isPointWithinHandleAtPoint(const QPointF &point, const QPointF &handlePoint)
{
    // The lower bounds belong to the square and the upper ones do not: a handle at 10 takes 5 but
    // not 15.
    return handlePoint.x() - kHandleHalfSize <= point.x() && point.x() < handlePoint.x() + kHandleHalfSize &&
           handlePoint.y() - kHandleHalfSize <= point.y() && point.y() < handlePoint.y() + kHandleHalfSize;
}

void SCSelectionBorder::translateBy(qreal dx, qreal dy, const QSizeF &viewSize)
{
    qreal x = m_selectedRect.x() + dx, y = m_selectedRect.y() + dy;
    const qreal w = m_selectedRect.width(), h = m_selectedRect.height();
    if (!m_drawingOffView) {
        if (x < 0)
            x = 0;
        if (y < 0)
            y = 0;
        // The upper limits are applied last, so they win when the selection is larger than the
        // view: a width of 120 in a view of 100 turns x = 0 into −20.
        if (x + w > viewSize.width())
            x -= x + w - viewSize.width();
        if (y + h > viewSize.height())
            y -= y + h - viewSize.height();
    }
    m_selectedRect = QRectF(x, y, w, h);
}

int SCSelectionBorder::mirroredAcrossX(int handle)
{
    // Indexed by handle number: 1 and 3, 4 and 5, 6 and 8 swap, while 2 and 7 lie midway and map
    // to themselves.
    static constexpr int mirror[] = {0, 3, 2, 1, 5, 4, 8, 7, 6};
    return handle >= 0 && handle <= 8 ? mirror[handle] : handle;
}

int SCSelectionBorder::mirroredAcrossY(int handle)
{
    static constexpr int mirror[] = {0, 6, 7, 8, 4, 5, 1, 2, 3};
    return handle >= 0 && handle <= 8 ? mirror[handle] : handle;
}

// Moves the edges the handle belongs to and returns the handle now under the pointer, which
// changes when an edge is dragged past its opposite. The next step must be given the returned
// number, or the wrong edge would follow the pointer.
int SCSelectionBorder::resizeByMovingHandle(int handle, QPointF point, const QSizeF &viewSize)
{
    int result = handle;
    qreal x = m_selectedRect.x(), y = m_selectedRect.y(), w = m_selectedRect.width(), h = m_selectedRect.height();
    if (!m_drawingOffView) {
        point.setX(std::clamp<qreal>(point.x(), 0, viewSize.width()));
        point.setY(std::clamp<qreal>(point.y(), 0, viewSize.height()));
    }
    switch (handle) {
    case 1:
    case 4:
    case 6:
        w = (x + w) - point.x();
        x = point.x();
        break;
    case 3:
    case 5:
    case 8:
        w = point.x() - x;
        break;
    default:
        break;
    }
    // The edge has crossed its opposite. Handle 1 of a selection from x = 10 to 30, dragged to 40,
    // gives w = −10 and x = 40; this turns them into w = 10 and x = 30, with handle 3.
    if (w < 0) {
        result = mirroredAcrossX(handle);
        w = -w;
        x -= w;
    }
    switch (handle) {
    case 1:
    case 2:
    case 3:
        h = (y + h) - point.y();
        y = point.y();
        break;
    case 6:
    case 7:
    case 8:
        h = point.y() - y;
        break;
    default:
        break;
    }
    if (h < 0) {
        // Starts from result, not handle, so a corner dragged past both opposite edges is mirrored
        // twice: 1 becomes 3, then 8.
        result = mirroredAcrossY(result);
        h = -h;
        y -= h;
    }
    // Until this assignment m_selectedRect holds the rectangle from before the step; the locked
    // case for handle 1 reads its maximum-y edge.
    m_selectedRect = frameRectForGraphicBounds(QRectF(x, y, w, h), m_lockAspectRatio, result, viewSize);
    return result;
}

QRectF SCSelectionBorder::frameRectForGraphicBounds(QRectF rect, bool locked) const
{
    if (locked)
        rect.setWidth(rect.height() * (m_aspectRatio.width() / m_aspectRatio.height()));
    return rect;
}

QRectF SCSelectionBorder::frameRectForGraphicBounds(QRectF rect, bool locked, int handle, const QSizeF &viewSize) const
{
    if (!locked)
        return rect;
    const qreal ratio = m_aspectRatio.width() / m_aspectRatio.height();
    qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // Handles 1 and 6 have already moved x to the pointer, so their width stands to keep the
    // opposite edge in place, and the height follows it. The others take the width from the
    // height: at ratio 2, a height of 30 gives 60.
    switch (handle) {
    case 6:
        h = w / ratio;
        break;
    case 1:
        // The maximum-y edge stays where it was.
        h = w / ratio;
        y = (m_selectedRect.y() + m_selectedRect.height()) - h;
        break;
    default:
        w = h * ratio;
        break;
    }
    // Each cut shortens one side and works out the other again from the ratio. At ratio 2, y = 80
    // and h = 40 in a view 100 high, h becomes 20 and w 40.
    if (!m_drawingOffView) {
        if (y + h > viewSize.height()) {
            h -= y + h - viewSize.height();
            w = h * ratio;
        }
        if (y < 0)
            y = 0;
        if (x + w > viewSize.width()) {
            w -= x + w - viewSize.width();
            h = w / ratio;
        }
    }
    return QRectF(x, y, w, h);
}
