#pragma once

// The scenes of the main storyboard that show a product's details and the
// bookshelf filter.
namespace DetailScenes {

// Registers them with the main storyboard (UiServices::installWidgetImplementations).
void install();

} // namespace DetailScenes
