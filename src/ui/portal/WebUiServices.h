#pragma once

// The web engine's implementations of the logic's screen interfaces (core/ui).
namespace UiServices {

// Installs the web-data implementation (the cache and cookies of the default web profile) and the partner's
// web sign-in page; main() calls it once beside installWidgetImplementations(), before any screen is shown.
void installWebImplementations();

} // namespace UiServices
