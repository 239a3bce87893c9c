// What a level the reader accepts costs when its document is filled to the brim, beside the same
// corridor plain, each in a pack of a few hundred KB:
//   Notes: 57 MiB of text, under the 64 MiB a document may be, 7.5 million small objects in a
//     member no reader knows ("notes");
//   LongNote: 63.9 MiB, one text in that member (the parser reads each text whole, to pass over it);
//   MostTexts: as much text as a level may keep, a description of 4,096 bytes and things to the
//     most a level may place, each of a kind nothing builds, its type and object texts of 256
//     bytes (and every other member the game reads a text of 256 bytes, which it keeps as none).
//   LevelMemory/Capture: the built game's --capture of the level for 400 steps, as a player runs it,
//     a child each time: the most it held (the kernel's peak resident set of the child), its wall
//     and processor time; the corridor with the notes against the corridor without.
//   LevelMemory/Window: the game made in this process in a shown window, its main loop driven as the
//     menus drive it: the level asked for behind the main menu as the level select asks (the
//     longest main-loop pass from the asking until it stands there, the wait, and the memory held
//     then), flown for two seconds (the most held from the Play on, and what is held then), and
//     closed back to the main menu (what is held there once it stands behind it again). Memory is
//     what the process held over what it held on the main menu before the level was asked for
//     (VmHWM reset then, and again at the Play, through /proc/self/clear_refs).
// Counters in MB and ms, each of the notes and, as *_added, over the plain corridor. Goal: the
// world's cost only (a few MB added; at most 64 MB in flight), and no pass of
// the window held past a few frames by the reading.
// Needs a display:
//   taskset -c 6,7 xvfb-run -a build/bench/LevelMemoryBench
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Median.h"
#include "ShownGame.h"
#include "app/Backdrop.h"
#include "app/LevelFlight.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/CostlyPacks.h"
#include "support/PeakOfRun.h"
#include "support/ProcessMemory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kNotes = 7500000;

// The costly corridor of each case, by the benchmark's argument.
const char* const kKinds[] = {"Notes", "LongNote", "MostTexts"};

std::string CostlyLevel(int64_t kind, const std::string& levelId) {
    if (kind == 1) return fyqtest::CorridorWithLongNote(levelId, (size_t(64) << 20) - 65536);
    if (kind == 2) return fyqtest::CorridorWithMostTexts(levelId);
    return fyqtest::CorridorWithNotes(levelId, kNotes);
}

