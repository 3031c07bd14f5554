#pragma once

// The widget implementations of the logic's screen interfaces (core/ui).
namespace UiServices {

// Installs the presentation stack, loader, alert and browser implementations;
// main() and the widget tests call it once, before any screen is shown, and
// then have the areas register their scenes (app/AppScenes.h). The web-data implementation and the web screens' scenes
// come with the web engine (ui/portal/WebUiServices.h).
void installWidgetImplementations();

} // namespace UiServices
