#pragma once

#include <QByteArray>

// The web engine's process-wide switches, set before its first page (they are
// read from QTWEBENGINE_CHROMIUM_FLAGS when the engine starts).
namespace WebEngineSwitches {

// Shared workers are switched off for every page: a shared worker's WebSocket
// and, on a local page, its reads of local files bypass the profile's request
// interceptor, so no request rule of ours would hold for it. Added to the
// engine's list of switched-off features, the others named there kept.
void disableSharedWorkers();

// The switches text with "SharedWorker" among the switched-off features.
QByteArray withSharedWorkersDisabled(const QByteArray &switches);

} // namespace WebEngineSwitches
