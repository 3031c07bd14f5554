#pragma once

struct BookshelfStores;
struct SessionDependencies;

// The bookshelf's install function: it fills the slots the bookshelf provides
// in the hook tables of the services below it. The root calls it at start, in
// rank order with the other areas.
//
// Once per start, before anything reads the bookshelf: the holders it works
// on, the download queue's reports and its synchronisation entries
// (animation, downloads, shelf).
void installBookshelf(BookshelfStores &stores);
// Its session entries (sign-in chain steps, sign-out reset, launch context,
// titles); the session table lays them over its defaults again after every
// reset, so the root calls this from its session installer.
void installBookshelf(SessionDependencies &session);
