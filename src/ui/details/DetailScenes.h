#pragma once

class LibraryAccess;

// The scene of the main storyboard that shows a product's details.
namespace DetailScenes {

// Registers it with the main storyboard (AppScenes::install); the
// screens made are handed library.
void install(const LibraryAccess &library);

} // namespace DetailScenes
