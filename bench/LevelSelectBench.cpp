// The level select with a catalogue of 300 levels in 12 packs at 1920 x 1080 on the software
// canvas: filled, built, laid out and drawn (a visit), and drawn again (an idle menu frame).
// Target: well inside the menus' 16 ms idle pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BenchFaces.h"
#include "platform/Text.h"
#include "screens/LevelSelectScreen.h"
#include "world/Surface.h"

namespace {

std::vector<LevelSelectGroup> Catalogue300() {
    std::vector<LevelSelectGroup> groups;
    int32_t n = 0;
    for (int32_t p = 0; p < 12; ++p) {
        LevelSelectGroup group;
        group.title = plat::FormatW(u"Pack number %d of the catalogue", p + 1);
        for (int32_t l = 0; l < 25; ++l, ++n) {
            LevelSelectItem item;
            item.levelId = n + 1;
            item.title = plat::FormatW(u"Level %d, a name of some length", n + 1);
            item.modeLine = n % 4 == 0 ? u"Co-op / 3 items" : u"Race / 2 starts";
            item.coop = n % 4 == 0;
            if (n % 3 != 2) item.best = plat::FormatW(u"%.1fs", 18.4 + 2.3 * n);
            item.hasGhost = n % 3 == 0;
            item.description = u"Tow the drum home through the cave, round the grates and under the pump hall, "
                               u"before the clock runs out.";
            item.editionLine = u"Pack / edition 1.0";
            group.items.push_back(item);
        }
        groups.push_back(group);
    }
    return groups;
}

struct Canvas {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(1920 * 1080, 0);
    Surface surface;
    Canvas() { surface.Init(pixels.data(), 1920, 1080, 0); }
};

void BM_LevelSelectVisit300(benchmark::State& state) {
    AddBenchFaces();
    const std::vector<LevelSelectGroup> groups = Catalogue300();
    Canvas canvas;
    CLevelSelectScreen screen;
    for (auto _ : state) {
        screen.Clear();
        screen.title = u"Choose a job";
        screen.countLine = u"12 packs / 300 levels";
        screen.showMoreOnline = true;
        screen.groups = groups;
        screen.prompts = {{1, 2, u"Level"}, {7, 8, u"Pack"}, {5, 0, u"Play"}, {9, 0, u"Race a ghost"}, {6, 0, u"Back"}};
        screen.Build(137);
        screen.DrawCanvas(canvas.surface, Rect{0, 0, 1920, 1080}, 0, 0);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(BM_LevelSelectVisit300)->Unit(benchmark::kMillisecond);

void BM_LevelSelectIdleFrame300(benchmark::State& state) {
    AddBenchFaces();
    Canvas canvas;
    CLevelSelectScreen screen;
    screen.groups = Catalogue300();
    screen.showMoreOnline = true;
    screen.Build(137);
    screen.DrawCanvas(canvas.surface, Rect{0, 0, 1920, 1080}, 0, 0);
    int32_t step = 0;
    for (auto _ : state) {
        // A level further down each frame: the card follows the focus, as a player holding Down sees.
        screen.Act(++step % 2 ? 2 : 1);
        screen.DrawCanvas(canvas.surface, Rect{0, 0, 1920, 1080}, 0, 0);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(BM_LevelSelectIdleFrame300)->Unit(benchmark::kMillisecond);

}  // namespace
