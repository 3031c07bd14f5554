/*
 * Shows the shared picker's view in a rounded popup and gives the view back when hidden. The view
 * is a child of the popover for that time, and m_picker keeps the picker alive even if its slot is
 * emptied.
 */
#include "ui/capture/BrowseMediaPopover.h"

#include "ui/capture/BrowseMedia_VC.h"

#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

BrowseMediaPopover *BrowseMediaPopover::initWithLocation(QWidget *sourceView)
{
    if (!sourceView)
        return nullptr;
    auto *popover = new BrowseMediaPopover(sourceView, BrowseMedia_VC::sharedInstance());
    popover->show();
    return popover;
}

BrowseMediaPopover::BrowseMediaPopover(QWidget *sourceView, std::shared_ptr<BrowseMedia_VC> picker)
    : QWidget(sourceView->window(), Qt::Popup), m_sourceView(sourceView), m_picker(std::move(picker))
{
    setObjectName(QStringLiteral("browseMediaPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_content = m_picker->view();
    // Read before the layout takes the view in, since a layout may resize it.
    const QSize size = m_content->size();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    m_content->show();
    setFixedSize(size);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 10, 10);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    // Queued, so that the view does not leave the popover while its table is still handling the
    // selection.
    connect(m_picker.get(), &BrowseMedia_VC::optionChosen, this,
            [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });

    // Under the source view, centred on it, kept on its screen.
    const QPoint below = sourceView->mapToGlobal(QPoint(sourceView->width() / 2, sourceView->height()));
    QPoint origin(below.x() - size.width() / 2, below.y());
    if (const QScreen *screen = sourceView->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower, as std::clamp
        // requires. An area from 0 to 1919 and a width of 220 allow x up to 1700.
        origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    }
    move(origin);
}

void BrowseMediaPopover::hideEvent(QHideEvent *event)
{
    // The picker's view outlives the popover: the next popover shows it again.
    if (m_content && m_content->parent() == this) {
        layout()->removeWidget(m_content);
        m_content->setParent(nullptr);
    }
    QWidget::hideEvent(event);
}
