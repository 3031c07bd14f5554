#pragma once

// The list of the widget areas whose scenes and segues make up the main
// storyboard: it names every area, so it lives with the application, and the
// shell knows none of them.
namespace AppScenes {

// Has each widget area register its scenes and segues; main() and the widget
// tests call it once after UiServices::installWidgetImplementations(), before
// a storyboard is loaded. The library's screens are handed the root's
// LibraryAccess (ApplicationRoot::libraryAccess).
void install();

} // namespace AppScenes
