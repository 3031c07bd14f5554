#pragma once

struct SessionDependencies;

// The notifications' session entries: the stored notifications deleted (the
// table and the in-memory list) at sign-out, the counts and the list fetched
// after a sign-in. The root calls it from its session installer.
void installNotifications(SessionDependencies &session);
