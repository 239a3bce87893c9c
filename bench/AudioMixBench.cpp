// The sound path's costs: mixing one 10 ms period of 32 voices, what the output thread
// allocates once it runs, and how far behind the mixer the speakers are.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/Mixer.h"
#include "platform/Clock.h"

// Every allocation of the process is counted, whichever thread makes it.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
}
static std::atomic<int64_t> g_Allocations{0};
extern "C" void* malloc(size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t n, size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

namespace {

constexpr int32_t kPeriod = 480;

Sound Noise(int32_t rate, size_t n) {
    Sound s;
    s.sampleRate = rate;
    s.samples.resize(n);
    uint32_t x = 1;
    for (float& v : s.samples) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    return s;
}

// 32 sounding voices at mixed rates, mixed one 480-frame period at a time.
void BM_Mix32VoicesPerPeriod(benchmark::State& state) {
    static const Sound sounds[] = {Noise(11025, 30000), Noise(22050, 40000), Noise(44100, 90000), Noise(48000, 50000)};
    Mixer mixer;
    for (int i = 0; i < kMixerVoices; ++i) mixer.Play(&sounds[i % 4], -50 * i, (i % 5 - 2) * 1000, 0, 1);
    std::vector<float> out(2 * kPeriod);
    const int64_t start = plat::PerfCounter();
    for (auto _ : state) {
        mixer.Mix(out.data(), kPeriod);
        benchmark::DoNotOptimize(out.data());
    }
    const double us = static_cast<double>(plat::PerfCounter() - start) / 1000.0 / static_cast<double>(state.iterations());
    state.counters["voices"] = mixer.ActiveVoiceCount();
    state.counters["us_per_period"] = us;
    state.counters["share_of_10ms_pct"] = us / 10000.0 * 100.0;
}
BENCHMARK(BM_Mix32VoicesPerPeriod);

// The output thread on the default device (the dummy one unless SDL_AUDIODRIVER says otherwise):
// allocations per second once it runs, and the latency of what it keeps queued.
void BM_OutputThread(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static const Sound loop = Noise(22050, 20000);
    for (auto _ : state) {
        Mixer mixer;
        for (int i = 0; i < kMixerVoices; ++i) mixer.Play(&loop, -100 * i, 0, 0, 1);
        AudioOutput output;
        output.Start(&mixer);
        const uint32_t since = plat::TimeMs();
        while (output.state != kAudioRunning && plat::TimeMs() - since < 3000) plat::SleepMs(10);
        if (output.state != kAudioRunning) {
            state.SkipWithError("no audio device");
            return;
        }
        plat::SleepMs(300);
        const int64_t before = g_Allocations.load();
        const uint64_t framesBefore = output.framesWritten;
        int64_t queuedSum = 0;
        int32_t samples = 0;
        for (int i = 0; i < 100; ++i) {
            plat::SleepMs(10);
            queuedSum += output.queuedFrames;
            ++samples;
        }
        const int64_t allocations = g_Allocations.load() - before;
        const double rate = output.rate;
        state.counters["allocations_per_s"] = static_cast<double>(allocations);
        state.counters["frames_per_s"] = static_cast<double>(output.framesWritten - framesBefore);
        state.counters["period_frames"] = output.periodFrames.load();
        state.counters["latency_ms"] = (output.periodFrames + output.fillTarget) * 1000.0 / rate;
        state.counters["measured_latency_ms"] =
            (output.periodFrames + static_cast<double>(queuedSum) / samples) * 1000.0 / rate;
        output.Stop();
    }
}
BENCHMARK(BM_OutputThread)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
