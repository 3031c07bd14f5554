/*
 * Performs segues by having the source present the destination; the kinds differ only in the
 * animator they pass.
 */
#include "ui/shell/StoryboardSegue.h"

#include "ui/shell/GRPushAnimator.h"
#include "ui/shell/MyCustomAnimator.h"
#include "ui/shell/ViewController.h"

StoryboardSegue::StoryboardSegue(const QString &identifier, ViewController *source, ViewController *destination)
    : m_identifier(identifier), m_source(source), m_destination(destination)
{
}

StoryboardSegue::~StoryboardSegue() = default;

void StoryboardSegue::perform()
{
    // Either pointer turns null if its screen is destroyed before the segue is performed, and a
    // None segue has no destination from the start.
    if (m_source && m_destination)
        m_source->presentViewController(m_destination);
}

void MyCustomSegue::perform()
{
    if (sourceController() && destinationController())
        sourceController()->presentViewController(destinationController(), new MyCustomAnimator);
}

void GRPushSegue::perform()
{
    if (sourceController() && destinationController())
        sourceController()->presentViewController(destinationController(), new GRPushAnimator);
}
