#pragma once

// The notification list's scene of the main storyboard, opened from the top bar.
namespace NotificationScenes {

// Registers it with the main storyboard (UiServices::installWidgetImplementations).
void install();

} // namespace NotificationScenes
