// The verify mode on a real 3-minute run of every built-in level, as the server pays for every
// uploaded run: the route-finding pilot of the long-run test finds the drum, hooks it, tows it,
// rams it and waits for it to grow back (22,500 steps of 8 ms), the recording is saved, and
// RunVerifyMode re-flies it from the file. Reported: steps re-flown per second (goal: at least
// 100,000 on one core for every level), its share of that goal, the same run flown the normal
// way through the bare world (the floor verify stands on), and the cost of one world hash. Those
// run inside this started process: the program's start (dynamic linking, reading the packs, the
// collision field's build, page faults) is not in them.
// VerifyMode/WholeProcess/<level> is what a server pays per upload: the built game started as a
// child (fork and exec) with --verify on the same recording, from exec to exit, its processor
// time (every thread, the system's share included) and its wall time. Target: under 0.3 s of
// processor time for every level. Run it on two cores:
//   taskset -c 6,7 build/bench/VerifyModeBench --benchmark_filter=WholeProcess
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Median.h"
#include "app/Entry.h"
#include "app/GhostRecorder.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "app/VerifyMode.h"
#include "content/Catalogue.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/GameAtBuild.h"
#include "support/RoutePilot.h"
#include "world/CollisionField.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

constexpr int32_t kSteps = 22500;  // 3 minutes of 8 ms steps
constexpr uint32_t kSeed = 0x5EED1234u;
constexpr double kGoalStepsPerSecond = 100000.0;
constexpr double kWholeProcessGoalSeconds = 0.3;

struct Prepared {
    std::string ghostPath;
    bool ready = false;
    int32_t hooks = 0;
    int32_t breaks = 0;
    int32_t mostBodies = 0;
    double flownSeconds = 0.0;  // the normal flight's world steps alone, wall time
};

std::filesystem::path BuildFolder() {
    return std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
}

std::filesystem::path Scratch() { return std::filesystem::temp_directory_path() / "fyq-verify-bench"; }

void PointAtTheBuild() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::filesystem::path build = BuildFolder();
    std::filesystem::remove_all(Scratch());
    std::filesystem::create_directories(Scratch());
    fyqtest::PointTheGameAt(build.string(), Scratch().string());
    SetWorldSoundOutput(nullptr);
}

// Flies the level's three minutes once the normal way and saves the recording.
Prepared& ThreeMinuteGhost(const std::string& id) {
    static std::map<std::string, Prepared> made;
    Prepared& p = made[id];
    if (p.ready) return p;
    PointAtTheBuild();
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(CTString(plat::Utf8ToUtf16(id).c_str()).c_str());
    if (!level || !LoadLevelForFlight(level) || !BuildLevelCollisionField(&catalogue, LevelMask())) return p;
    RunSeed() = kSeed;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    fyqtest::RoutePilot pilot;
    pilot.ship = g_RunRoster.LocalShip();
    pilot.drum = g_RunRoster.LocalTowedObject();
    if (!pilot.drum && g_RunRoster.ItemCount() > 0) pilot.drum = g_RunRoster.Item(0);
    if (!pilot.ship) {
        ReleaseRunWorld();
        return p;
    }
    pilot.ship->SetInputSource(&pilot);
    g_World.ResetClock();
    const int64_t started = plat::PerfCounter();
    for (int32_t i = 0; i < kSteps; ++i) {
        g_World.Advance(kStepMs, &catalogue, LevelMask());
        p.mostBodies = std::max(p.mostBodies, static_cast<int32_t>(g_World.MainList().GetCount()));
    }
    p.flownSeconds = static_cast<double>(plat::PerfCounter() - started) / static_cast<double>(plat::PerfFrequency());
    Ghost ghost = g_GhostRecorder.ghost;
    ghost.finish = g_RunRoster.FinishStep();
    pilot.ship->SetInputSource(nullptr);
    p.hooks = pilot.hooks;
    p.breaks = pilot.breaks;
    ReleaseRunWorld();
    p.ghostPath = (Scratch() / (id + ".fyqghost")).string();
    CTString message;
    p.ready = ghost.SaveFile(CTString(plat::Utf8ToUtf16(p.ghostPath).c_str()), message);
    return p;
}

void VerifyThreeMinutes(benchmark::State& state, const std::string& id) {
    Prepared& p = ThreeMinuteGhost(id);
    if (!p.ready) {
        state.SkipWithError("the run could not be flown and saved");
        return;
    }
    const CTString ghost(plat::Utf8ToUtf16(p.ghostPath).c_str());
    const CTString out(plat::Utf8ToUtf16((Scratch() / "verdict.json").string()).c_str());
    int64_t steps = 0;
    int code = -1;
    for (auto _ : state) {
        code = RunVerifyMode(ghost, out, 0);
        steps += kSteps;
    }
    state.counters["exit_code"] = code;
    state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    state.counters["share_of_goal"] =
        benchmark::Counter(static_cast<double>(steps) / kGoalStepsPerSecond, benchmark::Counter::kIsRate);
    state.counters["bare_world_steps_per_second"] = kSteps / p.flownSeconds;
    state.counters["hooks"] = p.hooks;
    state.counters["drum_breaks"] = p.breaks;
    state.counters["most_bodies"] = p.mostBodies;
    state.SetLabel("RunVerifyMode in this process: reading, re-flying, the verdict; not the program's start");
}