bool WritePacks(const fs::path& packs, int64_t kind) {
    return fyqtest::WriteLevelPack((packs / "notes.fyqpack").string(), "notes", CostlyLevel(kind, "notes-corridor")) &&
           fyqtest::WriteNotesPack((packs / "plain.fyqpack").string(), "plain", 0);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

fs::path BuildFolder() { return fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path(); }

// ---- the capture ----

struct CaptureCost {
    double peakMb = -1.0;
    double wallMs = -1.0;
    double cpuMs = -1.0;
};

CaptureCost CaptureOnce(const fs::path& scratch, const fs::path& data, const std::string& level) {
    const fs::path home = scratch / ("home-" + level);
    fs::remove_all(home);
    fs::create_directories(home);
    const auto started = Clock::now();
    const fyqtest::PeakRun run = fyqtest::RunForPeak(
        {(BuildFolder() / "quorvane").string(), "--data", data.string(), "--capture", (scratch / "picture.ppm").string(),
         "--level", level, "--steps", "400"},
        {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CONFIG_HOME=" + (home / "cfg").string(),
         "XDG_CACHE_HOME=" + (home / "cache").string(), "SDL_AUDIODRIVER=dummy"},
        (home / "err.txt").string());
    CaptureCost cost;
    if (!run.started || run.killedAtGuard || !WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return cost;
    cost.wallMs = Ms(Clock::now() - started);
    cost.peakMb = double(run.peakKb) / 1024.0;
    struct rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    static double spentBefore = 0.0;
    const double spent = double(children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1000.0 +
                         double(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1000.0;
    cost.cpuMs = spent - spentBefore;
    spentBefore = spent;
    return cost;
}

void Capture(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run the benchmark under xvfb-run");
        return;
    }
    const fs::path scratch = fs::temp_directory_path() / ("fyq-level-memory-bench-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    const fs::path data = scratch / "data";
    fs::create_directories(data / "packs");
    fs::create_symlink(BuildFolder() / "levels", data / "levels");
    if (!WritePacks(data / "packs", state.range(0))) {
        state.SkipWithError("the packs could not be written");
        return;
    }
    std::vector<double> peak, peakPlain, wall, wallPlain, cpu, cpuPlain;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const CaptureCost plain = CaptureOnce(scratch, data, "plain-corridor");
            const CaptureCost notes = CaptureOnce(scratch, data, "notes-corridor");
            if (plain.peakMb < 0 || notes.peakMb < 0) {
                state.SkipWithError("a capture did not end well");
                fs::remove_all(scratch);
                return;
            }
            peak.push_back(notes.peakMb);
            peakPlain.push_back(plain.peakMb);
            wall.push_back(notes.wallMs);
            wallPlain.push_back(plain.wallMs);
            cpu.push_back(notes.cpuMs);
            cpuPlain.push_back(plain.cpuMs);
        }
    }
    using fyqbench::Median;
    state.counters["pack_file_kb"] = double(fs::file_size(data / "packs" / "notes.fyqpack")) / 1024.0;
    state.counters["peak_mb"] = Median(peak);
    state.counters["peak_mb_plain"] = Median(peakPlain);
    state.counters["peak_added_mb"] = Median(peak) - Median(peakPlain);
    state.counters["wall_ms"] = Median(wall);
    state.counters["wall_added_ms"] = Median(wall) - Median(wallPlain);
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["cpu_added_ms"] = Median(cpu) - Median(cpuPlain);
    state.SetLabel(std::string("--capture of the corridor filled (") + kKinds[state.range(0)] + "), against the plain one");
    fs::remove_all(scratch);
}

// ---- the window ----

double StatusMb(const char* name) { return double(fyqtest::ProcessStatusKb(::getpid(), name)) / 1024.0; }

// The peak resident set starts again from what is held now.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct WindowCost {
    bool ok = false;
    double passMsMax = 0.0;   // the longest pass (the asking included) until the level stood behind
    double behindMs = 0.0;    // from the asking until it stood behind
    double behindPeakMb = 0.0;
    double behindHeldMb = 0.0;
    double flyingPeakMb = 0.0;  // the most held flying it, over what was held before it was asked for
    double flyingHeldMb = 0.0;
    double menuHeldMb = 0.0;  // back on the main menu, once it stands behind it again
};

struct Game : fyqbench::ShownGame {
    Game() : ShownGame("fyq-level-memory-bench-window") {}

    // Passes for ms of wall time.
    void PassFor(double ms) {
        const auto until = Clock::now() + std::chrono::duration<double, std::milli>(ms);
        while (Clock::now() < until && Pass()) {
        }
    }

    WindowCost Measure(const std::string& levelId) {
        WindowCost cost;
        StopBackdropRun();
        FrontEnd().SetState(kStateMainMenu);
        PassFor(300);
        malloc_trim(0);
        ResetPeak();
        const double before = StatusMb("VmRSS");
        CLevelObject* level = TheCatalogue().FindLevel(plat::Utf8ToUtf16(levelId).c_str());
        if (level == nullptr) return cost;
        const auto asked = Clock::now();
        ShowBackdropLevel(level);
        cost.passMsMax = Ms(Clock::now() - asked);
        const auto until = asked + std::chrono::seconds(120);
        while (!(TheBackdrop.active && TheBackdrop.level.View() == level->id.View()) && Clock::now() < until) {
            const auto passStart = Clock::now();
            if (!Pass()) return cost;
            cost.passMsMax = std::max(cost.passMsMax, Ms(Clock::now() - passStart));
        }
        if (!TheBackdrop.active) return cost;
        cost.behindMs = Ms(Clock::now() - asked);
        PassFor(500);
        cost.behindPeakMb = StatusMb("VmHWM") - before;
        cost.behindHeldMb = StatusMb("VmRSS") - before;
        ResetPeak();
        PlayChosenLevel(level->number);
        if (FrontEndState != kStateFlying) return cost;
        PassFor(2000);
        cost.flyingPeakMb = StatusMb("VmHWM") - before;
        cost.flyingHeldMb = StatusMb("VmRSS") - before;
        CloseLevel(kStateMainMenu);
        // Back on the main menu once the level stands behind it again.
        const auto back = Clock::now() + std::chrono::seconds(120);
        while (!TheBackdrop.active && Clock::now() < back && Pass()) {
        }
        PassFor(500);
        cost.menuHeldMb = StatusMb("VmRSS") - before;
        cost.ok = TheBackdrop.active;
        return cost;
    }
};

void Window(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run the benchmark under xvfb-run");
        return;
    }
    Game game;
    if (!game.ready) {
        state.SkipWithError("the window could not be made");
        return;
    }
    const fs::path packs = fs::temp_directory_path() / "fyq-level-memory-bench-window" / "data" / "FYQ" / "packs";
    fs::create_directories(packs);
    if (!WritePacks(packs, state.range(0))) {
        state.SkipWithError("the packs could not be written");
        return;
    }
    ReloadCatalogue();
    WindowCost notes;
    WindowCost plain;
    for (auto _ : state) {
        plain = game.Measure("plain-corridor");
        notes = game.Measure("notes-corridor");
    }
    if (!plain.ok || !notes.ok) {
        state.SkipWithError("a level did not come behind the menus, or did not fly");
        return;
    }
    state.counters["pass_ms_max"] = notes.passMsMax;
    state.counters["pass_ms_max_plain"] = plain.passMsMax;
    state.counters["behind_ms"] = notes.behindMs;
    state.counters["behind_ms_plain"] = plain.behindMs;
    state.counters["behind_peak_mb"] = notes.behindPeakMb;
    state.counters["behind_peak_added_mb"] = notes.behindPeakMb - plain.behindPeakMb;
    state.counters["behind_held_added_mb"] = notes.behindHeldMb - plain.behindHeldMb;
    state.counters["flying_peak_mb"] = notes.flyingPeakMb;
    state.counters["flying_peak_added_mb"] = notes.flyingPeakMb - plain.flyingPeakMb;
    state.counters["flying_held_added_mb"] = notes.flyingHeldMb - plain.flyingHeldMb;
    state.counters["menu_held_added_mb"] = notes.menuHeldMb - plain.menuHeldMb;
    state.SetLabel(std::string("the corridor filled (") + kKinds[state.range(0)] +
                   ") behind the menus, flown and closed, against the plain one");
}

BENCHMARK(Capture)->Name("LevelMemory/Capture")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Window)->Name("LevelMemory/Window")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
