#pragma once

class LibraryAccess;

// The bookshelf's scenes of the main storyboard: the library, the folder
// screen and the filter, and the library's push into a folder.
namespace BookshelfScenes {

// Registers them with the main storyboard (AppScenes::install); the
// screens made are handed library.
void install(const LibraryAccess &library);

} // namespace BookshelfScenes
