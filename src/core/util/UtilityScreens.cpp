/*
 * Keeps PresentationStack in step with the screens on display and closes screens through the
 * platform object. Presenting records a screen, and dismissing takes it off the stack and enables
 * the controls of the screen then on top. The multi-step dismissals repeat
 * dismissTopmostViewController(), which refuses to remove the last screen, so the root stays.
 */
#include "core/util/UtilityScreens.h"

#include "core/ui/PresentationStack.h"
#include "core/ui/UiServices.h"

namespace {

// A screen without a presenter has nobody to dismiss it, so its window is closed instead.
void dismissThroughPresenter(ScreenPlatform *platform, QObject *screen)
{
    if (QObject *presenter = platform->presentingScreen(screen))
        platform->dismissFromPresenter(presenter, screen);
    else
        platform->closeWindowOfScreen(screen);
}

bool isOfClass(const QObject *screen, const QMetaObject &classType)
{
    // Walks up the superclasses, so a screen of a derived class also matches. Meta-objects are
    // compared by address, not by class name.
    for (const QMetaObject *meta = screen->metaObject(); meta; meta = meta->superClass()) {
        if (meta == &classType)
            return true;
    }
    return false;
}

} // namespace

namespace Utility {

void presentViewController(QObject *screen)
{
    PresentationStack &stack = PresentationStack::shared();
    if (!screen || stack.contains(screen))
        return;
    ScreenPlatform *platform = UiServices::screens();
    // The count is taken before the append: with only the root recorded nothing is disabled, while
    // a third screen disables the controls of the second.
    if (platform && platform->presentingScreen(screen) && stack.count() >= 2)
        platform->setControlsEnabled(stack.top(), false);
    stack.append(screen);
}

void dismissViewController(QObject *screen)
{
    PresentationStack &stack = PresentationStack::shared();
    if (!screen || !stack.contains(screen))
        return;
    // Removed first, so that top() below names a screen that remains. The entry goes even when no
    // platform is set.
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
    // The root alone is never dismissed; the false result is what ends the loops of the callers
    // below.
    if (stack.count() < 2)
        return false;
    QObject *top = stack.top();
    if (ScreenPlatform *platform = UiServices::screens())
        dismissThroughPresenter(platform, top);
    stack.remove(top);
    if (ScreenPlatform *platform = UiServices::screens()) {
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
    const auto matches = [&name](QObject *screen) { return screen && screen->inherits(name.constData()); };
    bool found = false;
    // Looks before dismissing anything, so a class that is not on the stack leaves all screens
    // open.
    for (QObject *screen : PresentationStack::shared().screens()) {
        if (matches(screen)) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    // Stops at the highest screen of the class, at the latest at the root.
    while (!matches(PresentationStack::shared().top())) {
        // With root A, then B, C and D, asking for B dismisses D and C. inherits() also accepts
        // base class names, so if D derives from B, nothing is dismissed and the result is still
        // true.
        if (!dismissTopmostViewController())
            break;
    }
    return true;
}

void dismissToRootViewController()
{
    // The call in the condition does the work, one screen per round, until fewer than two are
    // left.
    while (dismissTopmostViewController()) {
    }
}

QObject *getViewControllerInNavigationControllerWithClassType(const QMetaObject &classType)
{
    // The first match in the order of screens() wins when several screens share the class.
    for (QObject *screen : PresentationStack::shared().screens()) {
        if (isOfClass(screen, classType))
            return screen;
    }
    return nullptr;
}

} // namespace Utility
