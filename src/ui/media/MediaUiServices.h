#pragma once

// The media area's implementations (ui_media).
namespace UiServices {

// Registers the product scheme with the web engine, the media and web
// product screen's scene with the main storyboard, and the Qt camera as the
// media picker's camera; main() calls it once
// beside installWebImplementations(), before any web page or screen exists.
void installMediaImplementations();

} // namespace UiServices
