#pragma once

#include "ui/shell/PresentationAnimator.h"

#include <QAbstractAnimation>
#include <QEasingCurve>
#include <QElapsedTimer>

// Cross-fade: the new screen fades in over the presenting one in 0.3 s and
// fades out in 0.5 s when it is closed.
class MyCustomAnimator : public PresentationAnimator
{
    Q_OBJECT
public:
    static constexpr int PresentationMs = 300;
    static constexpr int DismissalMs = 500;
    // Both fades take the same easing.
    static constexpr QEasingCurve::Type FadeEasing = QEasingCurve::InOutQuad;
    using PresentationAnimator::PresentationAnimator;
    void animatePresentationOfViewController(ViewController *viewController,
                                             ViewController *fromViewController) override;
    void animateDismissalOfViewController(ViewController *viewController, ViewController *fromViewController) override;
};

// The fade-in's course: 0.3 s from the presentation by its own clock, however
// late or far apart the event loop's animation ticks come (the new screen's
// show and first frame come before the first one, and after a quiet spell the
// first may even jump to the end). It has no set length and stops, finished,
// when its course is over.
class PresentationFade : public QAbstractAnimation
{
    Q_OBJECT
public:
    PresentationFade(int ms, QObject *parent);
    int duration() const override { return -1; }

Q_SIGNALS:
    // The presenting screen's opacity over the new one, from 1 to 0.
    void opacityChanged(double opacity);

protected:
    void updateCurrentTime(int) override;

private:
    QElapsedTimer m_course;
    QEasingCurve m_easing{MyCustomAnimator::FadeEasing};
    int m_ms;
};
