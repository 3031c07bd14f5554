#pragma once

// The counts of the benchmarks' runs. CI's smoke run (scripts/bench-smoke.sh
// sets DODIZI_BENCH_SMOKE) only checks that every benchmark still runs to its
// end without an error: one iteration, one repetition. Its figures mean nothing.

#include <cstdint>
#include <cstdlib>

namespace BenchSmoke {

inline bool on()
{
    static const bool smoke = std::getenv("DODIZI_BENCH_SMOKE") != nullptr;
    return smoke;
}

inline std::int64_t iterations(std::int64_t count)
{
    return on() ? 1 : count;
}

inline int repetitions(int count)
{
    return on() ? 1 : count;
}

} // namespace BenchSmoke
