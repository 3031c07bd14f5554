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
    // The players run on Qt's FFmpeg backend. On its GStreamer backend (Qt 6.4) the sound card's clock is
    // slaved to the system clock and loses it: an ended or paused player that waits before Play replays in
    // silence for as long as it waited, and a step back while playing can silence it for good. The choice
    // holds when made before the first player or camera; a backend named in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    ProductScheme::registerScheme();
    SpeechDispatcher::install();
    MainStoryboard::registerScene(MainStoryboard::kMiscProductLaunchScene,
                                  [] { return new MiscProductLaunchViewController; });
    CameraSource::setFactory([] { return std::make_unique<QtCameraSource>(); });
}

} // namespace UiServices
