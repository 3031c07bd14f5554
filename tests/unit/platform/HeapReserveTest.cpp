#include "platform/HeapReserve.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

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
