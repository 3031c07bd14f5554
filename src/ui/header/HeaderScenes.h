#pragma once

#include <QString>

class ViewController;

// The storyboard scenes the top bar and its menu open.
namespace HeaderScenes {

inline constexpr char kMenuOptions[] = "MenuOptionsViewController";
inline constexpr char kNotifications[] = "NotificationViewController";
inline constexpr char kAboutUs[] = "AboutUsViewController";
inline constexpr char kOnlineFeatures[] = "OnlineFeaturesViewController";
inline constexpr char kInlineWeb[] = "InlineWebViewController";

// Registers the top bar's own scenes (the menu and the about screen) with the
// main storyboard (AppScenes::install); the scenes it
// opens of other areas are registered by those areas.
void install();
// A new screen of the main storyboard's scene; none without a storyboard or for an unknown scene.
ViewController *make(const QString &identifier);
// Has the screen on top present the new screen with the fading animator; false (and the screen deleted) without one.
bool presentOnTop(ViewController *screen);

} // namespace HeaderScenes
