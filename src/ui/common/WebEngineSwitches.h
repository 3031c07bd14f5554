#pragma once

#include <QByteArray>

// The web engine's process-wide switches, set before its first page (they are
// read from QTWEBENGINE_CHROMIUM_FLAGS when the engine starts).
namespace WebEngineSwitches {

// Sets both switches below for every page, the switches given kept, and the variable the engine sets for itself
// as it starts (ProcessEnvironment::prepare calls it before any thread).
void apply();

// Shared workers are switched off for every page: a shared worker's WebSocket
// and, on a local page, its reads of local files bypass the profile's request
// interceptor, so no request rule of ours would hold for it. Added to the
// engine's list of switched-off features, the others named there kept.
QByteArray withSharedWorkersDisabled(const QByteArray &switches);

// WebRTC sends nothing over UDP from any page: no UDP candidate, no STUN
// request, no TURN over UDP, no STUN server's name looked up ("non-proxied
// UDP" off). A reader page has no WebRTC at all (its profile takes the
// interfaces out of each document), but a script reaches a frame's first
// document before the profile's scripts do; this holds there too. No other
// page of the application uses WebRTC. The engine takes the last of repeated
// switches: this one goes last.
QByteArray withWebRtcUdpOff(const QByteArray &switches);

} // namespace WebEngineSwitches
