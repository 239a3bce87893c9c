// CPU the game takes while a player sits on the main menu or the level select and touches
// nothing, through the real main loop on a shown window: with no level behind the menus (it is
// switched off), with a level standing behind them (no run of it stored: a ship at rest), and
// with one of the player's runs flown behind them (the first built-in level is flown to its
// finish by the delivering pilot first, so a run is stored). Reports the process's CPU time
// (every thread, the GL's included) per second of wall time, in percent of one core, the frames
// made a second (those that reached the renderer), and of those the frames presented and the
// frames skipped because they were the same as the one on the window (a standing level under a
// still menu: the game makes its frame about 20 to 30 times a second and presents next to none;
// a still menu alone does not even make one). Left out: the start and the settling time before
// the measuring.
// MenuIdle/MainMenu/LevelStandingBehind/TheGameItself is the check against the game in the same
// run: the built game started as a child on the same cores, measured from outside over as long.
// Needs a display:
//   taskset -c 6,7 xvfb-run -a build/bench/MenuIdleBench
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
#include "ChildProcess.h"
#include "ShownGame.h"

namespace {

constexpr double kSettleSeconds = 1.5;
constexpr double kMeasureSeconds = 6.0;

fyqtest::DeliveringPilot g_pilot;
uint8_t PilotScript(uint32_t) { return g_pilot.Next(); }

enum class Behind { kNothing, kLevelStanding, kRunFlying };

// One game for every case: the window, and after the first flying case a stored run.
struct Game : fyqbench::ShownGame {
    bool runStored = false;

    Game() : ShownGame("fyq-menu-idle-bench") {}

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
        state.counters["frames_made_per_s"] = (renderer.Stats().frames + renderer.Stats().framesSkipped) / wall;
        state.counters["level_behind"] = TheBackdrop.active ? 1.0 : 0.0;
        state.counters["run_flown_behind"] = TheBackdrop.active && !TheBackdrop.ghostPath.IsEmpty() ? 1.0 : 0.0;
    }
}

// The check against the game: the built game started as a player starts it (fresh folders, so the
// first built-in level stands behind its main menu), left alone until its first menu frame and
// the settling time, then its processor time over the measuring time read through its CPU clock;
// its frame log gives the frames it made a second.
void TheGameItself(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path build = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const fs::path scratch = fs::temp_directory_path() / ("fyq-menu-idle-child-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path mark = scratch / "mark.txt";
    const fs::path frames = scratch / "frames.txt";
    const fs::path backdrop = scratch / "backdrop.txt";
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (scratch / "data").string(),
                                          "XDG_CONFIG_HOME=" + (scratch / "cfg").string(),
                                          "XDG_CACHE_HOME=" + (scratch / "cache").string(),
                                          "SDL_AUDIODRIVER=dummy",
                                          "FYQ_STARTUP_MARK=" + mark.string(),
                                          "FYQ_FRAMELOG=" + frames.string(),
                                          "FYQ_BACKDROP_LOG=" + backdrop.string()};
    for (auto _ : state) {
        const pid_t pid = fyqbench::SpawnQuiet({(build / "quorvane").string(), "--data", build.string()}, env);
        if (pid == 0) {
            state.SkipWithError("the game could not be started");
            break;
        }
        using Clock = std::chrono::steady_clock;
        const auto started = Clock::now();
        while (!fs::exists(mark) && Clock::now() - started < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
        const double cpuStart = fyqbench::ChildCpuMs(pid);
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
        const double cpu = fyqbench::ChildCpuMs(pid) - cpuStart;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.counters["cpu_percent_of_one_core"] = cpu / 10.0 / wall;
        // "N frames recorded, median M ms": the interval from one frame made to the next.
        std::ifstream log(frames);
        std::string line;
        double median = 0.0;
        while (std::getline(log, line)) {
            const size_t at = line.find("frames recorded, median ");
            if (at != std::string::npos) median = std::atof(line.c_str() + at + 24);
        }
        state.counters["frames_made_per_s"] = median > 0.0 ? 1000.0 / median : 0.0;
        std::ifstream told(backdrop);
        std::getline(told, line);
        state.counters["level_behind"] = line.starts_with("flying") ? 1.0 : 0.0;
    }
    state.SetLabel("the built game as a child on its main menu, a level standing behind; its CPU and frames made");
    fs::remove_all(scratch);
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
    benchmark::RegisterBenchmark("MenuIdle/MainMenu/LevelStandingBehind/TheGameItself", TheGameItself)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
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
