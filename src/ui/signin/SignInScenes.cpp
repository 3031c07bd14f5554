/*
 * Ties the sign-in and forgotten-password screens to their storyboard scenes and names the segues
 * that lead away from the sign-in screen, so that other code can reach them by identifier.
 */
#include "ui/signin/SignInScenes.h"

#include "core/services/UserLogin.h"
#include "ui/shell/MainStoryboard.h"
#include "ui/signin/ForgotPasswordViewController.h"
#include "ui/signin/LoginViewController.h"

namespace SignInScenes {

void install()
{
    // The lambda makes a new screen at each call, so no screen is shared between presentations.
    MainStoryboard::registerScene(MainStoryboard::kLoginScene, [] { return new LoginViewController; });
    MainStoryboard::registerScene(MainStoryboard::kForgotPasswordScene,
                                  [] { return new ForgotPasswordViewController; });
    // The library scene is only named as a target here; its factory is not registered by this
    // function.
    MainStoryboard::registerSegue(kLoginToLibrarySegue, MainStoryboard::kLibraryScene,
                                  Storyboard::SegueKind::CrossFade);
    MainStoryboard::registerSegue(LoginViewController::kLoginToForgotPasswordSegue,
                                  MainStoryboard::kForgotPasswordScene, Storyboard::SegueKind::CrossFade);
    // The sign-in screen presents the partner's page itself, then performs this segue.
    MainStoryboard::registerSegue(LoginViewController::kLoginViewToExternalLoginSegue, MainStoryboard::kLoginWebScene,
                                  Storyboard::SegueKind::None);
}

} // namespace SignInScenes
