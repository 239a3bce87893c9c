// This machine's score table ("scores.json") at start and at quit, for a player who has flown
// 10,000 levels (a run each, 2.9 MB as the game writes it), and for a table holding 100,000 runs
// of the first level (9.7 MB), which no game writes but another program or a hand may.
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
//   taskset -c 6,7 xvfb-run -a build/bench/LocalScoresBench --benchmark_filter=WholeGame/
//
// LocalScores/WholeGameManyRuns is the same with the 100,000 runs of the first level (in no order,
// a run a date), put back before each round as the quit leaves the ten best: besides the first
// main menu frame it waits for the level behind the menus to start (the game's backdrop log names
// it), the choice of a run made among that level's runs, and quits then. Target: under 100 ms
// added to the start, to the level behind the menus and to the quit.
//   taskset -c 6,7 xvfb-run -a build/bench/LocalScoresBench --benchmark_filter=WholeGameManyRuns
//
// LocalScores/LoadAndSave/<levels> is a breakdown in this process: the settings loaded with the
// table as the game loads them at start, and saved with the table merged into the file as at quit
// (the thread's processor time, medians); 10,000 and 40,000 levels show how it grows.
// LocalScores/LoadAndSaveManyRuns does the same with the 100,000 runs of one level, and
// LocalScores/ReadManyRuns times only their reading from memory, beside the JSON library's bare
// pass over the same text (what any reading of it costs at the least).
//   taskset -c 6,7 build/bench/LocalScoresBench --benchmark_filter=LoadAndSave
//   taskset -c 6,7 build/bench/LocalScoresBench --benchmark_filter=ReadManyRuns
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Median.h"
#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "foundation/JsonLayer.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 9;
constexpr int kLargeTable = 10000;
constexpr int kManyRuns = 100000;
constexpr double kTargetAddedMs = 100.0;

using fyqbench::Median;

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

