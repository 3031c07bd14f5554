/*
 * Registers factories for the top bar's own screens, creates screens by scene name and presents
 * them over the current top one.
 */
#include "ui/header/HeaderScenes.h"

#include "core/ui/PresentationStack.h"
#include "ui/header/AboutUsViewController.h"
#include "ui/header/MenuOptionsViewController.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/shell/MyCustomAnimator.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/ViewController.h"

namespace HeaderScenes {

void install()
{
    MainStoryboard::registerScene(kMenuOptions, [] { return new MenuOptionsViewController; });
    MainStoryboard::registerScene(kAboutUs, [] { return new AboutUsViewController; });
}

ViewController *make(const QString &identifier)
{
    // Both the delegate and its storyboard may be absent, in which case the caller gets a null
    // pointer.
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    Storyboard *storyboard = delegate ? delegate->mainStoryboard() : nullptr;
    return storyboard ? storyboard->instantiateControllerWithIdentifier(identifier) : nullptr;
}

// Takes over the screen even on failure: after false the pointer must not be used again. Passing
// the result of make() unchecked works, as deleting null does nothing.
bool presentOnTop(ViewController *screen)
{
    auto *top = qobject_cast<ViewController *>(PresentationStack::shared().top());
    if (!screen || !top) {
        delete screen;
        return false;
    }
    top->presentViewController(screen, new MyCustomAnimator);
    return true;
}

} // namespace HeaderScenes
