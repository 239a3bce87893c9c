// A self-test's wait on what happens in its own time (a worker's answer, a datagram on its way):
// a guard against a hang on the real clock, generous enough for a heavily loaded machine, never a
// measure. What the test checks is what it waited for, not how long that took.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

inline constexpr uint32_t kSelfTestGuardMs = 60000;

// Looks every few milliseconds until done() is true (true) or the guard runs out (false). Sleeps
// on the real clock, whatever clock the game is run on.
template <typename Done>
bool WaitUntil(Done done, uint32_t guardMs = kSelfTestGuardMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
