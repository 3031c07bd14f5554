/*
 * Numbers the sessions with an atomic counter, so that isCurrent can turn down a number from
 * before the latest next().
 */
#include "core/state/SessionGeneration.h"

#include "core/state/SessionState.h"

#include <atomic>

namespace {

std::atomic<quint64> generation{0};

} // namespace

namespace SessionGeneration {

quint64 next()
{
    // fetch_add returns the old value; the first call gives 1.
    return generation.fetch_add(1) + 1;
}

quint64 current()
{
    return generation.load();
}

bool isCurrent(quint64 session)
{
    return SessionState::shared().isUserLoggedIn() && session == generation.load();
}

} // namespace SessionGeneration
