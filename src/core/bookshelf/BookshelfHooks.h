#pragma once

#include <functional>

// What the bookshelf calls in an area above it: the reader-data sync before a
// book opens and the reader engine's install when its page is missing. The
// defaults do the least until those areas install theirs. Read and called on
// the main queue.
struct BookshelfHooks
{
    // Synchronises the reader data of the book named by the launch context,
    // then opens it (BookshelfManager::launchProduct).
    std::function<void()> syncAndGetReaderDataWithServer;
    // Puts the reader engine in place, then calls the completion once (any
    // queue). The default installs nothing and reports failure.
    std::function<void(std::function<void(bool installed)>)> moveReaderToAppPathWithCompletion;
};

BookshelfHooks &bookshelfHooks();
// Back to the defaults (tests).
void resetBookshelfHooks();
