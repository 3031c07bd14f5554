#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;
class QPainterPath;

// One rectangular selection laid over a view: its rectangle, its look and its
// mouse tracking. Coordinates are y-up, in points, with the view's bounds at
// (0, 0, width, height): the owning widget turns its y-down positions with
// y = height − y before handing them over, and painting turns them back.
// Main thread only.
class SCSelectionBorder
{
public:
    enum DashStyle : qint64 { SCDashStyleSolid = 0, SCDashStyleShortDash = 1, SCDashStyleLongDash = 2 };
    enum Handle : int {
        SCSelectionHandleNone = 0,
        SCSelectionHandleMinXMinY = 1,
        SCSelectionHandleMidXMinY = 2,
        SCSelectionHandleMaxXMinY = 3,
        SCSelectionHandleMinXMidY = 4,
        SCSelectionHandleMaxXMidY = 5,
        SCSelectionHandleMinXMaxY = 6,
        SCSelectionHandleMidXMaxY = 7,
        SCSelectionHandleMaxXMaxY = 8,
    };
    enum class Tracking { Idle, Moving, Resizing };

    SCSelectionBorder();

    // Border colour := colour; fill colour := it at alpha 0.2. The handle colour stays.
    void setColors(const QColor &color);

    qint64 dashStyle() const { return m_dashStyle; }
    void setDashStyle(qint64 style) { m_dashStyle = style; }
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color) { m_borderColor = color; }
    // Invalid when unset: the palette's button colour is used.
    QColor handleColor() const { return m_handleColor; }
    void setHandleColor(const QColor &color) { m_handleColor = color; }
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color) { m_fillColor = color; }
    bool isDrawingFill() const { return m_drawingFill; }
    void setDrawingFill(bool on) { m_drawingFill = on; }
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width) { m_borderWidth = width; }
    // Width and height must be positive; not checked.
    QSizeF aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(const QSizeF &ratio) { m_aspectRatio = ratio; }
    bool canLockAspectRatio() const { return m_lockAspectRatio; }
    // Turning the lock on reshapes the selection at once to the ratio (width follows height).
    void setLockAspectRatio(bool lock);
    // Stored only: resizing enforces no minimum.
    QSizeF minSize() const { return m_minSize; }
    void setMinSize(const QSizeF &size) { m_minSize = size; }
    QRectF selectedRect() const { return m_selectedRect; }
    void setSelectedRect(const QRectF &rect) { m_selectedRect = rect; }
    bool isDrawingHandles() const { return m_drawingHandles; }
    void setDrawingHandles(bool on) { m_drawingHandles = on; }
    // Stored only: drawContent never draws grid lines.
    bool isDrawingGrids() const { return m_drawingGrids; }
    void setDrawingGrids(bool on) { m_drawingGrids = on; }
    bool canDrawOffView() const { return m_drawingOffView; }
    void setDrawingOffView(bool on) { m_drawingOffView = on; }
    quint32 gridLineNumber() const { return m_gridLineNumber; }
    void setGridLineNumber(quint32 number) { m_gridLineNumber = number; }

    // Painting into a y-down painter over a view of the given size: the wash
    // outside the selection (even-odd, a 1-point margin left clear), the
    // 1-point inner frame, the border and the handles.
    void drawContent(QPainter &painter, const QSizeF &viewSize) const;
    // The border's rectangle path (y-up) and its pen's dash pattern in pen
    // widths (empty for a solid line).
    QPainterPath bezierPathForDrawing() const;
    QList<qreal> dashPattern() const;
    void drawHandles(QPainter &painter, const QSizeF &viewSize) const;
    void drawHandle(QPainter &painter, const QSizeF &viewSize, const QPointF &point) const;
    // Grid lines over a rectangle measured from (0, 0), as the selection
    // itself never draws them.
    static void drawGrids(QPainter &painter, const QSizeF &viewSize, const QRectF &rect, quint32 lineNumber);

    // Tracking: press, moves, release (the release's position is the last
    // step). The view's bounds are (0, 0, viewSize).
    void mousePressed(const QPointF &point, const QSizeF &viewSize);
    void mouseMoved(const QPointF &point, const QSizeF &viewSize);
    void mouseReleased(const QPointF &point, const QSizeF &viewSize);
    Tracking tracking() const { return m_tracking; }
    int trackedHandle() const { return m_trackedHandle; }

    // The steps the tracking uses, open for tests of the edge lists.
    bool mouseIsInFrame(const QPointF &point, int *handle) const;
    static int handleAtPoint(const QPointF &point, const QRectF &frame);
    static bool isPointWithinHandle(const QPointF &point, int handle, const QRectF &frame);
    static QPointF locationOfHandle(int handle, const QRectF &frame);
    static bool isPointWithinHandleAtPoint(const QPointF &point, const QPointF &handlePoint);
    void translateBy(qreal dx, qreal dy, const QSizeF &viewSize);
    int resizeByMovingHandle(int handle, QPointF point, const QSizeF &viewSize);
    QRectF frameRectForGraphicBounds(QRectF rect, bool locked) const;
    QRectF frameRectForGraphicBounds(QRectF rect, bool locked, int handle, const QSizeF &viewSize) const;

    static int mirroredAcrossX(int handle);
    static int mirroredAcrossY(int handle);

private:
    void trackTo(const QPointF &point, const QSizeF &viewSize);

    qint64 m_dashStyle = SCDashStyleShortDash;
    QColor m_borderColor;
    QColor m_handleColor;
    QColor m_fillColor;
    bool m_drawingFill = true;
    qreal m_borderWidth = 1.0;
    QSizeF m_aspectRatio{1, 1};
    bool m_lockAspectRatio = false;
    QSizeF m_minSize{100, 100};
    QRectF m_selectedRect;
    bool m_drawingHandles = true;
    bool m_drawingGrids = true;
    bool m_drawingOffView = false;
    quint32 m_gridLineNumber = 2;

    Tracking m_tracking = Tracking::Idle;
    int m_trackedHandle = SCSelectionHandleNone;
    QPointF m_lastPoint;
};
