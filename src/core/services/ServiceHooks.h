#pragma once

// Fills the hooks the services provide with their real entries: the sign-in
// chain, the steps after a token, the synchronisation's start and the profile
// picture in the session hooks, and the end of the partner's web sign-in in the
// single-sign-on data. The composition root calls it once at start, on the
// main thread before any queue runs a task; later calls change nothing.
void installServiceHooks();
