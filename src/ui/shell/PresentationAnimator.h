#pragma once

#include <QObject>

class ViewController;

// Decides how a presented screen comes and goes. One animator is made per
// presentation; the presented screen keeps it and the same object runs the
// dismissal.
class PresentationAnimator : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void animatePresentationOfViewController(ViewController *viewController,
                                                     ViewController *fromViewController) = 0;
    virtual void animateDismissalOfViewController(ViewController *viewController,
                                                  ViewController *fromViewController) = 0;

    // The object name of a running presentation's animation, so that it can be
    // brought to its end at once (see ViewController::finishPresentationsIn).
    static constexpr const char *PresentationAnimationName = "presentationAnimation";
};
