/*
 * Collects scenes and segues from the application's areas in two shared tables and builds
 * storyboards out of them. The start-up sequence calls the installed loader, which fills a new
 * storyboard from the shell's own entries and the tables and gives it to the delegate. Only then
 * can the initial scene be shown. A registration made after loading goes to the table and to the
 * loaded storyboard as well.
 */
#include "ui/shell/MainStoryboard.h"

#include "core/app/AppSetup.h"
#include "core/app/SplashLaunch.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/SplashViewController.h"

#include <QHash>

namespace MainStoryboard {

namespace {

struct Segue
{
    QString destination;
    Storyboard::SegueKind kind;
};

// Made on the first call, so an area can register whatever the order of static initialization.
QHash<QString, std::function<ViewController *()>> &addedScenes()
{
    static QHash<QString, std::function<ViewController *()>> scenes;
    return scenes;
}

QHash<QString, Segue> &addedSegues()
{
    static QHash<QString, Segue> segues;
    return segues;
}

// Null before the delegate exists or has its storyboard; a registration then reaches the table
// only.
Storyboard *loadedStoryboard()
{
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    return delegate ? delegate->mainStoryboard() : nullptr;
}

} // namespace

void registerScene(const char *identifier, std::function<ViewController *()> factory)
{
    // The table takes a copy first, because the factory is moved away below.
    addedScenes().insert(QString::fromLatin1(identifier), factory);
    if (Storyboard *storyboard = loadedStoryboard())
        storyboard->registerScene(QString::fromLatin1(identifier), std::move(factory));
}

void registerSegue(const char *identifier, const char *destinationScene, Storyboard::SegueKind kind)
{
    const QString destination = QString::fromLatin1(destinationScene);
    addedSegues().insert(QString::fromLatin1(identifier), Segue{destination, kind});
    if (Storyboard *storyboard = loadedStoryboard())
        storyboard->registerSegue(QString::fromLatin1(identifier), destination, kind);
}

std::unique_ptr<Storyboard> load()
{
    auto storyboard = std::make_unique<Storyboard>();
    storyboard->registerScene(QString::fromLatin1(kSplashScene), [] { return new SplashViewController; });
    // The destination is only a name here and is looked up when the segue is made, so the library
    // scene may be registered later.
    storyboard->registerSegue(QString::fromLatin1(SplashLaunch::kSplashToLibrarySegue),
                              QString::fromLatin1(kLibraryScene), Storyboard::SegueKind::CrossFade);
    storyboard->registerSegue(QString::fromLatin1(SplashLaunch::kSplashToLoginSegue), QString::fromLatin1(kLoginScene),
                              Storyboard::SegueKind::CrossFade);
    // Added entries come after the shell's own, so one with the same identifier replaces it.
    for (auto it = addedScenes().cbegin(); it != addedScenes().cend(); ++it)
        storyboard->registerScene(it.key(), it.value());
    for (auto it = addedSegues().cbegin(); it != addedSegues().cend(); ++it)
        storyboard->registerSegue(it.key(), it->destination, it->kind);
    return storyboard;
}

void installLoader(AppDelegate &delegate)
{
    // The delegate is captured by reference and must outlive the loader's last call.
    AppSetup::setMainStoryboardLoader([&delegate] { delegate.setMainStoryboard(load()); });
}

ViewController *showInitialScene(AppDelegate &delegate)
{
    Storyboard *storyboard = delegate.mainStoryboard();
    // Null until the loader has run.
    if (!storyboard)
        return nullptr;
    ViewController *scene = storyboard->instantiateControllerWithIdentifier(QString::fromLatin1(kSplashScene));
    delegate.setContentViewController(scene);
    return scene;
}

} // namespace MainStoryboard
