#pragma once

#include <functional>

// What the bookshelf calls in an area above it: the reader-data sync before a
// book opens. The default opens the book at once until that area is built.
// Read and called on the main queue.
struct BookshelfHooks
{
    // Synchronises the reader data of the book named by the launch context,
    // then opens it (BookshelfManager::launchProduct).
    std::function<void()> syncAndGetReaderDataWithServer;
};

BookshelfHooks &bookshelfHooks();
// Back to the defaults (tests).
void resetBookshelfHooks();
