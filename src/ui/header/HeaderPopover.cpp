/*
 * Turns a screen into a popup window under an anchor and later finds it again through Qt's active
 * popup, so no pointer to it has to be kept.
 */
#include "ui/header/HeaderPopover.h"

#include "ui/shell/ViewController.h"

#include <QApplication>
#include <QScreen>

namespace HeaderPopover {

void show(ViewController *content, QWidget *anchor, const QRect &anchorRect)
{
    // The caller's size is noted first and applied again after loading, which might otherwise
    // replace it.
    const QSize size = content->size();
    content->setParent(anchor ? anchor->window() : nullptr, Qt::Popup);
    content->setAttribute(Qt::WA_DeleteOnClose);
    content->loadViewIfNeeded();
    content->resize(size);
    if (anchor) {
        // Centred under the rectangle's lower edge, kept on the anchor's screen.
        const QPoint below = anchor->mapToGlobal(QPoint(anchorRect.center().x(), anchorRect.bottom() + 1));
        QPoint topLeft(below.x() - size.width() / 2, below.y() + 4);
        if (const QScreen *screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // For a popover wider than the screen, qMax keeps the upper bound from falling below
            // the lower one, and the popover starts at the left edge.
            topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - size.width())));
        }
        content->move(topLeft);
    }
    content->show();
}

ViewController *openPopover(const QString &sceneIdentifier)
{
    auto *popup = qobject_cast<ViewController *>(QApplication::activePopupWidget());
    if (popup && popup->storyboardIdentifier() == sceneIdentifier)
        return popup;
    return nullptr;
}

} // namespace HeaderPopover
