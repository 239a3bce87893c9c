// CPU the game takes while a player sits on the main menu or the level select and touches
// nothing, through the real main loop on a shown window: with no level behind the menus (it is
// switched off), with a level standing behind them (no run of it stored: a ship at rest), and
// with one of the player's runs flown behind them (the first built-in level is flown to its
// finish by the delivering pilot first, so a run is stored). Reports the process's CPU time
// (every thread, the GL's included) per second of wall time, in percent of one core, and the
// frames presented and skipped a second. Needs a display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/QuadRenderer.h"
#include "render/ViewHost.h"
#include "support/DeliveringPilot.h"
#include "support/GameAtBuild.h"

namespace {

constexpr double kSettleSeconds = 1.5;
constexpr double kMeasureSeconds = 6.0;

fyqtest::DeliveringPilot g_pilot;
uint8_t PilotScript(uint32_t) { return g_pilot.Next(); }

enum class Behind { kNothing, kLevelStanding, kRunFlying };

// One game for every case: the window, and after the first flying case a stored run.
struct Game {
    bool ready = false;
    bool runStored = false;
    int exitCode = 0;

    Game() {
        const std::filesystem::path build =
            std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
        const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "fyq-menu-idle-bench";
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        fyqtest::PointTheGameAt(build.string(), scratch.string());
        ConnectFrontEndToApp();
        if (CreateMainWindow() != 1) return;
        // A player's window is shown: the GL draws into it as it would.
        GameWindow()->Show();
        ready = true;
    }
    ~Game() {
        if (ready) DestroyMainWindow(0);
    }

    bool Pass() { return MainLoopPass(exitCode); }

    // The first built-in level flown to its finish: its run is kept and can be flown behind.
    bool StoreARun() {
        if (runStored) return true;
        BackdropDisabled = true;
        SetLoopInputScript(PilotScript);
        g_pilot = fyqtest::DeliveringPilot();
        PlayChosenLevel(1);
        g_pilot.ship = g_RunRoster.LocalShip();
        g_pilot.drum = g_RunRoster.LocalTowedObject();
        while (FrontEndState == kStateFlying && Pass()) {
        }
        while (FrontEndState == kStateBanner && Pass()) {
        }
        SetLoopInputScript(nullptr);
        runStored = LastRun.finished != 0 && LastRunPlace != 0;
        return runStored;
    }

    void Show(int32_t state, Behind behind) {
        BackdropDisabled = behind == Behind::kNothing;
        StopBackdropRun();
        // The level select shows its focused level behind it; the main menu the current one.
        FrontEnd().SetState(state);
        if (!BackdropDisabled && !TheBackdrop.active) RefreshBackdrop();
    }
};

Game& TheGame() {
    static Game game;
    return game;
}

double ProcessCpuSeconds() { return double(std::clock()) / double(CLOCKS_PER_SEC); }

void Idle(benchmark::State& state, int32_t screen, Behind behind) {
    Game& game = TheGame();
    if (!game.ready) {
        state.SkipWithError("no window (run under xvfb-run)");
        return;
    }
    if (behind == Behind::kRunFlying && !game.StoreARun()) {
        state.SkipWithError("the first level's run could not be flown and stored");
        return;
    }
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        game.Show(screen, behind);
        const auto settle = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - settle).count() < kSettleSeconds) game.Pass();
        QuadRenderer& renderer = *g_ViewHost.renderer;
        renderer.ClearStats();
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        double wall = 0.0;
        while (wall < kMeasureSeconds) {
            game.Pass();
            wall = std::chrono::duration<double>(Clock::now() - start).count();
        }
        const double cpu = ProcessCpuSeconds() - cpuStart;
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
        state.counters["frames_drawn_per_s"] = renderer.Stats().frames / wall;
        state.counters["frames_skipped_per_s"] = renderer.Stats().framesSkipped / wall;
        state.counters["level_behind"] = TheBackdrop.active ? 1.0 : 0.0;
        state.counters["run_flown_behind"] = TheBackdrop.active && !TheBackdrop.ghostPath.IsEmpty() ? 1.0 : 0.0;
    }
}

const bool kRegistered = [] {
    const struct {
        const char* name;
        int32_t screen;
    } screens[] = {{"MainMenu", kStateMainMenu}, {"LevelSelect", kStateLevelSelect}};
    const struct {
        const char* name;
        Behind behind;
    } cases[] = {{"NothingBehind", Behind::kNothing},
                 {"LevelStandingBehind", Behind::kLevelStanding},
                 {"RunFlownBehind", Behind::kRunFlying}};
    for (const auto& c : cases) {
        for (const auto& s : screens) {
            const std::string name = std::string("MenuIdle/") + s.name + "/" + c.name;
            const int32_t screen = s.screen;
            const Behind behind = c.behind;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [screen, behind](benchmark::State& st) { Idle(st, screen, behind); })
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
        }
    }
    return true;
}();

}  // namespace
