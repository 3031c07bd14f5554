/*
 * Makes screens and segues from identifiers. A segue request finds the segue's entry, makes its
 * destination just as a direct request would, and wraps source and destination in the class for
 * its kind. Failed lookups give null.
 */
#include "ui/shell/Storyboard.h"

#include "ui/shell/StoryboardSegue.h"
#include "ui/shell/ViewController.h"

void Storyboard::registerScene(const QString &identifier, SceneFactory factory)
{
    m_scenes.insert(identifier, std::move(factory));
}

void Storyboard::registerSegue(const QString &identifier, const QString &destinationScene, SegueKind kind)
{
    m_segues.insert(identifier, Segue{destinationScene, kind});
}

ViewController *Storyboard::instantiateControllerWithIdentifier(const QString &identifier) const
{
    const auto it = m_scenes.constFind(identifier);
    // The second test catches an empty factory, which would throw when called.
    if (it == m_scenes.constEnd() || !*it)
        return nullptr;
    ViewController *controller = (*it)();
    // Set after construction, so a screen's constructor cannot rely on it.
    if (controller)
        controller->setStoryboardIdentifier(identifier);
    return controller;
}

StoryboardSegue *Storyboard::segueWithIdentifier(const QString &identifier, ViewController *source) const
{
    const auto it = m_segues.constFind(identifier);
    if (it == m_segues.constEnd() || !source)
        return nullptr;
    // Decided before any destination is made: the scene name of such a segue is never looked up.
    if (it->kind == SegueKind::None)
        return new StoryboardSegue(identifier, source, nullptr);
    ViewController *destination = instantiateControllerWithIdentifier(it->destination);
    if (!destination)
        return nullptr;
    switch (it->kind) {
    case SegueKind::CrossFade:
        return new MyCustomSegue(identifier, source, destination);
    case SegueKind::Push:
        return new GRPushSegue(identifier, source, destination);
    case SegueKind::Plain:
    case SegueKind::None:
        break;
    }
    return new StoryboardSegue(identifier, source, destination);
}
