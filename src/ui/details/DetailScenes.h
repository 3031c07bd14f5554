#pragma once

// The scene of the main storyboard that shows a product's details.
namespace DetailScenes {

// Registers it with the main storyboard (AppScenes::install).
void install();

} // namespace DetailScenes
