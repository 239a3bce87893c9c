// The first built-in level flown from start to finish through the real main loop, as a player's
// frames go: a hidden window, the quad renderer, the real clock and the delivering pilot for
// hands. The 60 Hz wait in the window's swap is off, so a frame's time is its work (the loop's own
// short sleeps, when no step is due, are taken out and reported apart): the frame time and each
// profiler section at p50 and p99 over the flying frames, and the sleeps of more than 1 ms the
// loop took while flying (goal 0). The window is opened once for every repetition, each of which
// flies the level again from its start. Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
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

std::filesystem::path Scratch() {
    return std::filesystem::temp_directory_path() / "fyq-main-loop-bench";
}

// The game and its window, once a process: closing the window posts the quit that would end the
// next repetition's loop before it flew a frame.
bool OpenTheGameOnce() {
    static int opened = -1;
    if (opened >= 0) return opened == 1;
    const std::filesystem::path build =
        std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    std::filesystem::remove_all(Scratch());
    std::filesystem::create_directories(Scratch());
    fyqtest::PointTheGameAt(build.string(), Scratch().string());
    ConnectFrontEndToApp();
    opened = OpenFrameLog((Scratch() / "frames.txt").string().c_str()) && CreateMainWindow() == 1 ? 1 : 0;
    // No 60 Hz wait in the swap: the loop sleeps 1 ms at a time when no step is due instead.
    if (opened == 1) SetFrameWait(false);
    // Closed before the game's own objects go at exit, as the game closes it.
    if (opened == 1) std::atexit([] { DestroyMainWindow(0); });
    return opened == 1;
}

void FlownLevelThroughTheLoop(benchmark::State& state) {
    if (!OpenTheGameOnce()) {
        state.SkipWithError("no window (run under xvfb-run)");
        return;
    }
    const std::filesystem::path scratch = Scratch();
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
        total.push_back(r->interval - r->sleepMs);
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
    if (flyingFrames < 2) state.SkipWithError("the level was not flown");
    SetLoopInputScript(nullptr);
}

}  // namespace

BENCHMARK(FlownLevelThroughTheLoop)->Name("MainLoop/RockGardenFlownToItsFinish")->Iterations(1)->Unit(benchmark::kSecond);
