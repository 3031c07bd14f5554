#include "platform/HeapReserve.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define DODIZI_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DODIZI_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// The address sanitizer has its own heap: the C library's settings do nothing there, and freed blocks wait in
// its quarantine instead of being made again.
void skipUnderTheSanitizer()
{
#ifdef DODIZI_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer's heap ignores the C library's heap settings and quarantines freed blocks";
#endif
}

// The page faults this thread has taken so far.
long faultsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

} // namespace

// Window-size blocks made after the reserve are written without a fault per page (about 2,600 for these three),
// and freed they stay for the next ones.
TEST(HeapReserve, BlocksMadeAfterItAreInPlaceAndStayWhenFreed)
{
    skipUnderTheSanitizer();
    if (IsSkipped())
        return;
    HeapReserve::keepFreedBlocks();
    constexpr std::size_t kWindowImage = 1180 * 760 * 4;
    ASSERT_TRUE(HeapReserve::ensure(4 * kWindowImage));
    for (int round = 0; round < 2; ++round) {
        const long before = faultsSoFar();
        std::vector<char *> blocks;
        for (int i = 0; i < 3; ++i) {
            blocks.push_back(static_cast<char *>(std::malloc(kWindowImage)));
            ASSERT_NE(blocks.back(), nullptr);
            std::memset(blocks.back(), i + 1, kWindowImage);
        }
        EXPECT_LT(faultsSoFar() - before, 100) << "round " << round;
        for (char *block : blocks)
            std::free(block);
    }
}

// However much is asked (a maximised window at a scale of 2 asks over 250 MB), no more than the heap keeps free is
// readied (a fault per page made ready), and what was readied stays in the heap: past that, the heap would hand
// the memory back at once and the work would buy nothing.
TEST(HeapReserve, ALargeAskReadiesNoMoreThanTheHeapKeeps)
{
    skipUnderTheSanitizer();
    if (IsSkipped())
        return;
    HeapReserve::keepFreedBlocks();
    constexpr std::size_t kMaximisedAtScaleTwo = 8 * 3840 * 2160 * 4;
    const long pages = HeapReserve::kMostReadied / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const long before = faultsSoFar();
    ASSERT_TRUE(HeapReserve::ensure(kMaximisedAtScaleTwo));
    EXPECT_LT(faultsSoFar() - before, pages + 500);
    EXPECT_GE(mallinfo2().fordblks, HeapReserve::kMostReadied) << "the readied memory was handed back";
}
