// The memory and time the game takes to its first main menu with packs that cost what the
// readers allow: the built game started as a child as a player starts it (its own folders, sound
// through SDL's dummy driver), with packs in the player's packs folder, in turn with the same
// game with none. When its first main menu frame is drawn, the most it has held so far (VmHWM)
// and what it holds (VmRSS) are read from /proc, and the game is closed as a window is.
//   TenInflatingPacks: ten packs of distinct ids, each a file of about 3 MB whose entries inflate
//     to 768 MiB (three of 256 MiB that nothing names, beside a manifest and one level listed
//     twice). Each pack's level listed a second time is refused in the debugger output: a round
//     in which that is not said of every pack fails (the packs were not opened).
//   ThreeLongNamesPacks: three packs at the index's limits, each 100,000 entries named with 1,024
//     bytes (a file of 105 MB) beside a manifest and a level.
//   OversizedLevels: one pack of 5 MB holding four levels of 255 MiB, more than a document may
//     be, beside a manifest and a level.
//   FilledDescriptions: one pack of a level of 63.9 MiB (as much as a pack's listing may read), a
//     description of that length, more than a level's may be, beside a manifest and a level.
//   FilledNotes: the same, the level 8.4 million small objects in a member no reader knows.
//   OverListed: one pack of sixteen such levels (1 GiB, the most a pack's entries may come to),
//     more than a pack's listing may read: refused.
//   ManyLevels: one pack of 100,000 small levels, more than a pack may list: refused.
// In each pack of those from ThreeLongNamesPacks on that lists, its level (the corridor) must be
// listed: a round whose debugger output does not say the pack's second listing of it was refused
// fails; each pack refused must be said to be, in the words that say it holds more than a pack may. Counters in MB: peak_mb
// and resident_mb of each game, and of the case with the packs the MB added over the case without
// them; start_ms (process start to the first main menu frame) of each and start_added_ms (the
// medians of the rounds), and the processor time the game spent to that frame, start_cpu_ms and
// start_cpu_added_ms, the steadier on a busy machine. Goal: a few tens of MB and a fraction of a second added at most (the
// issue's bound: 64 MB and 2 s). Left out: what the game holds later.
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
#include "support/CostlyPacks.h"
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
    double startMs = -1.0;
    double startCpuMs = -1.0;  // the processor time the game spent to its first main menu frame
    int listedTwice = 0;  // the packs whose level was refused a second listing: opened and listed
    int refused = 0;      // the packs refused for holding more than a pack may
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
    const auto started = Clock::now();
    const pid_t pid = fyqbench::SpawnQuiet({(build / "quorvane").string(), "--data", build.string()}, env);
    if (pid == 0) return held;
    bool ended = false;
    held.startMs = fyqbench::WaitForMark(pid, mark.string(), started, std::chrono::seconds(120), ended);
    if (held.startMs >= 0) {
        held.peakMb = double(fyqtest::ProcessStatusKb(pid, "VmHWM")) / 1024.0;
        held.residentMb = double(fyqtest::ProcessStatusKb(pid, "VmRSS")) / 1024.0;
        held.startCpuMs = fyqtest::ProcessCpuMs(pid);
    }
    if (!ended) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    std::ifstream lines(debug);
    for (std::string line; std::getline(lines, line);) {
        held.listedTwice += line.starts_with("FYQ: not listing \"");
        held.refused += line.starts_with("FYQ: not opening ") && line.ends_with(", the most a pack may hold");
    }
    return held;
}

// Writes the packs of a case into the player's packs folder of home; the count of them that list,
// or -1.
using PackWriter = int (*)(const fs::path& packs);

