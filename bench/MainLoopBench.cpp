// The first built-in level flown from start to finish through the real main loop, as a player's
// frames go: a hidden window, the quad renderer, the real clock with the frame wait on, and the
// delivering pilot for hands. Reports the frame time and each profiler section at p50 and p99
// over the flying frames, and the sleeps of more than 1 ms the loop took while flying (goal 0).
// Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/DeliveringPilot.h"
#include "support/GameAtBuild.h"
#include "world/FrameProfiler.h"

namespace {

fyqtest::DeliveringPilot g_pilot;
uint8_t PilotScript(uint32_t) { return g_pilot.Next(); }

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

void FlownLevelThroughTheLoop(benchmark::State& state) {
    const std::filesystem::path build =
        std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "fyq-main-loop-bench";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    fyqtest::PointTheGameAt(build.string(), scratch.string());
    ConnectFrontEndToApp();
    if (!OpenFrameLog((scratch / "frames.txt").string().c_str()) || CreateMainWindow() != 1) {
        state.SkipWithError("no window (run under xvfb-run)");
        return;
    }
    SetLoopInputScript(PilotScript);
    int exitCode = 0;
    int32_t flyingFrames = 0;
    for (auto _ : state) {
        ResetFlyingLongSleeps();
        g_pilot = fyqtest::DeliveringPilot();
        PlayChosenLevel(1);
        g_pilot.ship = g_RunRoster.LocalShip();
        g_pilot.drum = g_RunRoster.LocalTowedObject();
        ResetFrameProfiler();
        OpenFrameLog((scratch / "frames.txt").string().c_str());
        while (FrontEndState == kStateFlying && MainLoopPass(exitCode)) {
        }
        flyingFrames = FrameLogRecordCount();
        // The banner and the result: back to the menus for the next round.
        while (FrontEndState == kStateBanner && MainLoopPass(exitCode)) {
        }
    }
    static const char* const kNames[] = {"sim", "bg", "decor", "part", "rot", "rod", "hud", "lock", "present"};
    std::vector<double> total;
    std::vector<std::vector<double>> sections(9);
    std::vector<double> input, update, sleep;
    for (int32_t i = 1; i < flyingFrames; ++i) {
        const FrameLogRecord* r = FrameLogRecordAt(i);
        total.push_back(r->interval);
        for (int32_t k = 0; k < 9; ++k) sections[static_cast<size_t>(k)].push_back(r->sections[k]);
        input.push_back(r->inMs);
        update.push_back(r->updMs);
        sleep.push_back(r->sleepMs);
    }
    state.counters["frames"] = static_cast<double>(total.size());
    state.counters["frame_ms_p50"] = Percentile(total, 0.5);
    state.counters["frame_ms_p99"] = Percentile(total, 0.99);
    for (int32_t k = 0; k < 9; ++k) {
        state.counters[std::string(kNames[k]) + "_ms_p50"] = Percentile(sections[static_cast<size_t>(k)], 0.5);
        state.counters[std::string(kNames[k]) + "_ms_p99"] = Percentile(sections[static_cast<size_t>(k)], 0.99);
    }
    state.counters["input_ms_p99"] = Percentile(input, 0.99);
    state.counters["update_ms_p99"] = Percentile(update, 0.99);
    state.counters["sleep_ms_p99"] = Percentile(sleep, 0.99);
    state.counters["sleeps_over_1ms_flying"] = FlyingLongSleeps();
    SetLoopInputScript(nullptr);
    DestroyMainWindow(0);
}

}  // namespace

BENCHMARK(FlownLevelThroughTheLoop)->Name("MainLoop/RockGardenFlownToItsFinish")->Iterations(1)->Unit(benchmark::kSecond);
