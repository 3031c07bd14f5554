#pragma once

#include <cstddef>

// The heap's large blocks: kept when freed, and made ready ahead of a burst.
// A window-size block (a window's image, a web view's surface) is a few
// megabytes; without a graphics card a web view's window makes several at
// every opening and copies its image into a new one at every frame, all on
// the main thread. Fresh pages for them cost a fault each at their first
// touch: on a virtual machine tens of milliseconds a block.
namespace HeapReserve {

// For the whole process, before any thread is made: blocks up to 32 MB come
// from the heap, and what is freed stays there up to 64 MB, so the next
// frame and the next opening make theirs in pages already in place.
void keepFreedBlocks();

// The most `ensure` readies: well under what the heap keeps free (64 MB),
// since past that the heap hands the readied memory back as soon as it is
// freed and the work buys nothing.
constexpr std::size_t kMostReadied = 48 * 1024 * 1024;

// Makes `bytes` of the heap's free memory ready in place, `kMostReadied` at
// most, in one call per few megabytes instead of one fault per page (a tenth
// of the time, much less on a virtual machine): a few milliseconds for tens
// of megabytes. False where the system cannot (Linux before 5.14) or the
// memory is not to be had.
bool ensure(std::size_t bytes);

} // namespace HeapReserve
