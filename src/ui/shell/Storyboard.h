#pragma once

#include <QHash>
#include <QString>

#include <functional>

class StoryboardSegue;
class ViewController;

// The application's scenes and the segues between them, registered in code:
// screens are made by identifier and segues name their destination scene and
// how it is shown.
class Storyboard
{
public:
    // None: a segue that presents nothing (its source presents the screen
    // itself); performing it runs only the source's segue preparation.
    enum class SegueKind { Plain, CrossFade, Push, None };
    using SceneFactory = std::function<ViewController *()>;

    void registerScene(const QString &identifier, SceneFactory factory);
    void registerSegue(const QString &identifier, const QString &destinationScene, SegueKind kind);

    // A new screen of that scene, or none for an unknown identifier.
    ViewController *instantiateControllerWithIdentifier(const QString &identifier) const;
    // A new segue from source with a new destination screen; the caller owns it.
    StoryboardSegue *segueWithIdentifier(const QString &identifier, ViewController *source) const;

private:
    struct Segue
    {
        QString destination;
        SegueKind kind;
    };
    QHash<QString, SceneFactory> m_scenes;
    QHash<QString, Segue> m_segues;
};
