// Clocks and sleeping. One monotonic clock stands for every tick source of the game.
#pragma once

#include <cstdint>

namespace plat {

uint32_t TimeMs();            // monotonic milliseconds, wrapping at 2^32
int64_t PerfCounter();        // monotonic nanoseconds
int64_t PerfFrequency();      // counts per second of PerfCounter (1e9)
void SleepMs(uint32_t ms);
int64_t UnixTime();           // seconds since 1970, UTC
void SetTimerPeriod1ms(bool on);  // nothing to do here: sleeps are already fine-grained

// A clock that moves only when told: while it is on, TimeMs and PerfCounter read it and SleepMs
// moves it on instead of sleeping. It starts where the real clock stood when it was turned on.
// Tests and benchmarks run the loop on it so that a run repeats exactly; the game never turns it on.
void SetFixedClock(bool on);
void AdvanceFixedClock(int64_t nanoseconds);
// The real monotonic clock in nanoseconds, whatever the fixed clock says: for pacing what the
// display shows.
int64_t MonotonicNs();

}  // namespace plat
