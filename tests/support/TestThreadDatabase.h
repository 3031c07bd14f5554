#pragma once

#include "platform/Sqlite.h"

#include <utility>

// Database work a test does itself on its own thread, a seed or a check of a
// stored row, where the code under test would fail for the same use: done
// under a Sqlite::MainThreadAllowance that ends with the call, so nothing the
// code under test does meanwhile is let through.
template <typename Work> decltype(auto) onTestThread(Work &&work)
{
    const Sqlite::MainThreadAllowance allowed;
    return std::forward<Work>(work)();
}
