// CPU the game takes while a player flies the first built-in level and holds no key, through the
// real main loop on a shown 640 x 480 window with the frame wait on, as the game starts (a GL
// whose swap does not wait, such as a software one under Xvfb, leaves the loop to pace itself).
// Reports the process's CPU time (every thread, the GL rasteriser's included) per second of wall
// time in percent of one core, the loop's passes, the world's steps and the frames presented a
// second. Goal: under 50 % of a core on a software GL. Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/QuadRenderer.h"
#include "render/ViewHost.h"
#include "support/GameAtBuild.h"
#include "world/World.h"

namespace {

constexpr double kSettleSeconds = 1.0;
constexpr double kMeasureSeconds = 6.0;

uint8_t NoKeys(uint32_t) { return 0; }

double ProcessCpuSeconds() { return double(std::clock()) / double(CLOCKS_PER_SEC); }

void FlyingWithNoKeyHeld(benchmark::State& state) {
    const std::filesystem::path build =
        std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "fyq-flying-idle-bench";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    fyqtest::PointTheGameAt(build.string(), scratch.string());
    g_Settings.windowWidth = 640;
    g_Settings.windowHeight = 480;
    ConnectFrontEndToApp();
    if (CreateMainWindow() != 1) {
        state.SkipWithError("no window (run under xvfb-run)");
        return;
    }
    GameWindow()->Show();
    SetLoopInputScript(NoKeys);
    int exitCode = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        PlayChosenLevel(1);
        if (FrontEndState != kStateFlying) {
            state.SkipWithError("the first level could not be flown");
            break;
        }
        const auto settle = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - settle).count() < kSettleSeconds) MainLoopPass(exitCode);
        QuadRenderer& renderer = *g_ViewHost.renderer;
        renderer.ClearStats();
        const uint32_t firstStep = g_World.GetStep();
        int64_t passes = 0;
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        double wall = 0.0;
        while (wall < kMeasureSeconds && FrontEndState == kStateFlying) {
            MainLoopPass(exitCode);
            ++passes;
            wall = std::chrono::duration<double>(Clock::now() - start).count();
        }
        const double cpu = ProcessCpuSeconds() - cpuStart;
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["passes_per_s"] = double(passes) / wall;
        state.counters["steps_per_s"] = double(g_World.GetStep() - firstStep) / wall;
        state.counters["frames_presented_per_s"] = renderer.Stats().frames / wall;
        state.counters["frames_skipped_per_s"] = renderer.Stats().framesSkipped / wall;
        state.counters["software_rasteriser"] = renderer.SoftwareRasteriser() ? 1.0 : 0.0;
        state.counters["frame_wait_on"] = FrameWaitOn() ? 1.0 : 0.0;
        int32_t width = 0, height = 0;
        g_ViewHost.ClientSize(width, height);
        state.counters["window_width"] = width;
        state.counters["window_height"] = height;
        CloseLevel(kStateMainMenu);
    }
    SetLoopInputScript(nullptr);
    DestroyMainWindow(0);
}

}  // namespace

BENCHMARK(FlyingWithNoKeyHeld)->Name("FlyingIdle/FirstLevelNoKeyHeld")->Iterations(1)->Unit(benchmark::kSecond);
