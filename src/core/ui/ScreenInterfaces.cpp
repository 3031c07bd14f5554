/*
 * Asks screens for their kind or a sign-in interface through qobject_cast, which yields nullptr
 * for a null screen or one without the interface. The two sign-in searches walk the stack from
 * opposite ends.
 */
#include "core/ui/ScreenInterfaces.h"

#include "core/ui/PresentationStack.h"

namespace ScreenInterfaces {

ScreenKind kindOf(QObject *screen)
{
    const auto *identified = qobject_cast<IdentifiedScreen *>(screen);
    return identified ? identified->screenKind() : ScreenKind::Other;
}

ScreenKind topScreenKind()
{
    return kindOf(PresentationStack::shared().top());
}

SignInForm *signInForm()
{
    for (QObject *screen : PresentationStack::shared().screens()) {
        if (auto *form = qobject_cast<SignInForm *>(screen))
            return form;
    }
    return nullptr;
}

SingleSignOnScreen *singleSignOnScreen()
{
    // Kept in a local because both iterators must come from the same list, and screens() builds a
    // new one at each call.
    const QList<QObject *> screens = PresentationStack::shared().screens();
    for (auto it = screens.crbegin(); it != screens.crend(); ++it) {
        if (auto *screen = qobject_cast<SingleSignOnScreen *>(*it))
            return screen;
    }
    return nullptr;
}

} // namespace ScreenInterfaces
