#pragma once

// The launch screen's scene of the main storyboard, and the cross-fades into
// it from the library, a folder and a product's details.
namespace LaunchScenes {

// Registers them with the main storyboard (UiServices::installWidgetImplementations).
void install();

} // namespace LaunchScenes
