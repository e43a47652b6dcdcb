// What the preloaded swap counter shares with the benchmark: a few counters in a small file
// that both map, written by the program under measurement and read by the benchmark while
// the program runs.
#ifndef BENCH_SWAPCOUNT_H
#define BENCH_SWAPCOUNT_H

#include <atomic>
#include <cstdint>
#include <ctime>

struct SwapCounter {
    std::atomic<std::uint64_t> frames;      // buffer swaps so far
    std::atomic<std::int64_t> firstFrameNs; // CLOCK_MONOTONIC after the first swap returned
};

inline std::int64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

#endif
