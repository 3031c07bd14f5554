#pragma once

// The widget implementations of the logic's screen interfaces (core/ui).
namespace UiServices {

// Installs the presentation stack, loader, alert and browser implementations;
// main() and the widget tests call it once, before any screen is shown. The
// web-data implementation comes with the web engine (ui/reader/WebUiServices.h).
void installWidgetImplementations();

} // namespace UiServices