// The game started in turn without the packs and with them, kRounds times, into the counters.
// refused: the packs that must be refused for holding more than a pack may.
void WithAndWithout(benchmark::State& state, PackWriter write, const char* label, int refused = 0) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run the benchmark under xvfb-run");
        return;
    }
    const fs::path build = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const fs::path scratch = fs::temp_directory_path() / ("fyq-pack-memory-bench-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    const fs::path with = scratch / "with";
    const fs::path without = scratch / "without";
    const fs::path packs = with / "data" / "FYQ" / "packs";
    fs::create_directories(packs);
    fs::create_directories(without / "data" / "FYQ" / "packs");
    const int count = write(packs);
    if (count < 0) {
        state.SkipWithError("the packs could not be written");
        fs::remove_all(scratch);
        return;
    }
    uint64_t packBytes = 0;
    for (const auto& entry : fs::directory_iterator(packs)) packBytes += entry.file_size();
    std::vector<double> peakWith, peakWithout, residentWith, residentWithout, startWith, startWithout, cpuWith, cpuWithout;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // In turn, so that a load that comes and goes falls on both.
            const Held none = StartOnce(build, without);
            const Held some = StartOnce(build, with);
            if (none.peakMb < 0 || some.peakMb < 0) {
                state.SkipWithError("a game did not reach its main menu");
                fs::remove_all(scratch);
                return;
            }
            if (some.listedTwice != count || some.refused != refused) {
                state.SkipWithError("the game did not open and list every pack");
                fs::remove_all(scratch);
                return;
            }
            peakWithout.push_back(none.peakMb);
            residentWithout.push_back(none.residentMb);
            startWithout.push_back(none.startMs);
            peakWith.push_back(some.peakMb);
            residentWith.push_back(some.residentMb);
            startWith.push_back(some.startMs);
            cpuWithout.push_back(none.startCpuMs);
            cpuWith.push_back(some.startCpuMs);
        }
    }
    state.counters["packs_file_mb"] = double(packBytes) / (1 << 20);
    state.counters["peak_mb"] = Median(peakWith);
    state.counters["resident_mb"] = Median(residentWith);
    state.counters["peak_mb_without"] = Median(peakWithout);
    state.counters["resident_mb_without"] = Median(residentWithout);
    state.counters["peak_added_mb"] = Median(peakWith) - Median(peakWithout);
    state.counters["resident_added_mb"] = Median(residentWith) - Median(residentWithout);
    state.counters["start_ms"] = Median(startWith);
    state.counters["start_ms_without"] = Median(startWithout);
    state.counters["start_added_ms"] = Median(startWith) - Median(startWithout);
    state.counters["start_cpu_ms"] = Median(cpuWith);
    state.counters["start_cpu_added_ms"] = Median(cpuWith) - Median(cpuWithout);
    state.SetLabel(label);
    fs::remove_all(scratch);
}

void TenInflatingPacks(benchmark::State& state) {
    WithAndWithout(
        state,
        [](const fs::path& packs) {
            for (int i = 0; i < kPacks; ++i) {
                const fs::path pack = packs / ("inflating-" + std::to_string(i) + ".fyqpack");
                if (!fyqtest::WriteInflatingPack(pack.string(), "inflating-" + std::to_string(i))) return -1;
            }
            return kPacks;
        },
        "the built game to its first main menu with ten packs inflating to 768 MiB each, against none");
    state.counters["packs_inflated_mb"] = double(kPacks) * 3.0 * double(fyqtest::kInflatingEntryBytes >> 20);
}

void ThreeLongNamesPacks(benchmark::State& state) {
    WithAndWithout(
        state,
        [](const fs::path& packs) {
            for (int i = 0; i < 3; ++i) {
                const fs::path pack = packs / ("names-" + std::to_string(i) + ".fyqpack");
                if (!fyqtest::WriteLongNamesPack(pack.string(), "names-" + std::to_string(i))) return -1;
            }
            return 3;
        },
        "the built game to its first main menu with three packs of 100,000 entries named with 1,024 bytes, against none");
}

void OversizedLevels(benchmark::State& state) {
    WithAndWithout(
        state,
        [](const fs::path& packs) { return fyqtest::WriteOversizedLevelsPack((packs / "big.fyqpack").string(), "big") ? 1 : -1; },
        "the built game to its first main menu with a pack of four levels of 255 MiB, against none");
}

void FilledDescriptions(benchmark::State& state) {
    WithAndWithout(
        state,
        [](const fs::path& packs) {
            return fyqtest::WriteFilledLevelsPack((packs / "described.fyqpack").string(), "described", false, 1) ? 1 : -1;
        },
        "the built game to its first main menu with a pack of a level of 63.9 MiB, a description, against none");
}

void FilledNotes(benchmark::State& state) {
    WithAndWithout(
        state,
        [](const fs::path& packs) {
            return fyqtest::WriteFilledLevelsPack((packs / "noted.fyqpack").string(), "noted", true, 1) ? 1 : -1;
        },
        "the built game to its first main menu with a pack of a level of 63.9 MiB, 8.4 million objects in a member "
        "no reader knows, against none");
}

void OverListed(benchmark::State& state) {
    WithAndWithout(
        state,
        [](const fs::path& packs) {
            return fyqtest::WriteFilledLevelsPack((packs / "overlisted.fyqpack").string(), "overlisted", true, 16) ? 0 : -1;
        },
        "the built game to its first main menu with a pack of sixteen levels of 63.9 MiB (1 GiB in all), against none", 1);
}

void ManyLevels(benchmark::State& state) {
    WithAndWithout(
        state,
        [](const fs::path& packs) { return fyqtest::WriteManyLevelsPack((packs / "many.fyqpack").string(), "many") ? 0 : -1; },
        "the built game to its first main menu with a pack of 100,000 small levels, against none", 1);
}

BENCHMARK(TenInflatingPacks)->Name("PackMemory/MainMenu/TenInflatingPacks")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ThreeLongNamesPacks)->Name("PackMemory/MainMenu/ThreeLongNamesPacks")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(OversizedLevels)->Name("PackMemory/MainMenu/OversizedLevels")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(FilledDescriptions)->Name("PackMemory/MainMenu/FilledDescriptions")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(FilledNotes)->Name("PackMemory/MainMenu/FilledNotes")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(OverListed)->Name("PackMemory/MainMenu/OverListed")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ManyLevels)->Name("PackMemory/MainMenu/ManyLevels")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
