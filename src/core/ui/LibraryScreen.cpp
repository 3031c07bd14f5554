#include "core/ui/LibraryScreen.h"

#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"

namespace LibraryScreen {

bool sendNewIconsAdded()
{
    for (QObject *screen : PresentationStack::shared().screens()) {
        if (ScreenInterfaces::kindOf(screen) != ScreenKind::Library)
            continue;
        if (auto *receiver = qobject_cast<LibraryIconsReceiver *>(screen)) {
            receiver->newIconsAdded();
            return true;
        }
        return false;
    }
    return false;
}

} // namespace LibraryScreen
