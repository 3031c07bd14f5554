#pragma once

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
inline constexpr char kForgotPasswordScene[] = "ForgotPasswordViewController";
inline constexpr char kLoginWebScene[] = "LoginWebVC";

std::unique_ptr<Storyboard> load();
// Adds a scene of a library above the shell (the web pages); it joins every
// storyboard loaded afterwards and the one loaded already.
void registerScene(const char *identifier, std::function<ViewController *()> factory);
// Has the start-up sequence's first step load it into the delegate.
void installLoader(AppDelegate &delegate);
// Makes the initial scene the main window's content and loads it; the
// delegate's main window must be set.
ViewController *showInitialScene(AppDelegate &delegate);

} // namespace MainStoryboard
