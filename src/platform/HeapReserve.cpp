#include "platform/HeapReserve.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace HeapReserve {

namespace {
// The largest block the heap gives (the most the C library allows); larger ones are the system's own pages.
constexpr int kHeapBlockLimit = 32 * 1024 * 1024;
// Free memory at the heap's end up to this stays the process's.
constexpr int kHeapKeptFree = 64 * 1024 * 1024;
static_assert(kMostReadied < kHeapKeptFree, "a larger reserve would be handed back as soon as it is freed");
// Readied a piece at a time, each well under the limit: a larger block could be the system's pages, given back
// as soon as it is freed.
constexpr std::size_t kPieceBytes = 4 * 1024 * 1024;
} // namespace

void keepFreedBlocks()
{
    mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
    mallopt(M_TRIM_THRESHOLD, kHeapKeptFree);
}

bool ensure(std::size_t bytes)
{
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (bytes == 0 || pageSize <= 0)
        return false;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const std::size_t readied = std::min(bytes, kMostReadied);
    std::vector<void *> pieces;
    pieces.reserve(readied / kPieceBytes + 1);
    bool made = true;
    for (std::size_t left = readied; left > 0 && made;) {
        const std::size_t size = std::min(left, kPieceBytes);
        void *piece = std::malloc(size);
        if (!piece) {
            made = false;
            break;
        }
        pieces.push_back(piece);
        left -= size;
        const auto at = reinterpret_cast<std::uintptr_t>(piece);
        const std::uintptr_t first = (at + page - 1) & ~(page - 1);
        const std::uintptr_t end = (at + size) & ~(page - 1);
        // The pages are made writable and in place; what the block holds stays undefined, as any new block's.
        if (end > first)
            made = ::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE) == 0;
    }
    // Freed in reverse, they join into one free stretch at the heap's end.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        std::free(*it);
    return made;
}

} // namespace HeapReserve
