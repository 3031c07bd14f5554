/*
 * Queues a check of the top screen and refreshes its header if it is a library that implements the
 * header interface.
 */
#include "core/ui/ProfileImageHeader.h"

#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"
#include "platform/MainQueue.h"

namespace HeaderRefresh {

void refreshProfileImage()
{
    MainQueue::async([] {
        // Read inside the block, so this is the screen on top when the block runs, not when the
        // refresh was requested.
        QObject *top = PresentationStack::shared().top();
        if (ScreenInterfaces::kindOf(top) != ScreenKind::Library)
            return;
        if (auto *header = qobject_cast<ProfileImageHeader *>(top))
            header->showProfileImage();
    });
}

} // namespace HeaderRefresh
