#pragma once

#include <QRect>

class QWidget;
class ViewController;

// The top bar's transient popovers (account menu, notifications, media
// picker): a Qt::Popup window under an anchor rectangle of a view, closed by
// a click outside it or by Escape. Nothing is recorded on the presentation stack.
namespace HeaderPopover {

// Shows the screen (loaded first) as a popover below the rectangle of the
// anchor view; the popover deletes itself when it closes.
void show(ViewController *content, QWidget *anchor, const QRect &anchorRect);
// The open popover made from that storyboard scene, or none.
ViewController *openPopover(const QString &sceneIdentifier);

} // namespace HeaderPopover
