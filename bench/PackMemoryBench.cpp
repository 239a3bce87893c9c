// The memory the game takes to its first main menu with packs whose entries inflate to far more
// than their files: the built game started as a child as a player starts it (its own folders,
// sound through SDL's dummy driver), with ten packs of distinct ids in the player's packs folder,
// each a file of about 3 MB whose entries inflate to 768 MiB (three of 256 MiB that nothing
// names, beside a manifest and one level listed twice), in turn with the same game with none.
// When its first main menu frame is drawn, the most it has held so far (VmHWM) and what it holds
// (VmRSS) are read from /proc, and the game is closed as a window is. Counters in MB: peak_mb and
// resident_mb of each game, and of the case with the packs the MB added over the case without
// them (the medians of the rounds); the goal is a few tens of MB added. Each pack's level listed a
// second time is refused in the game's debugger output: a round in which that is not said of every
// pack fails (the packs were not opened). Left out: what the game holds later.
// Needs a display:
//   taskset -c 6,7 xvfb-run -a build/bench/PackMemoryBench
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Median.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/InflatingPack.h"
#include "support/ProcessMemory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPacks = 10;
constexpr int kRounds = 3;

using fyqbench::Median;

struct Held {
    double peakMb = -1.0;
    double residentMb = -1.0;
    int listedTwice = 0;  // the packs whose level was refused a second listing: opened and listed
};

// The game started in home until its first main menu frame; what it held then.
Held StartOnce(const fs::path& build, const fs::path& home) {
    const fs::path mark = home / "mark.txt";
    fs::remove(mark);
    const fs::path debug = home / "debug.txt";
    fs::remove(debug);
    const std::vector<std::string> env = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                          "XDG_CONFIG_HOME=" + (home / "cfg").string(),
                                          "XDG_CACHE_HOME=" + (home / "cache").string(), "SDL_AUDIODRIVER=dummy",
                                          "FYQ_STARTUP_MARK=" + mark.string(), "FYQ_DEBUG_OUTPUT=" + debug.string()};
    Held held;
    const pid_t pid = fyqbench::SpawnQuiet({(build / "quorvane").string(), "--data", build.string()}, env);
    if (pid == 0) return held;
    bool ended = false;
    if (fyqbench::WaitForMark(pid, mark.string(), Clock::now(), std::chrono::seconds(60), ended) >= 0) {
        held.peakMb = double(fyqtest::ProcessStatusKb(pid, "VmHWM")) / 1024.0;
        held.residentMb = double(fyqtest::ProcessStatusKb(pid, "VmRSS")) / 1024.0;
    }
    if (!ended) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    std::ifstream lines(debug);
    for (std::string line; std::getline(lines, line);) held.listedTwice += line.starts_with("FYQ: not listing ");
    return held;
}

void TenInflatingPacks(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run the benchmark under xvfb-run");
        return;
    }
    const fs::path build = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const fs::path scratch = fs::temp_directory_path() / ("fyq-pack-memory-bench-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    const fs::path with = scratch / "with";
    const fs::path without = scratch / "without";
    fs::create_directories(with / "data" / "FYQ" / "packs");
    fs::create_directories(without / "data" / "FYQ" / "packs");
    uint64_t packBytes = 0;
    for (int i = 0; i < kPacks; ++i) {
        const fs::path pack = with / "data" / "FYQ" / "packs" / ("inflating-" + std::to_string(i) + ".fyqpack");
        if (!fyqtest::WriteInflatingPack(pack.string(), "inflating-" + std::to_string(i))) {
            state.SkipWithError("the packs could not be written");
            fs::remove_all(scratch);
            return;
        }
        packBytes += fs::file_size(pack);
    }
    std::vector<double> peakWith, peakWithout, residentWith, residentWithout;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // In turn, so that a load that comes and goes falls on both.
            const Held none = StartOnce(build, without);
            const Held ten = StartOnce(build, with);
            if (none.peakMb < 0 || ten.peakMb < 0) {
                state.SkipWithError("a game did not reach its main menu");
                fs::remove_all(scratch);
                return;
            }
            if (ten.listedTwice != kPacks) {
                state.SkipWithError("the game did not open and list every pack");
                fs::remove_all(scratch);
                return;
            }
            peakWithout.push_back(none.peakMb);
            residentWithout.push_back(none.residentMb);
            peakWith.push_back(ten.peakMb);
            residentWith.push_back(ten.residentMb);
        }
    }
    state.counters["packs_file_mb"] = double(packBytes) / (1 << 20);
    state.counters["packs_inflated_mb"] = double(kPacks) * 3.0 * double(fyqtest::kInflatingEntryBytes >> 20);
    state.counters["peak_mb"] = Median(peakWith);
    state.counters["resident_mb"] = Median(residentWith);
    state.counters["peak_mb_without"] = Median(peakWithout);
    state.counters["resident_mb_without"] = Median(residentWithout);
    state.counters["peak_added_mb"] = Median(peakWith) - Median(peakWithout);
    state.counters["resident_added_mb"] = Median(residentWith) - Median(residentWithout);
    state.SetLabel("the built game to its first main menu with ten packs inflating to 768 MiB each, against none");
    fs::remove_all(scratch);
}

BENCHMARK(TenInflatingPacks)->Name("PackMemory/MainMenu/TenInflatingPacks")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
