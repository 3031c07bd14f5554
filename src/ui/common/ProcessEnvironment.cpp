#include "ui/common/ProcessEnvironment.h"

#include "ui/common/WebEngineSwitches.h"

#include <QtGlobal>

namespace ProcessEnvironment {

void prepare()
{
    WebEngineSwitches::apply();
    // The players run on Qt's FFmpeg backend. On its GStreamer backend (Qt 6.4) the sound card's clock is
    // slaved to the system clock and loses it: an ended or paused player that waits before Play replays in
    // silence for as long as it waited, and a step back while playing can silence it for good. The choice
    // holds when made before the first player or camera; a backend named in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

} // namespace ProcessEnvironment
