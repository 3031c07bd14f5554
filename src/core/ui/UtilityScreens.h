#pragma once

#include "core/ui/ScreenInterfaces.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

// The presentation stack operations. Screens record themselves with
// presentViewController(this) at the end of their view-loaded hook and close
// themselves with dismissViewController(this). Main queue only, except the
// find operation, which any queue may call.
namespace Utility {

// Records the screen on top; switches the covered screen's controls off when
// the new screen was presented over another and two or more are recorded.
void presentViewController(QObject *screen);
// Takes a recorded screen off wherever it stands, has its presenter dismiss
// it (or closes its window) and switches the new top's controls on.
void dismissViewController(QObject *screen);
// False on a stack of fewer than two screens: the root is never dismissed here.
bool dismissTopmostViewController();
// Dismisses down to the highest screen of the class with this name (its
// subclasses count); false, and nothing done, when none is recorded.
bool dismissToViewControllerOfClassType(const QString &className);
// The same for the highest screen of the kind (see IdentifiedScreen).
bool dismissToViewControllerOfClassType(ScreenKind kind);
void dismissToRootViewController();
// The lowest recorded screen of the class (or a subclass), or none.
QObject *getViewControllerInNavigationControllerWithClassType(const QMetaObject &classType);
template <class T> T *getViewControllerInNavigationControllerWithClassType()
{
    return static_cast<T *>(getViewControllerInNavigationControllerWithClassType(T::staticMetaObject));
}

} // namespace Utility
