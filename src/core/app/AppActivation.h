#pragma once

// What the application does when it becomes active.
namespace AppActivation {

// With a signed-in user and no synchronisation running, queues one background
// validation of the saved token on the operations queue. Returns at once.
// Returns true when a check was queued.
bool applicationDidBecomeActive();

} // namespace AppActivation
