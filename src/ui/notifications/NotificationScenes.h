#pragma once

// The notification list's scene of the main storyboard, opened from the top bar.
namespace NotificationScenes {

// Registers it with the main storyboard (AppScenes::install).
void install();

} // namespace NotificationScenes
