/*
 * Delivers a bookshelf event to at most one screen, the one on top of the presentation stack.
 * topReceiver decides whether that screen takes the event, sendNow hands it over, and send does
 * the same in a later main-queue task. An event without a receiver is dropped, not kept for a
 * screen that comes up later.
 */
#include "core/ui/BookshelfScreenEvents.h"

#include "core/ui/PresentationStack.h"
#include "platform/MainQueue.h"

#include <QPointer>

namespace BookshelfScreens {

BookshelfScreenEvents *topReceiver(unsigned receivers, const QString &productId, DetailTest detailTest,
                                   ScreenKind *kind)
{
    QObject *top = PresentationStack::shared().top();
    const ScreenKind topKind = ScreenInterfaces::kindOf(top);
    auto *screen = qobject_cast<BookshelfScreenEvents *>(top);
    if (!screen)
        return nullptr;
    bool takes = false;
    // Receivers are bits: Grids is 1 | 2 = 3, and 3 & 4 is 0, so a detail screen is passed over,
    // while All (7) reaches it.
    switch (topKind) {
    case ScreenKind::Library:
        takes = receivers & Library;
        break;
    case ScreenKind::Folder:
        takes = receivers & Folder;
        break;
    case ScreenKind::ProductDetail:
        // Exact text comparison: an event about another product is not shown.
        takes = (receivers & Detail) && (detailTest == DetailTest::Any || screen->selectedProductID() == productId);
        break;
    default:
        break;
    }
    if (!takes)
        return nullptr;
    // Written only on success; otherwise the caller's value stays as it was.
    if (kind)
        *kind = topKind;
    return screen;
}

bool sendNow(unsigned receivers, const QString &productId, const Event &event, DetailTest detailTest)
{
    ScreenKind kind = ScreenKind::Other;
    BookshelfScreenEvents *screen = topReceiver(receivers, productId, detailTest, &kind);
    if (!screen)
        return false;
    // Held guarded: an event may close the screen it is given.
    const QPointer<QObject> guard(PresentationStack::shared().top());
    if (guard)
        event(*screen, kind);
    return true;
}

void send(unsigned receivers, const QString &productId, Event event, DetailTest detailTest)
{
    MainQueue::async([receivers, productId, event = std::move(event), detailTest] {
        sendNow(receivers, productId, event, detailTest);
    });
}

bool sendToTile(const QString &productId)
{
    // For grids the product plays no part in this choice; the list lookup below tests it.
    BookshelfScreenEvents *screen = topReceiver(Grids, productId);
    if (!screen)
        return false;
    // The list is in grid order, so the position is the tile's item: "9" in {"7", "9"} gives 1.
    const int index = int(screen->arrProductList().indexOf(productId));
    if (index < 0)
        return false;
    screen->updateCellAtIndexPath(index, productId);
    return true;
}

} // namespace BookshelfScreens
