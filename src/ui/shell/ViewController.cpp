#include "ui/shell/ViewController.h"

#include "ui/common/Autoresizing.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/PresentationAnimator.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/StoryboardSegue.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace {

// The keyboard goes to the screen on top: to the widget it prefers, else to
// the widget it last gave the focus to, else to the screen itself, which then
// sees Escape and the keys its children leave.
void focusScreen(ViewController *screen, const QWidget *closing = nullptr)
{
    QWidget *target = screen->preferredFocusWidget();
    if (!target || !target->isEnabled() || target->isHidden())
        target = screen->focusWidget();
    if (!target || !screen->isAncestorOf(target) || !target->isEnabled() || (closing && closing->isAncestorOf(target)))
        target = screen;
    target->setFocus(Qt::OtherFocusReason);
}

bool canTakeFocus(const QWidget *widget)
{
    return widget && widget->isEnabled() && widget->isVisible();
}

} // namespace

ViewController::ViewController(QWidget *parent) : QWidget(parent) {}

ViewController::~ViewController() = default;

void ViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    viewDidLoad();
    // Put in a window already shown before its view was loaded.
    if (isVisible())
        appearFirstTime();
}

void ViewController::appearFirstTime()
{
    if (m_appeared || !m_viewLoaded)
        return;
    m_appeared = true;
    viewWillAppear();
}

void ViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first showing is the first appearance, whether a segue, a
    // presentation or the window's content put the screen up.
    appearFirstTime();
}

QList<ViewController *> ViewController::presentedViewControllers() const
{
    QList<ViewController *> result;
    for (const QPointer<ViewController> &vc : m_presented) {
        if (vc)
            result.append(vc.data());
    }
    return result;
}

void ViewController::presentViewController(ViewController *viewController, PresentationAnimator *animator)
{
    if (!viewController || viewController == this || viewController->m_presentingViewController)
        return;
    viewController->m_presentingViewController = this;
    m_presented.append(viewController);
    // Where the keyboard was, to go back there when the screen closes.
    QWidget *focused = QApplication::focusWidget();
    viewController->m_focusBelow = focused && isAncestorOf(focused) ? focused : nullptr;
    if (animator) {
        animator->setParent(viewController);
        viewController->m_animator = animator;
    }
    viewController->loadViewIfNeeded();
    if (animator) {
        animator->animatePresentationOfViewController(viewController, this);
    } else {
        viewController->setParent(this);
        viewController->setGeometry(rect());
        Autoresizing::setMask(viewController, Autoresizing::AllFlexible);
        viewController->show();
        viewController->raise();
    }
    focusScreen(viewController);
}

void ViewController::dismissViewController(ViewController *viewController)
{
    if (!viewController || viewController->m_presentingViewController != this)
        return;
    m_presented.removeIf(
        [viewController](const QPointer<ViewController> &p) { return p.isNull() || p == viewController; });
    viewController->m_presentingViewController = nullptr;
    // The keyboard comes back to where it was before the screen opened
    // (the screen may still be fading out and must not keep it).
    const bool hadFocus = viewController->isAncestorOf(QApplication::focusWidget()) || viewController->hasFocus();
    if (hadFocus) {
        // This screen's controls come back only after the dismissal: the
        // keyboard follows on the next turn of the event loop, unless the
        // user has put it somewhere else by then.
        QApplication::focusWidget()->clearFocus();
        const QPointer<QWidget> below = viewController->m_focusBelow;
        const QPointer<ViewController> closing(viewController);
        QTimer::singleShot(0, this, [this, below, closing] {
            QWidget *focused = QApplication::focusWidget();
            if (focused && (!closing || !closing->isAncestorOf(focused)))
                return;
            if (canTakeFocus(below) && (!closing || !closing->isAncestorOf(below)))
                below->setFocus(Qt::OtherFocusReason);
            else
                focusScreen(this, closing);
        });
    }
    if (PresentationAnimator *animator = viewController->m_animator)
        animator->animateDismissalOfViewController(viewController, this);
    else
        removeFromSuperview(viewController);
}

bool ViewController::performSegueWithIdentifier(const QString &identifier)
{
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    Storyboard *storyboard = delegate ? delegate->mainStoryboard() : nullptr;
    StoryboardSegue *segue = storyboard ? storyboard->segueWithIdentifier(identifier, this) : nullptr;
    if (!segue)
        return false;
    prepareForSegue(segue);
    segue->perform();
    delete segue;
    return true;
}

void ViewController::prepareForSegue(StoryboardSegue *) {}

void ViewController::finishPresentationsIn(QWidget *view)
{
    if (!view)
        return;
    const QList<QPointer<QAbstractAnimation>> running = [view] {
        QList<QPointer<QAbstractAnimation>> found;
        for (QAbstractAnimation *animation :
             view->findChildren<QAbstractAnimation *>(QLatin1String(PresentationAnimator::PresentationAnimationName)))
            found.append(animation);
        return found;
    }();
    // Its end state reached, an animation stops and runs what follows it
    // (a fade drops its effect); one may take another with it.
    for (const QPointer<QAbstractAnimation> &animation : running) {
        if (!animation || animation->state() == QAbstractAnimation::Stopped)
            continue;
        // One of no set length (it keeps its own clock) is finished when stopped.
        if (animation->totalDuration() < 0)
            animation->stop();
        else
            animation->setCurrentTime(animation->totalDuration());
    }
}

void ViewController::removeFromSuperview(QWidget *view)
{
    if (!view)
        return;
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}