struct ChildCost {
    int exitCode = -1;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
};

// The built game run to its end with the arguments given (the build's data folder, the scratch
// folder's per-user folders, its output thrown away): its exit and what it cost.
ChildCost RunTheGame(const std::vector<std::string>& words) {
    const std::filesystem::path scratch = Scratch();
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (scratch / "data").string(),
                                          "XDG_CONFIG_HOME=" + (scratch / "cfg").string(),
                                          "XDG_CACHE_HOME=" + (scratch / "cache").string(), "SDL_AUDIODRIVER=dummy"};
    std::vector<std::string> args = {(BuildFolder() / "quorvane").string(), "--data", BuildFolder().string()};
    args.insert(args.end(), words.begin(), words.end());
    ChildCost cost;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fyqbench::SpawnQuiet(args, env);
    if (pid == 0) return cost;
    int status = 0;
    rusage used{};
    if (wait4(pid, &status, 0, &used) != pid) return cost;
    cost.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    cost.cpuSeconds = seconds(used.ru_utime) + seconds(used.ru_stime);
    cost.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return cost;
}

using fyqbench::Median;

// The whole verify process on the level's three-minute recording; the clock is the child's.
void VerifyWholeProcess(benchmark::State& state, const std::string& id) {
    Prepared& p = ThreeMinuteGhost(id);
    if (!p.ready) {
        state.SkipWithError("the run could not be flown and saved");
        return;
    }
    const std::string out = (Scratch() / "verdict.json").string();
    std::vector<double> cpu, wall;
    int code = -1;
    for (auto _ : state) {
        const ChildCost cost = RunTheGame({"--verify", p.ghostPath, "--out", out});
        state.SetIterationTime(cost.cpuSeconds);
        cpu.push_back(cost.cpuSeconds);
        wall.push_back(cost.wallSeconds);
        code = cost.exitCode;
    }
    state.counters["exit_code"] = code;
    state.counters["cpu_s_p50"] = Median(cpu);
    state.counters["cpu_s_max"] = cpu.empty() ? 0.0 : *std::max_element(cpu.begin(), cpu.end());
    state.counters["wall_s_p50"] = Median(wall);
    state.counters["target_cpu_s"] = kWholeProcessGoalSeconds;
    state.SetLabel("exec to exit of quorvane --verify, CPU of every thread; the recording made beforehand");
}

// One world hash of a flown level's world, taken every 32 steps by the recorder and the verify.
void HashOfAFlownWorld(benchmark::State& state) {
    PointAtTheBuild();
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(u"containment");
    if (!level || !LoadLevelForFlight(level) || !BuildLevelCollisionField(&catalogue, LevelMask())) {
        state.SkipWithError("the level could not be loaded");
        return;
    }
    RunSeed() = kSeed;
    AttachPlayers(1, 0, nullptr);
    for (int32_t i = 0; i < 2000; ++i) g_World.Advance(kStepMs, &catalogue, LevelMask());
    for (auto _ : state) benchmark::DoNotOptimize(g_World.Hash(RunSeed()));
    ReleaseRunWorld();
}

// Every built-in level, by the names of the pack sources.
std::vector<std::string> BuiltInLevelIds() {
    std::vector<std::string> ids;
    std::error_code ec;
    for (const auto& pack : std::filesystem::directory_iterator(std::string(FYQ_SOURCE_DIR) + "/assets/packs", ec)) {
        if (!pack.is_directory()) continue;
        for (const auto& file : std::filesystem::directory_iterator(pack.path(), ec)) {
            const std::string name = file.path().filename().string();
            const std::string suffix = ".fyq.json";
            if (name.size() > suffix.size() && name.ends_with(suffix))
                ids.push_back(name.substr(0, name.size() - suffix.size()));
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

const bool kRegistered = [] {
    for (const std::string& id : BuiltInLevelIds()) {
        benchmark::RegisterBenchmark(("VerifyMode/ThreeMinutes/" + id).c_str(),
                                     [id](benchmark::State& state) { VerifyThreeMinutes(state, id); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
    }
    for (const std::string& id : BuiltInLevelIds()) {
        benchmark::RegisterBenchmark(("VerifyMode/WholeProcess/" + id).c_str(),
                                     [id](benchmark::State& state) { VerifyWholeProcess(state, id); })
            ->UseManualTime()
            ->Iterations(7)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("VerifyMode/WorldHash", HashOfAFlownWorld)->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
