/*
 * Plugs the media area's concrete classes into registries and factories that belong to other
 * areas, which can then use them without naming them. The scene and the camera go in as lambdas,
 * so neither is created here.
 */
#include "ui/media/MediaUiServices.h"

#include "ui/capture/CameraSource.h"
#include "ui/media/MiscProductLaunchViewController.h"
#include "ui/media/QtCameraSource.h"
#include "ui/media/SpeechDispatcherSynthesizer.h"
#include "ui/reader/ProductScheme.h"
#include "ui/shell/MainStoryboard.h"

namespace UiServices {

void installMediaImplementations()
{
    // The players' backend is named in the environment before any thread (ProcessEnvironment::prepare).
    ProductScheme::registerScheme();
    SpeechDispatcher::install();
    MainStoryboard::registerScene(MainStoryboard::kMiscProductLaunchScene,
                                  [] { return new MiscProductLaunchViewController; });
    CameraSource::setFactory([] { return std::make_unique<QtCameraSource>(); });
}

} // namespace UiServices
