/*
 * Paints a picture fitted into its view and, in the derived view, a crop selection over it that
 * the mouse drags. Both painting and any caller that needs the picture's place go through
 * pictureRect(). Mouse positions are flipped to y-up before they reach the selection border, which
 * keeps the selection and handles each press, move and release.
 */
#include "ui/capture/CropImageView.h"

#include <QMouseEvent>
#include <QPainter>

FittedImageView::FittedImageView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void FittedImageView::setImage(const QImage &image)
{
    m_image = image;
    m_scaled = QPixmap();
    // An invalid size matches no target, so the next paint rescales even when the new picture fits
    // the same rectangle.
    m_scaledFor = QSize();
    update();
}

QRect FittedImageView::pictureRect() const
{
    if (m_image.isNull())
        return {};
    // An 800 × 400 picture in a 400 × 400 view fits as 400 × 200 and lies at (0, 100).
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QImage FittedImageView::grabArea(const QRect &area)
{
    QImage shot(area.size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::transparent);
    // An empty area gives a null image, which cannot be painted on; it is returned as it is.
    if (shot.isNull())
        return shot;
    QPainter painter(&shot);
    // Leaving out the window background flag keeps the parts beside the picture transparent.
    // Rendering goes through paintEvent(), so a crop view's marker lands in the shot unless it was
    // switched off before.
    render(&painter, QPoint(), QRegion(area), QWidget::DrawChildren);
    return shot;
}

void FittedImageView::paintEvent(QPaintEvent *)
{
    const QRect target = pictureRect();
    if (target.isEmpty())
        return;
    // Smooth scaling is costly and a drag repaints at every step, so the scaled copy is reused
    // until the target size changes.
    if (m_scaledFor != target.size()) {
        m_scaled =
            QPixmap::fromImage(m_image.size() == target.size()
                                   ? m_image
                                   : m_image.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaledFor = target.size();
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), m_scaled);
}

CropImageView::CropImageView(QWidget *parent) : FittedImageView(parent)
{
    m_cropMarker.setSelectedRect(QRectF(100, 100, 200, 200));
}

void CropImageView::setIsDrawCropMarker(bool draw)
{
    m_isDrawCropMarker = draw;
    update();
}

void CropImageView::paintEvent(QPaintEvent *event)
{
    FittedImageView::paintEvent(event);
    if (!m_isDrawCropMarker)
        return;
    QPainter painter(this);
    m_cropMarker.drawContent(painter, QSizeF(size()));
}

QPointF CropImageView::yUp(const QPointF &position) const
{
    // In a view 400 high, a press at y 100 from the top becomes 300 from the bottom.
    return {position.x(), height() - position.y()};
}

void CropImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_tracking = true;
    m_cropMarker.mousePressed(yUp(event->position()), QSizeF(size()));
    update();
}

void CropImageView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves count only between a left press and its release; with mouse tracking on they would
    // arrive without a button too.
    if (!m_tracking)
        return;
    m_cropMarker.mouseMoved(yUp(event->position()), QSizeF(size()));
    update();
    Q_EMIT selectionChanged(m_cropMarker.selectedRect());
}

void CropImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button during a drag leaves the drag running.
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    m_cropMarker.mouseReleased(yUp(event->position()), QSizeF(size()));
    update();
    Q_EMIT selectionChanged(m_cropMarker.selectedRect());
}
