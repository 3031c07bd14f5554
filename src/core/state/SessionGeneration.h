#pragma once

#include <QtGlobal>

// Counts the sessions of the whole process: every sign-in that succeeds and
// every sign-out starts a new one. A timer or a late reply keeps the value it
// started under and acts only while that is still current, so it never acts
// on a later sign-in. Never reset (not even with the shared state), so a timer
// of a session before a reset never matches one after it. Any thread.
namespace SessionGeneration {

// Starts a new session generation and returns it.
quint64 next();
quint64 current();
// A user is signed in, and in the session of that generation.
bool isCurrent(quint64 generation);

} // namespace SessionGeneration
