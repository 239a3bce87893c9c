// Milliseconds per fixed step of a small world of eight rocks in a walled room, with the rocks
// lying at rest and with them flying and knocking into each other, and what share of the 8 ms
// step that is.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "../tests/world/RockWorldFixture.h"
#include "world/FrameProfiler.h"

namespace {

void Report(benchmark::State& state, int64_t steps, double seconds) {
    const double msPerStep = steps > 0 ? seconds * 1000.0 / static_cast<double>(steps) : 0.0;
    state.counters["ms_per_step"] = msPerStep;
    state.counters["share_of_8ms"] = msPerStep / kStepMs;
}

template <bool Flying>
void WorldStep(benchmark::State& state) {
    rock_world::RockWorld fixture;
    if (!fixture.Build(Flying)) {
        state.SkipWithError("the rock world could not be built");
        return;
    }
    int64_t steps = 0;
    const double started = ProfilerNowMs();
    for (auto _ : state) {
        if (Flying && fixture.world.GetStep() % 400 == 0) {
            // Keep them flying: fresh velocities every 400 steps.
            for (rock_world::CScriptedRock* rock : fixture.rocks) {
                rock->vx = 0.1 * ((rock->index * 7) % 5 - 2);
                rock->vy = 0.1 * ((rock->index * 3) % 5 - 2) + 0.05;
                rock->angularVelocity = 0.05f * static_cast<float>(rock->index % 3 - 1);
            }
        }
        fixture.world.Advance(kStepMs, nullptr, nullptr);
        ++steps;
    }
    Report(state, steps, (ProfilerNowMs() - started) / 1000.0);
    benchmark::DoNotOptimize(fixture.world.Hash(0));
}

}  // namespace

BENCHMARK(WorldStep<false>)->Name("WorldStep/RocksAtRest");
BENCHMARK(WorldStep<true>)->Name("WorldStep/RocksFlying");
