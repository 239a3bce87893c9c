// The level behind the menus, per menu frame: two 8 ms steps of a flown run (a pilot that
// thrusts and turns, replayed into the ship) and the world drawn on the software canvas, at
// 1920 x 1080 and 1280 x 720. The counter "share" is the frame's cost as a part of a 16.7 ms
// frame. Target: under 0.15.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "app/Backdrop.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/GameAtBuild.h"
#include "world/AtlasPlane.h"
#include "world/ShipSprite.h"
#include "world/Surface.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

bool StartFlying() {
    static bool pointed = false;
    if (!pointed) {
        pointed = true;
        const std::filesystem::path build =
            std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
        const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "fyq-backdrop-bench";
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        fyqtest::PointTheGameAt(build.string(), scratch.string());
        BuildTrigTables();
        ReloadCatalogue();
    }
    CLevelObject* level = TheCatalogue().FindLevel(u"the-original-and-best-2");
    if (!level || !StartBackdropRun(level, nullptr, CTString())) return false;
    std::vector<uint8_t> pilot(100000);
    for (size_t i = 0; i < pilot.size(); ++i) pilot[i] = static_cast<uint8_t>(4 | ((i / 40) % 3 == 1 ? 1 : 0));
    g_RunRoster.ReplaySeat(0, pilot);
    return true;
}

void BackdropFrame(benchmark::State& state) {
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    if (!StartFlying()) {
        state.SkipWithError("the level could not be put behind the menus");
        return;
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
    Surface surface;
    surface.Init(pixels.data(), width, height, 0);
    const Rect view{0, 0, width, height};
    Surface plane = g_AtlasPlane().DescribeSurface();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        AdvanceBackdrop(2);
        CShipSprite* ship = g_RunRoster.LocalShip();
        const int32_t x = ship ? static_cast<int32_t>(ship->x) - width / 2 : 0;
        const int32_t y = ship ? static_cast<int32_t>(ship->y) - height / 2 : 0;
        g_World.DrawSoftware(&surface, &plane, x, y, view);
        benchmark::DoNotOptimize(pixels.data());
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["share"] = state.iterations() > 0 ? ms / static_cast<double>(state.iterations()) / 16.7 : 0.0;
    StopBackdropRun();
}

BENCHMARK(BackdropFrame)->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMillisecond);

}  // namespace
