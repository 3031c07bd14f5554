#pragma once

#include "ui/shell/PresentationAnimator.h"

// Push: the new screen slides in from the right edge (easing out) and slides
// back out to the right when it is closed (easing in), 0.3 s each way.
class GRPushAnimator : public PresentationAnimator
{
    Q_OBJECT
public:
    static constexpr int DurationMs = 300;
    using PresentationAnimator::PresentationAnimator;
    void animatePresentationOfViewController(ViewController *viewController,
                                             ViewController *fromViewController) override;
    void animateDismissalOfViewController(ViewController *viewController, ViewController *fromViewController) override;
};
