// Waits that end by the clock: a wait counted in polls lasts longer than it says on a loaded
// machine, where every poll takes longer, and a test's timeouts then mean nothing.
#ifndef TESTS_CLOCK_H
#define TESTS_CLOCK_H

#include <chrono>
#include <thread>

// Looks at `condition` every pollMs until it holds or timeoutMs have passed on the monotonic
// clock; the last look comes after the time is up. True if it held.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs, int pollMs = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

#endif
