/*
 * Keeps the shared PresentationStack in step with what the platform shows. Each operation changes
 * the records and asks the ScreenPlatform of UiServices for the visible part; with no platform,
 * only the records change. The dismiss-to operations look for a match first and then take off one
 * screen at a time through dismissTopmostViewController, so each screen uncovered on the way is
 * switched on and told that it will appear.
 */
#include "core/ui/UtilityScreens.h"

#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"

namespace {

void dismissThroughPresenter(ScreenPlatform *platform, QObject *screen)
{
    if (QObject *presenter = platform->presentingScreen(screen))
        platform->dismissFromPresenter(presenter, screen);
    else
        platform->closeWindowOfScreen(screen);
}

bool isOfClass(const QObject *screen, const QMetaObject &classType)
{
    for (const QMetaObject *meta = screen->metaObject(); meta; meta = meta->superClass()) {
        if (meta == &classType)
            return true;
    }
    return false;
}

// Compares the text of the names along the superclass chain, so a caller can name a class whose
// type it does not include.
bool isOfClassNamed(const QObject *screen, const QByteArray &className)
{
    for (const QMetaObject *meta = screen->metaObject(); meta; meta = meta->superClass()) {
        if (className == meta->className())
            return true;
    }
    return false;
}

// Dismisses down to the highest screen that matches; false, and nothing
// done, when none is recorded.
template <typename Matches> bool dismissToScreenMatching(Matches matches)
{
    bool found = false;
    for (QObject *screen : PresentationStack::shared().screens()) {
        if (screen && matches(screen)) {
            found = true;
            break;
        }
    }
    // The search comes before the first dismissal, so a missing target leaves the stack untouched.
    if (!found)
        return false;
    // Stops at the highest matching screen, at the latest at the root.
    for (QObject *top = PresentationStack::shared().top(); !(top && matches(top));
         top = PresentationStack::shared().top()) {
        // With A, B, C, D recorded and B matching, D and C go and B stays. A match already on top
        // dismisses nothing and still answers true.
        if (!Utility::dismissTopmostViewController())
            break;
    }
    return true;
}

} // namespace

namespace Utility {

void presentViewController(QObject *screen)
{
    PresentationStack &stack = PresentationStack::shared();
    if (!screen || stack.contains(screen))
        return;
    ScreenPlatform *platform = UiServices::screens();
    // Must run before the append: top() is still the covered screen and the count leaves the new
    // one out. Over a lone root nothing is switched off.
    if (platform && platform->presentingScreen(screen) && stack.count() >= 2)
        platform->setControlsEnabled(stack.top(), false);
    stack.append(screen);
}

void dismissViewController(QObject *screen)
{
    PresentationStack &stack = PresentationStack::shared();
    if (!screen || !stack.contains(screen))
        return;
    // Removed before the platform acts, so that top() below is the screen that remains.
    stack.remove(screen);
    ScreenPlatform *platform = UiServices::screens();
    if (!platform)
        return;
    dismissThroughPresenter(platform, screen);
    if (QObject *top = stack.top())
        platform->setControlsEnabled(top, true);
}

bool dismissTopmostViewController()
{
    PresentationStack &stack = PresentationStack::shared();
    if (stack.count() < 2)
        return false;
    QObject *top = stack.top();
    if (ScreenPlatform *platform = UiServices::screens())
        dismissThroughPresenter(platform, top);
    stack.remove(top);
    if (ScreenPlatform *platform = UiServices::screens()) {
        // The uncovered screen is also told that it will appear, which dismissViewController does
        // not do.
        if (QObject *newTop = stack.top()) {
            platform->setControlsEnabled(newTop, true);
            platform->viewWillAppear(newTop);
        }
    }
    return true;
}

bool dismissToViewControllerOfClassType(const QString &className)
{
    if (className.isEmpty())
        return false;
    const QByteArray name = className.toLatin1();
    return dismissToScreenMatching([&name](QObject *screen) { return isOfClassNamed(screen, name); });
}

bool dismissToViewControllerOfClassType(ScreenKind kind)
{
    return dismissToScreenMatching([kind](QObject *screen) { return ScreenInterfaces::kindOf(screen) == kind; });
}

void dismissToRootViewController()
{
    // The condition does the work; it turns false once fewer than two screens are left.
    while (dismissTopmostViewController()) {
    }
}

QObject *getViewControllerInNavigationControllerWithClassType(const QMetaObject &classType)
{
    for (QObject *screen : PresentationStack::shared().screens()) {
        if (isOfClass(screen, classType))
            return screen;
    }
    return nullptr;
}

} // namespace Utility
