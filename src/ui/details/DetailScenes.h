#pragma once

// The scene of the main storyboard that shows a product's details.
namespace DetailScenes {

// Registers it with the main storyboard (UiServices::installWidgetImplementations).
void install();

} // namespace DetailScenes
