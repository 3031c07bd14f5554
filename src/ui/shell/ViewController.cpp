#include "ui/shell/ViewController.h"

#include "ui/common/Autoresizing.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/PresentationAnimator.h"
#include "ui/shell/Storyboard.h"
#include "ui/shell/StoryboardSegue.h"

ViewController::ViewController(QWidget *parent) : QWidget(parent) {}

ViewController::~ViewController() = default;

void ViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    viewDidLoad();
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
}

void ViewController::dismissViewController(ViewController *viewController)
{
    if (!viewController || viewController->m_presentingViewController != this)
        return;
    m_presented.removeIf(
        [viewController](const QPointer<ViewController> &p) { return p.isNull() || p == viewController; });
    viewController->m_presentingViewController = nullptr;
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

void ViewController::removeFromSuperview(QWidget *view)
{
    if (!view)
        return;
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}
