#pragma once

class LibraryAccess;

// The launch area's scenes of the main storyboard: the external tool's
// credentials dialog and its segue from the library, and the cross-fades
// from the library, a folder and a product's details into the media and web
// product screen (whose scene the media area registers).
namespace LaunchScenes {

inline constexpr char kPSSScene[] = "PSSViewController";
inline constexpr char kLibraryToPSSSegue[] = "LibraryToPSSViewIdentifier";

// Registers them with the main storyboard (AppScenes::install); the
// screens made are handed library.
void install(const LibraryAccess &library);

} // namespace LaunchScenes
