/*
 * Moves a screen by animating its geometry in the base view's coordinates, in from beyond the
 * right edge and out again. Both directions use one helper, which sets only the end; the slide
 * begins wherever the screen lies when it starts. The closing slide ends by removing the screen.
 */
#include "ui/shell/GRPushAnimator.h"

#include "ui/common/Autoresizing.h"
#include "ui/shell/ViewController.h"

#include <QPointer>
#include <QPropertyAnimation>

namespace {

QPropertyAnimation *slide(QWidget *view, const QRect &to, QEasingCurve::Type curve)
{
    // With no start value set, Qt takes the current geometry at start. The view owns the
    // animation, so neither outlives the other's use of it.
    auto *animation = new QPropertyAnimation(view, "geometry", view);
    animation->setDuration(GRPushAnimator::DurationMs);
    animation->setEasingCurve(curve);
    animation->setEndValue(to);
    return animation;
}

} // namespace

void GRPushAnimator::animatePresentationOfViewController(ViewController *viewController,
                                                         ViewController *fromViewController)
{
    if (!viewController || !fromViewController)
        return;
    const int w = fromViewController->width();
    const int h = fromViewController->height();
    // setParent hides a widget, hence the show() below.
    viewController->setParent(fromViewController);
    // One full width to the right, where the parent clips it: over a 960 by 640 base it runs from
    // x = 960 to x = 0.
    viewController->setGeometry(w, 0, w, h);
    Autoresizing::setMask(viewController, Autoresizing::SizeFlexible);
    viewController->show();
    viewController->raise();
    // The new view lives in the base view's own coordinates, so the base's
    // frame is taken at the origin.
    QPropertyAnimation *animation = slide(viewController, QRect(0, 0, w, h), QEasingCurve::OutQuad);
    animation->setObjectName(QLatin1String(PresentationAnimationName));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void GRPushAnimator::animateDismissalOfViewController(ViewController *viewController,
                                                      ViewController *fromViewController)
{
    if (!viewController)
        return;
    // Without a base, the screen slides out by its own width.
    const QSize base = fromViewController ? fromViewController->size() : viewController->size();
    QPropertyAnimation *animation =
        slide(viewController, QRect(base.width(), 0, base.width(), base.height()), QEasingCurve::InQuad);
    QPointer<ViewController> closing(viewController);
    // The screen is the connection's context, so no removal is attempted once it has been
    // destroyed.
    QObject::connect(animation, &QPropertyAnimation::finished, viewController,
                     [closing] { ViewController::removeFromSuperview(closing); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
