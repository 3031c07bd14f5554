#include "ui/shell/MyCustomAnimator.h"

#include "ui/common/Autoresizing.h"
#include "ui/shell/ViewController.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>

namespace {

QPropertyAnimation *fade(QWidget *view, double from, double to, int ms)
{
    auto *effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(from);
    view->setGraphicsEffect(effect);
    auto *animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(ms);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

} // namespace

void MyCustomAnimator::animatePresentationOfViewController(ViewController *viewController,
                                                           ViewController *fromViewController)
{
    if (!viewController || !fromViewController)
        return;
    QPropertyAnimation *animation = fade(viewController, 0.0, 1.0, PresentationMs);
    animation->setObjectName(QLatin1String(PresentationAnimationName));
    viewController->setParent(fromViewController);
    viewController->setGeometry(fromViewController->rect());
    Autoresizing::setMask(viewController, Autoresizing::AllFlexible);
    viewController->show();
    viewController->raise();
    // An opacity effect keeps web and video views from drawing: drop it once
    // the screen is fully shown.
    QPointer<ViewController> shown(viewController);
    QObject::connect(animation, &QPropertyAnimation::finished, viewController, [shown] {
        if (shown)
            shown->setGraphicsEffect(nullptr);
    });
    animation->start();
}

void MyCustomAnimator::animateDismissalOfViewController(ViewController *viewController, ViewController *)
{
    if (!viewController)
        return;
    QPropertyAnimation *animation = fade(viewController, 1.0, 0.0, DismissalMs);
    QPointer<ViewController> closing(viewController);
    QObject::connect(animation, &QPropertyAnimation::finished, viewController,
                     [closing] { ViewController::removeFromSuperview(closing); });
    animation->start();
}
