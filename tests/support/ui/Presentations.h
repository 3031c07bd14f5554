#pragma once

#include "support/TestSupport.h"
#include "ui/shell/PresentationAnimator.h"

#include <QAbstractAnimation>
#include <QWidget>

namespace Presentations {

// Runs the main queue until no screen of the window is still fading in (the presenting screen's picture lies over
// the new one during the fade); false when one still is after timeoutMs.
inline bool waitForTheirEnd(QWidget *window, int timeoutMs = 5000)
{
    return TestSupport::runMainUntil(
        [window] {
            return !window->findChild<QAbstractAnimation *>(
                QLatin1String(PresentationAnimator::PresentationAnimationName));
        },
        timeoutMs);
}

} // namespace Presentations
