// The levels of support/DearThingsPack.h, whose rivers and vents ask for all their own numbers
// allow, flown as the game flies them: the pack made in the player's packs folder of a scratch
// folder, each level loaded for flight, its field built and one seat attached, then stepped.
//   DearThings/Step/<level>: processor ms a step after 100 steps (the bodies blown to where they
//     lie), and per step the points the currents tried and the samples the vents took along their
//     paths, against kCurrentTriesPerStep and kVentPathSamplesPerStep.
// Run it on two cores no build uses:
//   taskset -c 6,7 build/bench/DearThingsBench
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "app/Entry.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/DearThingsPack.h"
#include "support/GameAtBuild.h"
#include "world/CollisionField.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWarmSteps = 100;

fs::path BuildFolder() { return fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path(); }
fs::path Scratch() { return fs::temp_directory_path() / "fyq-dear-things-bench"; }

// The processor time of this process.
double CpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

bool MakePack() {
    static const bool made = [] {
        std::error_code error;
        fs::remove_all(Scratch(), error);
        const bool ok = fyqtest::MakeDearThingsPack(Scratch() / "data" / "FYQ" / "packs" / "dear", BuildFolder());
        fyqtest::PointTheGameAt(BuildFolder().string(), Scratch().string());
        SetWorldSoundOutput(nullptr);
        ReloadCatalogue();
        return ok;
    }();
    return made;
}

void Step(benchmark::State& state, const char16_t* id) {
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = MakePack() ? catalogue.FindLevel(id) : nullptr;
    CTString why;
    if (!level || !LoadLevelForFlight(level, &why) || !BuildLevelCollisionField(&catalogue, LevelMask())) {
        state.SkipWithError(level ? plat::Utf16ToUtf8(why.View()).c_str() : "the pack or its level is missing");
        return;
    }
    RunSeed() = 0x5EED1234u;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    g_World.ResetClock();
    for (int32_t i = 0; i < kWarmSteps; ++i) g_World.Advance(kStepMs, &catalogue, LevelMask());
    int64_t steps = 0;
    double tries = 0.0;
    double samples = 0.0;
    const double started = CpuSeconds();
    for (auto _ : state) {
        g_World.Advance(kStepMs, &catalogue, LevelMask());
        tries += g_World.currentTries;
        samples += g_World.ventPathSamples;
        ++steps;
    }
    const double ms = steps > 0 ? (CpuSeconds() - started) * 1000.0 / double(steps) : 0.0;
    state.counters["cpu_ms_per_step"] = ms;
    state.counters["current_tries_per_step"] = steps > 0 ? tries / double(steps) : 0.0;
    state.counters["vent_path_samples_per_step"] = steps > 0 ? samples / double(steps) : 0.0;
    state.counters["bodies"] = static_cast<double>(g_World.MainList().GetCount());
    ReleaseRunWorld();
}

const bool kRegistered = [] {
    for (const char16_t* id : {u"dear-wide-banks", u"dear-far-vents", u"dear-long-vents"}) {
        benchmark::RegisterBenchmark(("DearThings/Step/" + plat::Utf16ToUtf8(id)).c_str(),
                                     [id](benchmark::State& state) { Step(state, id); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    return true;
}();

}  // namespace
