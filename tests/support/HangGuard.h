// The one limit every wait in a test is held to: a guard against a hang, never a measure. A loaded
// machine (three or four busy processes a core, X servers and games among them) can take many
// seconds over what is seconds when quiet, so the limit is generous; a wait that passes ends as
// soon as what it waits on has happened, so the limit costs a passing test nothing.
// The build sets it (the CMake cache variable FYQ_HANG_GUARD_SECONDS: a slower machine configures
// more), for the test programs and, through the environment, for scripts/with-display.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#ifndef FYQ_HANG_GUARD_SECONDS
#define FYQ_HANG_GUARD_SECONDS 300
#endif

namespace fyqtest {

using HangClock = std::chrono::steady_clock;

inline std::chrono::seconds HangGuard() { return std::chrono::seconds(FYQ_HANG_GUARD_SECONDS); }

inline int HangGuardSeconds() { return static_cast<int>(HangGuard().count()); }
// In milliseconds, for a wait kept on the game's own clock (plat::TimeMs).
inline uint32_t HangGuardMs() { return static_cast<uint32_t>(HangGuardSeconds()) * 1000u; }

// When a wait that starts now takes what it waits on for a hang.
inline HangClock::time_point HangGuardEnd() { return HangClock::now() + HangGuard(); }

// Waits until done() holds, looking again every poll: true as soon as it does, false when the
// hang guard ran out first.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
    const auto end = HangGuardEnd();
    while (!done()) {
        if (HangClock::now() > end) return done();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace fyqtest
