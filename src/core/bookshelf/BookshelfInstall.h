#pragma once

struct BookshelfStores;

// The bookshelf's install function. The root calls it at start, in rank order
// with the other areas, once per start, before anything reads the bookshelf:
// the holders it works on and the download queue's reports. What the session
// needs of the shelf the root hands over as a BookshelfSessionShelf.
void installBookshelf(BookshelfStores &stores);
