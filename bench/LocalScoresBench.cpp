// This machine's score table ("scores.json") at start and at quit, for a player who has flown
// 10,000 levels (a run each, 2.9 MB as the game writes it).
//
// LocalScores/WholeGame is what the player waits for: the built game started as a child process
// (its own settings, data and cache folders, sound through SDL's dummy driver) until it has drawn
// its first main menu frame, then closed as a window is (SIGTERM is SDL's quit) and waited for
// while it saves its settings and merges its table into the file and writes it. Rounds with no
// table and with the large one take turns, so a load that comes and goes falls on both; the
// figures are the medians of each and what the large table adds, in wall time and in the
// processor time of the child (every thread of it, read through its CPU clock when the mark is
// seen and from its usage when it has ended). Target: the large table adds under 100 ms to the
// start and to the quit. Left out: the first start of the fresh folders, which installs the
// built-in packs. Needs a display:
//   taskset -c 6,7 xvfb-run -a build/bench/LocalScoresBench --benchmark_filter=WholeGame
//
// LocalScores/LoadAndSave/<levels> is a breakdown in this process: the settings loaded with the
// table as the game loads them at start, and saved with the table merged into the file as at quit
// (the thread's processor time, medians); 10,000 and 40,000 levels show how it grows.
//   taskset -c 6,7 build/bench/LocalScoresBench --benchmark_filter=LoadAndSave
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 9;
constexpr int kLargeTable = 10000;
constexpr double kTargetAddedMs = 100.0;

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

CTString WidePath(const fs::path& path) { return CTString(std::u16string_view(plat::Utf8ToUtf16(path.string()))); }

// A table of levels in a hundred packs, one run each, written as the game writes it; its size.
uintmax_t WriteLargeTable(const fs::path& path, int levels) {
    HighScoreTable table;
    for (int k = 0; k < levels; ++k) {
        ScoreKey key;
        key.packId = CTString(std::u16string_view(plat::Utf8ToUtf16(plat::FormatA("pack-%03d", k % 100))));
        key.levelId = CTString(std::u16string_view(plat::Utf8ToUtf16(plat::FormatA("level-%05d", k))));
        key.physics = kScorePhysics;
        auto* level = NewScoreLevel(table, key);
        level->lastPlayed = 1765000000u + static_cast<uint32_t>(k);
        auto* run = new CHighScoreObject;
        run->name = u"Ann";
        run->time = 600u + static_cast<uint32_t>(k % 900);
        run->date = 1765000000u + static_cast<uint32_t>(k);
        level->runs.AddTail(run);
        level->SortRuns();
    }
    CTString message;
    fs::create_directories(path.parent_path());
    if (!WriteScores(table, WidePath(path), message)) return 0;
    return fs::file_size(path);
}

double ThreadCpuMs() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return double(used.tv_sec) * 1000.0 + double(used.tv_nsec) / 1e6;
}

struct Round {
    double startMs = -1.0;
    double startCpuMs = -1.0;
    double quitMs = -1.0;
    double quitCpuMs = -1.0;
    int exitCode = -1;
};

