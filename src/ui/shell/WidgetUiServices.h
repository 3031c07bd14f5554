#pragma once

// The widget implementations of the logic's screen interfaces (core/ui).
namespace UiServices {

// Installs the presentation stack, loader, alert, web-data and browser
// implementations; main() and the widget tests call it once, before any
// screen is shown.
void installWidgetImplementations();

} // namespace UiServices
