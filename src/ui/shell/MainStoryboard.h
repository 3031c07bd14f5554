#pragma once

#include "ui/shell/Storyboard.h"

#include <QString>

#include <functional>
#include <memory>

class AppDelegate;
class ViewController;

// The main storyboard: the application's scenes and the segues between them.
// The shell registers its own (the splash scene and its segues); every other
// area registers its scenes and segues from its install function, which the
// application's scene list (app/AppScenes.h; for the web screens,
// installWebImplementations) calls before a storyboard is loaded.
namespace MainStoryboard {

inline constexpr char kSplashScene[] = "SplashViewController";
inline constexpr char kLibraryScene[] = "LibraryViewController";
inline constexpr char kLoginScene[] = "LoginViewController";
inline constexpr char kForgotPasswordScene[] = "ForgotPasswordViewController";
inline constexpr char kLoginWebScene[] = "LoginWebVC";
inline constexpr char kFolderScene[] = "BrowseFilesViewController";
inline constexpr char kProductDetailScene[] = "ProductDetailViewController";
inline constexpr char kFilterScene[] = "FilterViewController";
inline constexpr char kMiscProductLaunchScene[] = "MiscProductLaunchViewController";
inline constexpr char kLibraryToFolderSegue[] = "LibraryToBrowseFolderIdentifier";

std::unique_ptr<Storyboard> load();
// Adds an area's scene or segue; it joins every storyboard loaded afterwards
// and the one loaded already. A second registration of an identifier
// replaces the first.
void registerScene(const char *identifier, std::function<ViewController *()> factory);
void registerSegue(const char *identifier, const char *destinationScene, Storyboard::SegueKind kind);
// Has the start-up sequence's first step load it into the delegate.
void installLoader(AppDelegate &delegate);
// Makes the initial scene the main window's content and loads it; the
// delegate's main window must be set.
ViewController *showInitialScene(AppDelegate &delegate);

} // namespace MainStoryboard
