#pragma once

#include "core/capture/SCSelectionBorder.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A picture fitted into the view (aspect kept) and centred; the scaled copy is
// made once per view size. The crop window's plain view.
class FittedImageView : public QWidget
{
    Q_OBJECT
public:
    explicit FittedImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    // Where the picture lies in the view (y-down).
    QRect pictureRect() const;
    // What the view shows inside the rectangle (y-down), one pixel per point.
    QImage grabArea(const QRect &area);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QPixmap m_scaled;
    QSize m_scaledFor;
};

// The plain view with the crop selection over it: the selection starts at
// (100, 100, 200, 200) measured from the lower-left corner, in points; a press
// moves or resizes it until the release.
class CropImageView : public FittedImageView
{
    Q_OBJECT
public:
    explicit CropImageView(QWidget *parent = nullptr);

    SCSelectionBorder &cropMarker() { return m_cropMarker; }
    const SCSelectionBorder &cropMarker() const { return m_cropMarker; }
    bool isDrawCropMarker() const { return m_isDrawCropMarker; }
    void setIsDrawCropMarker(bool draw);

Q_SIGNALS:
    // After every step of a drag.
    void selectionChanged(const QRectF &selection);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF yUp(const QPointF &position) const;

    SCSelectionBorder m_cropMarker;
    bool m_isDrawCropMarker = true;
    bool m_tracking = false;
};
