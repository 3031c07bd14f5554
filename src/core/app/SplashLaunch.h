#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The first scene's choice, two seconds after it has loaded: resume the saved
// session into the library, sign the user in again after an update sign-out,
// or lead to the sign-in screen. The scene on screen supplies the few things
// only it can do; everything else happens here, without widgets.
namespace SplashLaunch {

enum class Way { Resume, UpdateSignIn, NewSignIn };

inline constexpr char kSplashToLibrarySegue[] = "splashToLibraryIdentifier";
inline constexpr char kSplashToLoginSegue[] = "splashToLoginIdentifier";
// Delay between the scene's loading and its choice.
inline constexpr int kChoiceDelayMs = 2000;

struct SceneActions
{
    // Performs the storyboard segue from the scene, with the scene as sender.
    std::function<void(const QString &identifier)> performSegue;
    // Points AppDelegate::mainWindow at the application's current main window.
    std::function<void()> refreshMainWindow;
};

// Which way the settings and the update flag lead. Only the presence of a
// user name counts: an empty one is a signed-in user too.
Way chooseWay();

// The choice and its way. Work scheduled for later runs only while scene
// still exists.
Way launchRootView(QObject *scene, const SceneActions &actions);
void goWithPersistentLogin(QObject *scene, const SceneActions &actions);
void goWithNewUserLogin(const SceneActions &actions);

} // namespace SplashLaunch
