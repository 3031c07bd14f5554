#pragma once

#include <QPointer>
#include <QString>

class ViewController;

// A transition from a source screen to a destination screen. The base kind
// presents the destination over the source without animation.
class StoryboardSegue
{
public:
    StoryboardSegue(const QString &identifier, ViewController *source, ViewController *destination);
    virtual ~StoryboardSegue();

    QString identifier() const { return m_identifier; }
    ViewController *sourceController() const { return m_source; }
    ViewController *destinationController() const { return m_destination; }
    virtual void perform();

private:
    QString m_identifier;
    QPointer<ViewController> m_source;
    QPointer<ViewController> m_destination;
};

// Presents its destination with a cross-fade.
class MyCustomSegue : public StoryboardSegue
{
public:
    using StoryboardSegue::StoryboardSegue;
    void perform() override;
};

// Presents its destination sliding in from the right.
class GRPushSegue : public StoryboardSegue
{
public:
    using StoryboardSegue::StoryboardSegue;
    void perform() override;
};
