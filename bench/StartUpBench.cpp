// Start to the first drawn main menu, as a player waits for it: the built game started as a child
// process (its own settings, data and cache folders, sound on through SDL's dummy driver) until it
// has drawn its first main menu frame, against
// the floor of a bare SDL window with an OpenGL 3.3 core context started and shown the same way.
// The two are started in turn, so a load that comes and goes falls on both. Each child is closed
// as a window is (SIGTERM is SDL's quit) as soon as it has drawn: the game's exit code says
// whether closing in the middle of its start went cleanly. The music's soundfont is read after
// the first frame, so it is not in the figure; the dummy driver has one output, which the game's
// sounds take, so here the music does not open at all. Target: the game's median under 1.5 x the
// floor's. Beside the wall times, the processor time each child has used when its mark is seen
// (every thread of it, read through its CPU clock, the system's share included) and the ratio of
// the two medians: on a loaded machine the wall times wait, the processor times do not. Left out:
// the level behind the menus, which starts after the first frame, and the children's shutdown.
// Needs a display:
//   taskset -c 6,7 xvfb-run -a build/bench/StartUpBench
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Median.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 9;
constexpr double kTargetRatio = 1.5;

using fyqbench::Median;

struct Started {
    double ms = -1.0;  // to the mark, or -1 when it never came
    double cpuMs = -1.0;  // the child's processor time when the mark was seen
    int exitCode = -1;
};

// Starts the program with the environment given added, waits (up to 30 s) for the mark file,
// closes it and collects its exit.
Started StartOnce(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const fs::path& mark) {
    fs::remove(mark);
    Started result;
    const auto start = Clock::now();
    const pid_t pid = fyqbench::SpawnQuiet(args, extraEnv);
    if (pid == 0) return result;
    bool ended = false;
    result.ms = fyqbench::WaitForMark(pid, mark.string(), start, std::chrono::seconds(30), ended);
    if (ended) return result;  // it ended without drawing
    if (result.ms >= 0) result.cpuMs = fyqbench::ChildCpuMs(pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

void ToTheFirstMainMenu(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run the benchmark under xvfb-run");
        return;
    }
    const fs::path benchFolder = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder()));
    const fs::path build = benchFolder.parent_path();
    const fs::path scratch = fs::temp_directory_path() / ("fyq-start-up-bench-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path mark = scratch / "mark.txt";
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (scratch / "data").string(),
                                          "XDG_CONFIG_HOME=" + (scratch / "cfg").string(),
                                          "XDG_CACHE_HOME=" + (scratch / "cache").string(), "SDL_AUDIODRIVER=dummy",
                                          "FYQ_STARTUP_MARK=" + mark.string()};
    const std::vector<std::string> game = {(build / "quorvane").string(), "--data", build.string()};
    const std::vector<std::string> floor = {(benchFolder / "BareWindow").string(), "640", "480"};
    std::vector<double> gameMs, floorMs, gameCpuMs, floorCpuMs;
    int cleanExits = 0;
    for (auto _ : state) {
        // A first start of a fresh player's folders, then the starts a player makes every day.
        StartOnce(game, env, mark);
        for (int round = 0; round < kRounds; ++round) {
            const Started g = StartOnce(game, env, mark);
            const Started f = StartOnce(floor, env, mark);
            if (g.ms < 0 || f.ms < 0) {
                state.SkipWithError(g.ms < 0 ? "the game drew no main menu" : "the bare window drew nothing");
                fs::remove_all(scratch);
                return;
            }
            gameMs.push_back(g.ms);
            floorMs.push_back(f.ms);
            gameCpuMs.push_back(g.cpuMs);
            floorCpuMs.push_back(f.cpuMs);
            if (g.exitCode == 0) ++cleanExits;
        }
    }
    const double game50 = Median(gameMs);
    const double floor50 = Median(floorMs);
    state.counters["game_ms_p50"] = game50;
    state.counters["game_ms_max"] = *std::max_element(gameMs.begin(), gameMs.end());
    state.counters["floor_ms_p50"] = floor50;
    state.counters["ratio"] = floor50 > 0 ? game50 / floor50 : 0.0;
    const double gameCpu50 = Median(gameCpuMs);
    const double floorCpu50 = Median(floorCpuMs);
    state.counters["game_cpu_ms_p50"] = gameCpu50;
    state.counters["floor_cpu_ms_p50"] = floorCpu50;
    state.counters["cpu_ratio"] = floorCpu50 > 0 ? gameCpu50 / floorCpu50 : 0.0;
    state.counters["target_ratio"] = kTargetRatio;
    state.counters["clean_exits"] = cleanExits;
    state.counters["starts"] = static_cast<double>(gameMs.size());
    state.SetLabel("start to the first main menu frame, wall and CPU; without the level behind the menus");
    fs::remove_all(scratch);
}

BENCHMARK(ToTheFirstMainMenu)->Name("StartUp/ToTheFirstMainMenu")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