// Starts the game, waits (up to 60 s) for its first main menu frame, closes it and waits (up to
// 60 s) for it to end.
Round StartAndQuit(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& mark) {
    fs::remove(mark);
    Round round;
    const auto start = Clock::now();
    const pid_t pid = fyqbench::SpawnQuiet(args, env);
    if (pid == 0) return round;
    bool ended = false;
    round.startMs = fyqbench::WaitForMark(pid, mark.string(), start, std::chrono::seconds(60), ended);
    if (ended) return round;  // it ended without drawing
    const double cpuAtQuit = fyqbench::ChildCpuMs(pid);
    round.startCpuMs = round.startMs < 0 ? -1.0 : cpuAtQuit;
    const auto quit = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    while (Clock::now() - quit < std::chrono::seconds(60)) {
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid) {
            round.quitMs = std::chrono::duration<double, std::milli>(Clock::now() - quit).count();
            const double total = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
            round.quitCpuMs = total - cpuAtQuit;
            if (WIFEXITED(status)) round.exitCode = WEXITSTATUS(status);
            return round;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    round.quitMs = -1.0;
    return round;
}

void WholeGame(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run the benchmark under xvfb-run");
        return;
    }
    const fs::path build = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const fs::path scratch = fs::temp_directory_path() / ("fyq-local-scores-bench-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    const fs::path large = scratch / "large";
    const fs::path empty = scratch / "empty";
    const uintmax_t bytes = WriteLargeTable(large / "data/FYQ/scores.json", kLargeTable);
    if (bytes == 0) {
        state.SkipWithError("the large table could not be written");
        return;
    }
    fs::create_directories(empty / "data/FYQ");
    const std::vector<std::string> game = {(build / "quorvane").string(), "--data", build.string()};
    const auto envOf = [](const fs::path& home) {
        return std::vector<std::string>{"XDG_DATA_HOME=" + (home / "data").string(),
                                        "XDG_CONFIG_HOME=" + (home / "cfg").string(),
                                        "XDG_CACHE_HOME=" + (home / "cache").string(), "SDL_AUDIODRIVER=dummy",
                                        "FYQ_STARTUP_MARK=" + (home / "mark.txt").string()};
    };
    std::vector<double> startMs[2], startCpuMs[2], quitMs[2], quitCpuMs[2];
    int cleanExits = 0;
    int largeRuns = 0;
    for (auto _ : state) {
        for (const fs::path& home : {empty, large}) StartAndQuit(game, envOf(home), home / "mark.txt");
        for (int round = 0; round < kRounds; ++round) {
            for (int which = 0; which < 2; ++which) {
                const fs::path& home = which == 0 ? empty : large;
                const Round r = StartAndQuit(game, envOf(home), home / "mark.txt");
                if (r.startMs < 0 || r.quitMs < 0) {
                    state.SkipWithError(r.startMs < 0 ? "the game drew no main menu" : "the game did not end");
                    fs::remove_all(scratch);
                    return;
                }
                startMs[which].push_back(r.startMs);
                startCpuMs[which].push_back(r.startCpuMs);
                quitMs[which].push_back(r.quitMs);
                quitCpuMs[which].push_back(r.quitCpuMs);
                if (r.exitCode == 0) ++cleanExits;
                if (which == 1) ++largeRuns;
            }
        }
    }
    // Each quit wrote the table back: it must still hold every level.
    HighScoreTable back;
    CTString message;
    if (!ReadScores(back, WidePath(large / "data/FYQ/scores.json"), message) || back.LevelCount() != kLargeTable)
        state.SkipWithError("the large table did not come back whole");
    state.counters["table_bytes"] = static_cast<double>(bytes);
    state.counters["start_ms_p50"] = Median(startMs[0]);
    state.counters["start_ms_p50_large"] = Median(startMs[1]);
    state.counters["start_added_ms"] = Median(startMs[1]) - Median(startMs[0]);
    state.counters["start_added_cpu_ms"] = Median(startCpuMs[1]) - Median(startCpuMs[0]);
    state.counters["quit_ms_p50"] = Median(quitMs[0]);
    state.counters["quit_ms_p50_large"] = Median(quitMs[1]);
    state.counters["quit_added_ms"] = Median(quitMs[1]) - Median(quitMs[0]);
    state.counters["quit_added_cpu_ms"] = Median(quitCpuMs[1]) - Median(quitCpuMs[0]);
    state.counters["target_added_ms"] = kTargetAddedMs;
    state.counters["clean_exits"] = cleanExits;
    state.counters["large_rounds"] = largeRuns;
    state.SetLabel("start to the first main menu frame, and SIGTERM to the end; 10,000 levels against none");
    fs::remove_all(scratch);
}
BENCHMARK(WholeGame)->Name("LocalScores/WholeGame")->Iterations(1)->Unit(benchmark::kSecond);

void LoadAndSave(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    const fs::path scratch = fs::temp_directory_path() / ("fyq-local-scores-load-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    const fs::path scores = scratch / "scores.json";
    const uintmax_t bytes = WriteLargeTable(scores, levels);
    if (bytes == 0) {
        state.SkipWithError("the table could not be written");
        return;
    }
    const std::u16string settingsFile = plat::Utf8ToUtf16((scratch / "settings.json").string());
    std::vector<double> loadMs, saveMs;
    for (auto _ : state) {
        plat::SettingsStore store(settingsFile);
        Settings settings;
        double before = ThreadCpuMs();
        settings.Load(store, WidePath(scores));
        loadMs.push_back(ThreadCpuMs() - before);
        if (settings.scores.LevelCount() != levels) {
            state.SkipWithError("the table was not read whole");
            break;
        }
        before = ThreadCpuMs();
        settings.Save(store, WidePath(scores));
        saveMs.push_back(ThreadCpuMs() - before);
    }
    state.counters["table_bytes"] = static_cast<double>(bytes);
    state.counters["load_cpu_ms_p50"] = Median(loadMs);
    state.counters["save_cpu_ms_p50"] = Median(saveMs);
    state.SetLabel("settings and table loaded as at start, saved and merged as at quit; thread CPU");
    fs::remove_all(scratch);
}
BENCHMARK(LoadAndSave)->Name("LocalScores/LoadAndSave")->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

