#include "ui/shell/MainStoryboard.h"

#include "core/app/AppSetup.h"
#include "core/app/SplashLaunch.h"
#include "core/services/UserLogin.h"
#include "ui/bookshelf/LibraryViewController.h"
#include "ui/header/AboutUsViewController.h"
#include "ui/header/HeaderScenes.h"
#include "ui/header/MenuOptionsViewController.h"
#include "ui/notifications/NotificationViewController.h"
#include "ui/shell/AppDelegate.h"
#include "ui/shell/SplashViewController.h"
#include "ui/shell/Storyboard.h"
#include "ui/signin/ForgotPasswordViewController.h"
#include "ui/signin/LoginViewController.h"

#include <QHash>

namespace MainStoryboard {

namespace {

QHash<QString, std::function<ViewController *()>> &addedScenes()
{
    static QHash<QString, std::function<ViewController *()>> scenes;
    return scenes;
}

} // namespace

void registerScene(const char *identifier, std::function<ViewController *()> factory)
{
    addedScenes().insert(QString::fromLatin1(identifier), factory);
    AppDelegate *delegate = AppDelegate::sharedDelegate();
    if (Storyboard *storyboard = delegate ? delegate->mainStoryboard() : nullptr)
        storyboard->registerScene(QString::fromLatin1(identifier), std::move(factory));
}

std::unique_ptr<Storyboard> load()
{
    auto storyboard = std::make_unique<Storyboard>();
    const QString splash = QString::fromLatin1(kSplashScene);
    const QString library = QString::fromLatin1(kLibraryScene);
    const QString login = QString::fromLatin1(kLoginScene);
    storyboard->registerScene(splash, [] { return new SplashViewController; });
    storyboard->registerScene(library, [] { return new LibraryViewController; });
    storyboard->registerScene(login, [] { return new LoginViewController; });
    storyboard->registerScene(QString::fromLatin1(HeaderScenes::kMenuOptions),
                              [] { return new MenuOptionsViewController; });
    storyboard->registerScene(QString::fromLatin1(HeaderScenes::kNotifications),
                              [] { return new NotificationViewController; });
    storyboard->registerScene(QString::fromLatin1(HeaderScenes::kAboutUs), [] { return new AboutUsViewController; });
    storyboard->registerSegue(QString::fromLatin1(SplashLaunch::kSplashToLibrarySegue), library,
                              Storyboard::SegueKind::CrossFade);
    storyboard->registerSegue(QString::fromLatin1(SplashLaunch::kSplashToLoginSegue), login,
                              Storyboard::SegueKind::CrossFade);
    storyboard->registerSegue(QString::fromLatin1(kLoginToLibrarySegue), library, Storyboard::SegueKind::CrossFade);
    const QString forgotPassword = QString::fromLatin1(kForgotPasswordScene);
    storyboard->registerScene(forgotPassword, [] { return new ForgotPasswordViewController; });
    storyboard->registerSegue(QString::fromLatin1(LoginViewController::kLoginToForgotPasswordSegue), forgotPassword,
                              Storyboard::SegueKind::CrossFade);
    // The sign-in screen presents the partner's page itself, then performs this segue.
    storyboard->registerSegue(QString::fromLatin1(LoginViewController::kLoginViewToExternalLoginSegue),
                              QString::fromLatin1(kLoginWebScene), Storyboard::SegueKind::None);
    for (auto it = addedScenes().cbegin(); it != addedScenes().cend(); ++it)
        storyboard->registerScene(it.key(), it.value());
    return storyboard;
}

void installLoader(AppDelegate &delegate)
{
    AppSetup::setMainStoryboardLoader([&delegate] { delegate.setMainStoryboard(load()); });
}

ViewController *showInitialScene(AppDelegate &delegate)
{
    Storyboard *storyboard = delegate.mainStoryboard();
    if (!storyboard)
        return nullptr;
    ViewController *scene = storyboard->instantiateControllerWithIdentifier(QString::fromLatin1(kSplashScene));
    delegate.setContentViewController(scene);
    return scene;
}

} // namespace MainStoryboard
