#pragma once

#include "ui/shell/PresentationAnimator.h"

// Cross-fade: the new screen fades in over the presenting one in 0.3 s and
// fades out in 0.5 s when it is closed.
class MyCustomAnimator : public PresentationAnimator
{
    Q_OBJECT
public:
    static constexpr int PresentationMs = 300;
    static constexpr int DismissalMs = 500;
    using PresentationAnimator::PresentationAnimator;
    void animatePresentationOfViewController(ViewController *viewController,
                                             ViewController *fromViewController) override;
    void animateDismissalOfViewController(ViewController *viewController, ViewController *fromViewController) override;
};
