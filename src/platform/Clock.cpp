// Clocks and sleeping over CLOCK_MONOTONIC (a suspended machine counts as a stall).
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace plat {

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

namespace {

std::atomic<bool> g_fixedOn{false};
std::atomic<int64_t> g_fixedNs{0};

int64_t NowNs() { return g_fixedOn.load() ? g_fixedNs.load() : MonotonicNs(); }

}  // namespace

uint32_t TimeMs() {
    // The cast keeps the low 32 bits: after 4294967296 ms, about 49.7 days, the count is 0 again.
    // Unsigned differences stay right across the wrap.
    return static_cast<uint32_t>(static_cast<uint64_t>(NowNs() / 1000000LL));
}

int64_t PerfCounter() { return NowNs(); }

void SetFixedClock(bool on) {
    // Seeded only when going from off to on, so a second call keeps the time already advanced. The
    // time is stored before the flag, so a reader who finds the clock on finds it set.
    if (on && !g_fixedOn.load()) g_fixedNs.store(MonotonicNs());
    g_fixedOn.store(on);
}

void AdvanceFixedClock(int64_t nanoseconds) { g_fixedNs.fetch_add(nanoseconds); }

int64_t PerfFrequency() { return 1000000000LL; }

void SleepMs(uint32_t ms) {
    // Sleeping 5 ms adds 5000000 ns and returns at once.
    if (g_fixedOn.load()) {
        AdvanceFixedClock(static_cast<int64_t>(ms) * 1000000LL);
        return;
    }
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t UnixTime() { return static_cast<int64_t>(std::time(nullptr)); }

void SetTimerPeriod1ms(bool /*on*/) {}

}  // namespace plat
