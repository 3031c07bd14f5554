#pragma once

#include <QString>

#include <functional>
#include <memory>

class AppDelegate;
class Storyboard;
class ViewController;

// The main storyboard: the application's scenes and the segues between them.
namespace MainStoryboard {

inline constexpr char kSplashScene[] = "SplashViewController";
inline constexpr char kLibraryScene[] = "LibraryViewController";
inline constexpr char kLoginScene[] = "LoginViewController";
inline constexpr char kFolderScene[] = "BrowseFilesViewController";
inline constexpr char kProductDetailScene[] = "ProductDetailViewController";
inline constexpr char kFilterScene[] = "FilterViewController";
inline constexpr char kMiscProductLaunchScene[] = "MiscProductLaunchViewController";
inline constexpr char kLibraryToFolderSegue[] = "LibraryToBrowseFolderIdentifier";

std::unique_ptr<Storyboard> load();
// Adds a scene of a library above this one (the web screens): every storyboard
// loaded afterwards has it, and so does the delegate's current one.
void addScene(const QString &identifier, std::function<ViewController *()> factory);
// Has the start-up sequence's first step load it into the delegate.
void installLoader(AppDelegate &delegate);
// Makes the initial scene the main window's content and loads it; the
// delegate's main window must be set.
ViewController *showInitialScene(AppDelegate &delegate);

} // namespace MainStoryboard
