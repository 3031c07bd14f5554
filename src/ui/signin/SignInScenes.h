#pragma once

// The sign-in screens' scenes of the main storyboard (the sign-in and
// forgotten-password screens) and the sign-in screen's segues. The partner's
// web page adds its own scene (LoginWebVC::install).
namespace SignInScenes {

// Registers them with the main storyboard (AppScenes::install).
void install();

} // namespace SignInScenes