// The first built-in level's table with runs runs in it, their times a shuffle of 300 onwards, in
// the file's order as drawn; its size.
uintmax_t WriteManyRunsTable(const fs::path& build, const fs::path& path, int runs) {
    std::string text;
    std::string reason;
    JsonDocument pack;
    if (!ReadWholeFile(WidePath(build / "levels/pack.json").c_str(), text, reason) ||
        !ParseJsonText(text, pack, reason))
        return 0;
    HighScoreTable table;
    ScoreKey key;
    key.packId = CTString(std::u16string_view(plat::Utf8ToUtf16(GetUtf8StringOr(pack, "id", ""))));
    key.levelId = u"rock-garden";
    key.physics = kScorePhysics;
    CHighScoreLevel* level = NewScoreLevel(table, key);
    level->lastPlayed = 1765000000u;
    std::vector<uint32_t> times(static_cast<size_t>(runs));
    for (int k = 0; k < runs; ++k) times[static_cast<size_t>(k)] = 300u + static_cast<uint32_t>(k);
    uint32_t seed = 12345;
    for (size_t k = times.size(); k > 1; --k) {
        seed = seed * 1103515245u + 12345u;
        std::swap(times[k - 1], times[(seed >> 8) % k]);
    }
    for (int k = 0; k < runs; ++k) {
        auto* run = new CHighScoreObject;
        run->name = u"Ann";
        run->time = times[static_cast<size_t>(k)];
        run->date = 1700000000u + static_cast<uint32_t>(k);
        level->runs.AddTail(run);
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
    double backdropMs = -1.0;  // from start to the level behind the menus, when waited for
    double quitMs = -1.0;
    double quitCpuMs = -1.0;
    int exitCode = -1;
};

// Starts the game, waits (up to 60 s) for its first main menu frame, and for the first line of
// the backdrop log when one is named, closes it and waits (up to 60 s) for it to end.
Round StartAndQuit(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& mark,
                   const fs::path& backdropLog = {}) {
    fs::remove(mark);
    if (!backdropLog.empty()) fs::remove(backdropLog);
    Round round;
    const auto start = Clock::now();
    const pid_t pid = fyqbench::SpawnQuiet(args, env);
    if (pid == 0) return round;
    bool ended = false;
    round.startMs = fyqbench::WaitForMark(pid, mark.string(), start, std::chrono::seconds(60), ended);
    if (ended) return round;  // it ended without drawing
    const double cpuAtMark = fyqbench::ChildCpuMs(pid);
    round.startCpuMs = round.startMs < 0 ? -1.0 : cpuAtMark;
    if (!backdropLog.empty() && round.startMs >= 0) {
        round.backdropMs = fyqbench::WaitForMark(pid, backdropLog.string(), start, std::chrono::seconds(60), ended);
        if (ended) return round;
    }
    const double cpuAtQuit = fyqbench::ChildCpuMs(pid);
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

// The large table of a round: written once, and put back before each round when its quit does
// not leave it as it was.
struct LargeTable {
    fs::path file;              // the copy the rounds start from
    bool putBackEachRound = false;
    bool waitForBackdrop = false;
    // The table as the quits left it is what the game should leave; an empty text when it is.
    std::function<std::string(HighScoreTable&)> wrongAfterQuit;
    const char* label = "";
};

void WholeGameWith(benchmark::State& state, const LargeTable& table, const fs::path& scratch) {
    const fs::path build = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const fs::path large = scratch / "large";
    const fs::path empty = scratch / "empty";
    const fs::path scores = large / "data/FYQ/scores.json";
    fs::create_directories(scores.parent_path());
    fs::copy_file(table.file, scores, fs::copy_options::overwrite_existing);
    fs::create_directories(empty / "data/FYQ");
    const std::vector<std::string> game = {(build / "quorvane").string(), "--data", build.string()};
    const auto envOf = [&table](const fs::path& home) {
        std::vector<std::string> env{"XDG_DATA_HOME=" + (home / "data").string(),
                                     "XDG_CONFIG_HOME=" + (home / "cfg").string(),
                                     "XDG_CACHE_HOME=" + (home / "cache").string(), "SDL_AUDIODRIVER=dummy",
                                     "FYQ_STARTUP_MARK=" + (home / "mark.txt").string()};
        if (table.waitForBackdrop) env.push_back("FYQ_BACKDROP_LOG=" + (home / "backdrop.txt").string());
        return env;
    };
    const auto round = [&](const fs::path& home) {
        if (table.putBackEachRound && home == large) fs::copy_file(table.file, scores, fs::copy_options::overwrite_existing);
        return StartAndQuit(game, envOf(home), home / "mark.txt",
                            table.waitForBackdrop ? home / "backdrop.txt" : fs::path());
    };
    std::vector<double> startMs[2], startCpuMs[2], backdropMs[2], quitMs[2], quitCpuMs[2];
    int cleanExits = 0;
    int largeRuns = 0;
    for (auto _ : state) {
        for (const fs::path& home : {empty, large}) round(home);
        for (int n = 0; n < kRounds; ++n) {
            for (int which = 0; which < 2; ++which) {
                const Round r = round(which == 0 ? empty : large);
                const bool noBackdrop = table.waitForBackdrop && r.backdropMs < 0;
                if (r.startMs < 0 || noBackdrop || r.quitMs < 0) {
                    state.SkipWithError(r.startMs < 0 ? "the game drew no main menu"
                                        : noBackdrop  ? "no level came behind the menus"
                                                      : "the game did not end");
                    return;
                }
                startMs[which].push_back(r.startMs);
                startCpuMs[which].push_back(r.startCpuMs);
                backdropMs[which].push_back(r.backdropMs);
                quitMs[which].push_back(r.quitMs);
                quitCpuMs[which].push_back(r.quitCpuMs);
                if (r.exitCode == 0) ++cleanExits;
                if (which == 1) ++largeRuns;
            }
        }
    }
    HighScoreTable back;
    CTString message;
    if (!ReadScores(back, WidePath(scores), message)) {
        state.SkipWithError("the table the quits left could not be read");
        return;
    }
    if (const std::string wrong = table.wrongAfterQuit(back); !wrong.empty()) {
        state.SkipWithError(wrong.c_str());
        return;
    }
    state.counters["table_bytes"] = static_cast<double>(fs::file_size(table.file));
    state.counters["start_ms_p50"] = Median(startMs[0]);
    state.counters["start_ms_p50_large"] = Median(startMs[1]);
    state.counters["start_added_ms"] = Median(startMs[1]) - Median(startMs[0]);
    state.counters["start_added_cpu_ms"] = Median(startCpuMs[1]) - Median(startCpuMs[0]);
    if (table.waitForBackdrop) {
        state.counters["backdrop_ms_p50"] = Median(backdropMs[0]);
        state.counters["backdrop_ms_p50_large"] = Median(backdropMs[1]);
        state.counters["backdrop_added_ms"] = Median(backdropMs[1]) - Median(backdropMs[0]);
    }
    state.counters["quit_ms_p50"] = Median(quitMs[0]);
    state.counters["quit_ms_p50_large"] = Median(quitMs[1]);
    state.counters["quit_added_ms"] = Median(quitMs[1]) - Median(quitMs[0]);
    state.counters["quit_added_cpu_ms"] = Median(quitCpuMs[1]) - Median(quitCpuMs[0]);
    state.counters["target_added_ms"] = kTargetAddedMs;
    state.counters["clean_exits"] = cleanExits;
    state.counters["large_rounds"] = largeRuns;
    state.SetLabel(table.label);
}

// A scratch folder for one benchmark, gone when it ends however it ends.
struct Scratch {
    fs::path path;
    explicit Scratch(const std::string& name)
        : path(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Scratch() { fs::remove_all(path); }
};

bool HasDisplay(benchmark::State& state) {
    if (std::getenv("DISPLAY") != nullptr) return true;
    state.SkipWithError("no display: run the benchmark under xvfb-run");
    return false;
}

void WholeGame(benchmark::State& state) {
    if (!HasDisplay(state)) return;
    const Scratch scratch("fyq-local-scores-bench");
    LargeTable table;
    table.file = scratch.path / "levels.json";
    if (WriteLargeTable(table.file, kLargeTable) == 0) {
        state.SkipWithError("the large table could not be written");
        return;
    }
    // Each quit wrote the table back: it must still hold every level.
    table.wrongAfterQuit = [](HighScoreTable& back) {
        return back.LevelCount() == kLargeTable ? std::string() : std::string("the large table did not come back whole");
    };
    table.label = "start to the first main menu frame, and SIGTERM to the end; 10,000 levels against none";
    WholeGameWith(state, table, scratch.path);
}
BENCHMARK(WholeGame)->Name("LocalScores/WholeGame")->Iterations(1)->Unit(benchmark::kSecond);

void WholeGameManyRuns(benchmark::State& state) {
    if (!HasDisplay(state)) return;
    const Scratch scratch("fyq-local-scores-runs-bench");
    const fs::path build = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    LargeTable table;
    table.file = scratch.path / "runs.json";
    if (WriteManyRunsTable(build, table.file, kManyRuns) == 0) {
        state.SkipWithError("the table of many runs could not be written");
        return;
    }
    table.putBackEachRound = true;
    table.waitForBackdrop = true;
    // The quit keeps the ten best, times 300 to 309.
    table.wrongAfterQuit = [](HighScoreTable& back) {
        CHighScoreLevel* level = back.LevelCount() == 1 ? back.LevelAt(0) : nullptr;
        bool best = level && level->RunCount() == kScoreRowsKept;
        for (int32_t k = 0; best && k < kScoreRowsKept; ++k) best = level->RunAt(k)->time == 300u + uint32_t(k);
        return best ? std::string() : std::string("the quit did not leave the ten best runs");
    };
    table.label = "start to the first main menu frame and to the level behind the menus, and SIGTERM to the end; "
                  "100,000 runs of one level against none";
    WholeGameWith(state, table, scratch.path);
}
BENCHMARK(WholeGameManyRuns)->Name("LocalScores/WholeGameManyRuns")->Iterations(1)->Unit(benchmark::kSecond);

// The settings loaded with the table at scores as the game loads them at start, and saved with
// the table merged into the file as at quit, a round an iteration; the file is put back from
// source first when one is given. readAsMeant says whether the load gave the table it should.
void LoadAndSaveRounds(benchmark::State& state, const fs::path& scores, const fs::path& source,
                       const std::function<bool(HighScoreTable&)>& readAsMeant) {
    const std::u16string settingsFile = plat::Utf8ToUtf16((scores.parent_path() / "settings.json").string());
    std::vector<double> loadMs, saveMs;
    for (auto _ : state) {
        if (!source.empty()) fs::copy_file(source, scores, fs::copy_options::overwrite_existing);
        plat::SettingsStore store(settingsFile);
        Settings settings;
        double before = ThreadCpuMs();
        settings.Load(store, WidePath(scores));
        loadMs.push_back(ThreadCpuMs() - before);
        if (!readAsMeant(settings.scores)) {
            state.SkipWithError("the table was not read as it should be");
            break;
        }
        before = ThreadCpuMs();
        settings.Save(store, WidePath(scores));
        saveMs.push_back(ThreadCpuMs() - before);
    }
    state.counters["table_bytes"] = static_cast<double>(fs::file_size(source.empty() ? scores : source));
    state.counters["load_cpu_ms_p50"] = Median(loadMs);
    state.counters["save_cpu_ms_p50"] = Median(saveMs);
}

void LoadAndSave(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    const Scratch scratch("fyq-local-scores-load");
    const fs::path scores = scratch.path / "scores.json";
    if (WriteLargeTable(scores, levels) == 0) {
        state.SkipWithError("the table could not be written");
        return;
    }
    LoadAndSaveRounds(state, scores, {}, [levels](HighScoreTable& read) { return read.LevelCount() == levels; });
    state.SetLabel("settings and table loaded as at start, saved and merged as at quit; thread CPU");
}
BENCHMARK(LoadAndSave)->Name("LocalScores/LoadAndSave")->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The same with the 100,000 runs of one level, put back before each load (the save keeps ten).
void LoadAndSaveManyRuns(benchmark::State& state) {
    const Scratch scratch("fyq-local-scores-runs-load");
    const fs::path build = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const fs::path table = scratch.path / "runs.json";
    if (WriteManyRunsTable(build, table, kManyRuns) == 0) {
        state.SkipWithError("the table could not be written");
        return;
    }
    LoadAndSaveRounds(state, scratch.path / "scores.json", table, [](HighScoreTable& read) {
        return read.LevelCount() == 1 && read.LevelAt(0)->RunCount() == kScoreRowsKept;
    });
    state.SetLabel("100,000 runs of one level loaded as at start, saved and merged as at quit; thread CPU");
}
BENCHMARK(LoadAndSaveManyRuns)->Name("LocalScores/LoadAndSaveManyRuns")->Iterations(9)->Unit(benchmark::kMillisecond);


// The reading alone, of the 100,000 runs' text in memory, beside the JSON library's own pass over
// the same text doing nothing with it (the least any reading of it costs), in turn.
void ReadManyRuns(benchmark::State& state) {
    const Scratch scratch("fyq-local-scores-runs-read");
    const fs::path build = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const fs::path table = scratch.path / "runs.json";
    std::string text;
    std::string reason;
    if (WriteManyRunsTable(build, table, kManyRuns) == 0 || !ReadWholeFile(WidePath(table).c_str(), text, reason)) {
        state.SkipWithError("the table could not be written");
        return;
    }
    struct Nothing : nlohmann::json_sax<JsonDocument> {
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t&) override { return true; }
        bool string(string_t&) override { return true; }
        bool binary(binary_t&) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t&) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    };
    std::vector<double> readMs, floorMs;
    for (auto _ : state) {
        HighScoreTable read;
        CTString message;
        double before = ThreadCpuMs();
        const bool ok = ReadScoresText(read, text, WidePath(table), message);
        readMs.push_back(ThreadCpuMs() - before);
        if (!ok || read.LevelCount() != 1 || read.LevelAt(0)->RunCount() != kScoreRowsKept) {
            state.SkipWithError("the table was not read as its ten best");
            break;
        }
        Nothing nothing;
        before = ThreadCpuMs();
        JsonDocument::sax_parse(text.data(), text.data() + text.size(), &nothing);
        floorMs.push_back(ThreadCpuMs() - before);
    }
    state.counters["read_cpu_ms_p50"] = Median(readMs);
    state.counters["json_pass_cpu_ms_p50"] = Median(floorMs);
    state.SetLabel("100,000 runs of one level read from memory, and the JSON library's bare pass; thread CPU");
}
BENCHMARK(ReadManyRuns)->Name("LocalScores/ReadManyRuns")->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

