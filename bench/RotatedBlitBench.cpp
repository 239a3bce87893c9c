// Cost of the turned software blit per sprite: a 64 x 64 disc of art at 1 and 4 x 4 samples per
// axis, across byte angles, the way the software pass draws ships and drums.
#include "world/TrigTables.h"
#include "world/WorldDrawing.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void TurnedBlit(benchmark::State& state)
{
    BuildTrigTables();
    const int32_t samples = int32_t(state.range(0));
    std::vector<uint32_t> art(64 * 64, 0u);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if ((x - 31) * (x - 31) + (y - 31) * (y - 31) <= 24 * 24)
                art[size_t(y) * 64 + size_t(x)] = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4);
    std::vector<uint32_t> block(128 * 128, 0x203040u);
    Surface surface;
    surface.Init(block.data(), 128, 128, 0);
    int32_t angle = 0;
    for (auto _ : state) {
        RotatedBlitByte(surface, art.data(), 64, Rect{0, 0, 64, 64}, 31, 31, 33, 33, angle, samples, 26.0, 255, 1.0,
                        0xFFFFFFu);
        angle = (angle + 7) & 255;
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(TurnedBlit)->Arg(1)->Arg(4);

}  // namespace
