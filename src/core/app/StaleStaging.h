#pragma once

// What installs stopped by a crash or a kill left behind for good: the hidden
// staging and set-aside folders beside the reader engine (the data folder),
// the reader themes and the Corvel modules. Removed at start, by
// ZipExtractor::removeStaleStaging's rules (no link followed), each folder on
// the queue its installs run on, ahead of any of them.
class StaleStaging
{
public:
    // Main thread, in the start-up sequence once the content folders are set.
    static void removeAtStart();
};
