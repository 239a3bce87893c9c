// The software pass over a world's burst particles, as a frame of the game draws them: a back
// buffer of a 960 x 640 view, particles spread over it, each at its size for all its life.
// Counts: 1,400 (the most a vent adds to) and 8,192 (the burst lists' limit); sizes: a built-in
// vent's smoke (30 px) and the largest a particle is thrown (4,096 px, wider than the view). The
// world's step, the tiles, the HUD and the present are left out.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "support/SurfaceBlock.h"
#include "world/BurstParticle.h"
#include "world/EffectParticles.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

constexpr int32_t kBufferWidth = 960 + 128;
constexpr int32_t kBufferHeight = 640 + 128;

void Fill(World& world, int32_t kind, int32_t count, double size) {
    for (int32_t i = 0; i < count; ++i) {
        auto* p = static_cast<CBurstParticle*>(world.CreateSprite(12, 0));
        p->kind = kind;
        p->x = p->previousX = 64.0 + (i * 37) % 960;
        p->y = p->previousY = 64.0 + (i * 53) % 640;
        p->vx = 0.3 * ((i % 7) - 3);
        p->vy = 0.2 * ((i % 5) - 2) + 0.05;
        p->size = p->endSize = size;
        p->colourFrom = 0xF0F0EC;
        p->colourTo = 0x6A7078;
        p->opacity = 0.5;
        p->life = 1000.0;
        p->age = 500.0;
    }
}

void SoftwarePass(benchmark::State& state, int32_t kind) {
    BuildTrigTables();
    const int32_t count = static_cast<int32_t>(state.range(0));
    const double size = static_cast<double>(state.range(1));
    World world;
    Fill(world, kind, count, size);
    g_FrameBlend() = 1.0;
    test_support::SurfaceBlock buffer(kBufferWidth, kBufferHeight, 0xFF202428u);
    for (auto _ : state) {
        world.DrawSoftware(&buffer.surface, nullptr, 64, 64, Rect{64, 64, 64 + 960, 64 + 640});
        benchmark::DoNotOptimize(buffer.words.data());
    }
    world.Clear();
}

void BM_SoftwarePuffs(benchmark::State& state) { SoftwarePass(state, kBurstSmoke); }
void BM_SoftwareSparks(benchmark::State& state) { SoftwarePass(state, kBurstSparks); }

BENCHMARK(BM_SoftwarePuffs)
    ->Args({1400, 30})
    ->Args({kBurstParticleLimit, 30})
    ->Args({1400, static_cast<int64_t>(kLargestParticle)})
    ->Args({kBurstParticleLimit, static_cast<int64_t>(kLargestParticle)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SoftwareSparks)
    ->Args({1400, 30})
    ->Args({kBurstParticleLimit, static_cast<int64_t>(kLargestParticle)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
