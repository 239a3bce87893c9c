// A flight of a built-in level drawn on the real GL: a shown window of the asked size with the
// game's quad renderer on it (no frame wait), the level built as a run builds it and flown by the
// long-run test's route-finding pilot, two 8 ms steps a frame. The frame benchmarks stop their
// clock only after glFinish, so the GL's rasterisation counts, and report the frame time at p50
// and p99 with the process's CPU time a frame (every thread, the rasteriser's included). Needs a
// display (run under xvfb-run).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/FontAtlas.h"
#include "render/GlQuadRenderer.h"
#include "support/RoutePilot.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/LevelArt.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace glflight {

constexpr uint32_t kSeed = 0x1F123BB5u;
constexpr int32_t kStepsPerFrame = 2;
// Frames a repetition draws: the first 20 s of the flight, ship and drum under way.
constexpr int32_t kFrames = 1250;

inline std::filesystem::path BuildFolder() {
    return std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
}

inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// The level's catalogue, art, field and a one-seat run flown by the pilot.
struct Flight {
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<World> world;
    RunRoster roster;
    fyqtest::RoutePilot pilot;
    bool ready = false;

    explicit Flight(const WCHAR* id) {
        BuildTrigTables();
        ClearShapeCache();
        SetWorldSoundOutput(nullptr);
        const CTString folder(std::u16string_view(plat::Utf8ToUtf16((BuildFolder() / "levels").string())));
        catalogue = std::make_unique<Catalogue>(std::vector<CTString>{folder});
        const CLevelObject* record = catalogue->FindLevel(id);
        CTString art;
        if (!record || !catalogue->LoadLevel(record) ||
            !LoadLevelArt(&catalogue->CurrentTileset(), &catalogue->PackAt(catalogue->current).context, art) ||
            !BuildLevelCollisionField(catalogue.get(), g_AtlasPlane().edges.data()))
            return;
        RunSeed() = kSeed;
        world = std::make_unique<World>();
        world->ResetClock();
        if (BuildRunWorld(world.get(), catalogue.get(), 1, roster) < 1) return;
        SpawnLevelMovers(world.get(), catalogue.get());
        pilot.ship = roster.Seat(0).ship;
        pilot.drum = roster.Seat(0).towed;
        if (!pilot.drum && roster.ItemCount() > 0) pilot.drum = roster.Item(0);
        if (!pilot.ship || !pilot.drum) return;
        pilot.ship->SetInputSource(&pilot);
        g_FrameBlend() = 1.0;
        ready = true;
    }
    ~Flight() {
        if (pilot.ship) pilot.ship->SetInputSource(nullptr);
        roster.Clear();
        world.reset();
        BuildLevelCollisionField(nullptr, nullptr);
    }

    void Step() {
        for (int32_t i = 0; i < kStepsPerFrame; ++i) world->Advance(8.0, catalogue.get(), g_AtlasPlane().edges.data());
    }
};

// A shown window of the asked size with the game's renderer on it, paced by nothing.
struct GlWindow {
    std::unique_ptr<plat::Window> window;
    std::unique_ptr<GlQuadRenderer> renderer;
    std::string error;

    GlWindow(int32_t width, int32_t height) {
        plat::WindowOptions options;
        options.width = width;
        options.height = height;
        options.resizable = false;
        window = plat::Window::Create(options, error);
        if (!window) return;
        window->SetVerticalSync(false);
        auto made = std::make_unique<GlQuadRenderer>(*window);
        if (!made->Create(error) || !made->CreateShaders()) return;
        renderer = std::move(made);
    }
    bool Ready() const { return renderer != nullptr; }
};

inline double ProcessCpuMs() { return 1000.0 * double(std::clock()) / double(CLOCKS_PER_SEC); }

// Times drawFrame over the flight: from the first call until the GL has finished, and the
// process's CPU time over the same span; the world's steps between frames are not timed.
template <typename DrawFrame>
void TimeFrames(benchmark::State& state, Flight& flight, GlQuadRenderer& renderer, DrawFrame drawFrame) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (auto _ : state) {
        state.PauseTiming();
        flight.Step();
        renderer.RedrawNextFrame();
        const double cpuStart = ProcessCpuMs();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        drawFrame();
        renderer.Finish();
        state.PauseTiming();
        const auto end = std::chrono::steady_clock::now();
        wall.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpu.push_back(ProcessCpuMs() - cpuStart);
        state.ResumeTiming();
    }
    state.counters["frame_ms_p50"] = Percentile(wall, 0.5);
    state.counters["frame_ms_p99"] = Percentile(wall, 0.99);
    state.counters["cpu_ms_p50"] = Percentile(cpu, 0.5);
    state.counters["cpu_ms_mean"] = cpu.empty() ? 0.0 : [&] {
        double sum = 0.0;
        for (double v : cpu) sum += v;
        return sum / double(cpu.size());
    }();
    state.counters["software_rasteriser"] = renderer.SoftwareRasteriser() ? 1.0 : 0.0;
    state.counters["frames_skipped"] = renderer.Stats().framesSkipped;
}

}  // namespace glflight
