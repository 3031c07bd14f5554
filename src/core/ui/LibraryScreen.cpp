/*
 * Finds library screens on the presentation stack by their reported kind, then by whether they
 * implement the receiver interface.
 */
#include "core/ui/LibraryScreen.h"

#include "core/ui/PresentationStack.h"
#include "core/ui/ScreenInterfaces.h"

namespace LibraryScreen {

QObject *libraryOnStack()
{
    for (QObject *screen : PresentationStack::shared().screens()) {
        // The first Library from the root decides: if it lacks the receiver interface, the search
        // ends with nullptr and no higher library is tried.
        if (ScreenInterfaces::kindOf(screen) == ScreenKind::Library)
            return receiver(screen) ? screen : nullptr;
    }
    return nullptr;
}

QObject *libraryOnTop()
{
    QObject *top = PresentationStack::shared().top();
    // An empty stack gives a null top, which kindOf reports as Other, so it leaves here.
    if (ScreenInterfaces::kindOf(top) != ScreenKind::Library)
        return nullptr;
    return receiver(top) ? top : nullptr;
}

LibraryIconsReceiver *receiver(QObject *screen)
{
    return screen ? qobject_cast<LibraryIconsReceiver *>(screen) : nullptr;
}

bool sendNewIconsAdded()
{
    LibraryIconsReceiver *library = receiver(libraryOnStack());
    if (!library)
        return false;
    library->newIconsAdded();
    return true;
}

} // namespace LibraryScreen
