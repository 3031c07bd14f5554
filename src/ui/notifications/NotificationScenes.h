#pragma once

class LibraryAccess;

// The notification list's scene of the main storyboard, opened from the top bar.
namespace NotificationScenes {

// Registers it with the main storyboard (AppScenes::install); the
// screens made are handed library.
void install(const LibraryAccess &library);

} // namespace NotificationScenes
