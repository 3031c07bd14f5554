/*
 * Shows the application's name, then after a delay lets SplashLaunch choose what follows. The
 * choice comes back through a set of callbacks, which perform a segue from this scene or renew the
 * delegate's main window. Performing a segue hides the name before the next screen covers it.
 */
#include "ui/shell/SplashViewController.h"

#include "core/app/DodiziManager.h"
#include "core/app/SplashLaunch.h"
#include "core/ui/UtilityScreens.h"
#include "platform/MainQueue.h"
#include "ui/shell/AppDelegate.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The callbacks may be kept longer than the scene lives, so they hold a guarded pointer. Once the
// scene is gone a segue request does nothing, while the window refresh can still use the active
// window.
SplashLaunch::SceneActions actionsFor(SplashViewController *scene)
{
    QPointer<SplashViewController> guard(scene);
    SplashLaunch::SceneActions actions;
    actions.performSegue = [guard](const QString &identifier) {
        if (guard)
            guard->performSegueWithIdentifier(identifier);
    };
    actions.refreshMainWindow = [guard] {
        AppDelegate *delegate = AppDelegate::sharedDelegate();
        if (!delegate)
            return;
        // No window is active while the application is in the background; the scene's own window
        // then serves.
        QWidget *current = QApplication::activeWindow();
        if (!current && guard)
            current = guard->window();
        delegate->setMainWindow(current);
    };
    return actions;
}

} // namespace

SplashViewController::SplashViewController(QWidget *parent) : ViewController(parent)
{
    setObjectName(QStringLiteral("SplashViewController"));
}

void SplashViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The scene's look: the application's name on a plain ground.
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    m_caption = new QLabel(DodiziManager::singletonInstance()->strAppName(), this);
    m_caption->setObjectName(QStringLiteral("splashAppName"));
    m_caption->setAlignment(Qt::AlignCenter);
    QFont font = m_caption->font();
    font.setPointSize(28);
    m_caption->setFont(font);
    layout->addWidget(m_caption);

    Utility::presentViewController(this);
    // The choice is put off until after loading, when the caption that prepareForSegue hides
    // already exists.
    MainQueue::after(SplashLaunch::kChoiceDelayMs, this, [this] { launchRootView(); });
}

void SplashViewController::prepareForSegue(StoryboardSegue *segue)
{
    ViewController::prepareForSegue(segue);
    // The caption is null until viewDidLoad has run, so no segue may be performed from this scene
    // before it is loaded.
    m_caption->hide();
}

void SplashViewController::launchRootView()
{
    SplashLaunch::launchRootView(this, actionsFor(this));
}

void SplashViewController::goWithPersistentLogin()
{
    SplashLaunch::goWithPersistentLogin(this, actionsFor(this));
}

// This path passes only the callbacks, not the scene itself.
void SplashViewController::goWithNewUserLogin()
{
    SplashLaunch::goWithNewUserLogin(actionsFor(this));
}
