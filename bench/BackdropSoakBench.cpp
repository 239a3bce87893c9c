// An hour on the main menu with a level behind it, in simulated time: the backdrop ticked as the
// menus tick it, one frame every 16 ms of a fixed clock, for 60 minutes (225,000 frames, 450,000
// world steps), with the level standing (a new player: no stored run), with a pilot's inputs
// flown for the whole hour, and with a stored run of eight seconds flown again and again (about
// 340 restarts). Counters: the growth of the process's resident memory and of the heap in use over the
// hour, in MB. Target: under 5 MB each. Run one case a process (--benchmark_filter=.../0$ and
// .../1$, .../2$): a container grown by one case keeps its capacity for the next.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/Backdrop.h"
#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/GameAtBuild.h"
#include "world/CollisionField.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

constexpr int32_t kMinutes = 60;
constexpr int64_t kFrameNs = 16'000'000;

double ResidentMb() {
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Small blocks in use and the large blocks malloc maps on their own.
double HeapMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void PointAtTheBuild() {
    static bool pointed = false;
    if (pointed) return;
    pointed = true;
    const std::filesystem::path build = std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "fyq-backdrop-soak";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    fyqtest::PointTheGameAt(build.string(), scratch.string());
    BuildTrigTables();
    ReloadCatalogue();
}

std::vector<uint8_t> Pilot(size_t steps) {
    std::vector<uint8_t> pilot(steps);
    for (size_t i = 0; i < pilot.size(); ++i) pilot[i] = static_cast<uint8_t>(4 | ((i / 40) % 3 == 1 ? 1 : 0));
    return pilot;
}

// Eight seconds of the level flown by the pilot in the game's run, recorded as a stored run is.
Ghost RecordARun(CLevelObject* level) {
    Ghost run;
    Catalogue& catalogue = TheCatalogue();
    if (!LoadLevelForFlight(level) || !BuildLevelCollisionField(&catalogue, LevelMask())) return run;
    RunSeed() = 4242;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    g_RunRoster.ReplaySeat(0, Pilot(1000));
    for (int32_t step = 0; step < 1000; ++step) g_World.Advance(kStepMs, &catalogue, LevelMask());
    run = g_GhostRecorder.ghost;
    g_World.SetStepListener(nullptr);
    g_GhostRecorder.Unhook();
    g_RunRoster.Clear();
    g_World.Clear();
    BuildLevelCollisionField(nullptr, nullptr);
    return run;
}

void BackdropHourOnTheMenu(benchmark::State& state) {
    const int64_t behind = state.range(0);  // 0 standing, 1 a pilot's inputs, 2 a stored run
    const bool flown = behind == 1;
    PointAtTheBuild();
    CLevelObject* level = TheCatalogue().FindLevel(u"rock-garden");
    const Ghost stored = level && behind == 2 ? RecordARun(level) : Ghost();
    plat::SetFixedClock(true);
    if (!level || !StartBackdropRun(level, behind == 2 ? &stored : nullptr, CTString(u"stored-run"))) {
        plat::SetFixedClock(false);
        state.SkipWithError("the level could not be put behind the menus");
        return;
    }
    if (flown) g_RunRoster.ReplaySeat(0, Pilot(500000));
    // The first minute settles the pools and the world; the hour is measured after it.
    for (int32_t frame = 0; frame < 60'000 / 16; ++frame) {
        plat::AdvanceFixedClock(kFrameNs);
        TickBackdrop();
    }
    const double rss = ResidentMb();
    const double heap = HeapMb();
    for (auto _ : state) {
        for (int32_t frame = 0; frame < kMinutes * 60'000 / 16; ++frame) {
            plat::AdvanceFixedClock(kFrameNs);
            TickBackdrop();
        }
    }
    state.counters["rss_growth_mb"] = ResidentMb() - rss;
    state.counters["heap_growth_mb"] = HeapMb() - heap;
    state.counters["simulated_minutes"] = kMinutes;
    state.counters["flown_pose_for_pose"] = behind == 2 && TheBackdrop.active && TheBackdrop.partedAt < 0 &&
                                                    !TheBackdrop.ghostPath.IsEmpty()
                                                ? 1
                                                : 0;
    StopBackdropRun();
    plat::SetFixedClock(false);
}

BENCHMARK(BackdropHourOnTheMenu)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
