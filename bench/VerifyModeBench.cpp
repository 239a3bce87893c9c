// The verify mode on a 3-minute ghost (22,500 steps of the first built-in level flown by the
// seeded input script), as the server pays for every uploaded run: steps re-flown per second
// (goal: at least 50,000 on one core), and the cost of one world hash (one every 32 steps).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/Entry.h"
#include "app/GhostRecorder.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "app/ScriptedRun.h"
#include "app/VerifyMode.h"
#include "content/Catalogue.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/GameAtBuild.h"
#include "world/CollisionField.h"
#include "world/World.h"

namespace {

constexpr int32_t kSteps = 22500;  // 3 minutes of 8 ms steps
constexpr uint32_t kSeed = 0x5EED1234u;

class Script : public IInputSource {
public:
    int32_t step = 0;
    uint8_t NextInput() override { return ScriptedInput(kSeed, step++); }
};

struct Prepared {
    std::filesystem::path scratch;
    std::string ghostPath;
    bool ready = false;
};

// Flies the script once and saves the recording.
Prepared& ThreeMinuteGhost() {
    static Prepared p;
    if (p.ready) return p;
    const std::filesystem::path build =
        std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    p.scratch = std::filesystem::temp_directory_path() / "fyq-verify-bench";
    std::filesystem::remove_all(p.scratch);
    std::filesystem::create_directories(p.scratch);
    fyqtest::PointTheGameAt(build.string(), p.scratch.string());
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(u"rock-garden");
    if (!level || !LoadLevelForFlight(level) || !BuildLevelCollisionField(&catalogue.level, LevelMask())) return p;
    RunSeed = kSeed;
    AttachPlayers(1, 0, nullptr);
    Script script;
    g_RunRoster.LocalShip()->SetInputSource(&script);
    for (int32_t i = 0; i < kSteps; ++i) g_World.Advance(kStepMs, &catalogue, LevelMask());
    Ghost ghost = g_GhostRecorder.ghost;
    g_RunRoster.LocalShip()->SetInputSource(nullptr);
    g_GhostRecorder.Unhook();
    g_RunRoster.Clear();
    g_World.Clear();
    BuildLevelCollisionField(nullptr, nullptr);
    p.ghostPath = (p.scratch / "three-minutes.fyqghost").string();
    CTString message;
    p.ready = ghost.SaveFile(CTString(plat::Utf8ToUtf16(p.ghostPath).c_str()), message);
    return p;
}

void VerifyThreeMinutes(benchmark::State& state) {
    Prepared& p = ThreeMinuteGhost();
    if (!p.ready) {
        state.SkipWithError("the ghost could not be made");
        return;
    }
    const CTString ghost(plat::Utf8ToUtf16(p.ghostPath).c_str());
    const CTString out(plat::Utf8ToUtf16((p.scratch / "verdict.json").string()).c_str());
    int64_t steps = 0;
    int code = -1;
    for (auto _ : state) {
        code = RunVerifyMode(ghost, out, 0);
        steps += kSteps;
    }
    state.counters["exit_code"] = code;
    state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

// One world hash of the flown level's world, taken every 32 steps by the recorder and the verify.
void HashOfAFlownWorld(benchmark::State& state) {
    Prepared& p = ThreeMinuteGhost();
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(u"rock-garden");
    if (!p.ready || !level || !LoadLevelForFlight(level) ||
        !BuildLevelCollisionField(&catalogue.level, LevelMask())) {
        state.SkipWithError("the level could not be loaded");
        return;
    }
    AttachPlayers(1, 0, nullptr);
    for (int32_t i = 0; i < 2000; ++i) g_World.Advance(kStepMs, &catalogue, LevelMask());
    for (auto _ : state) benchmark::DoNotOptimize(g_World.Hash(RunSeed));
    g_GhostRecorder.Unhook();
    g_RunRoster.Clear();
    g_World.Clear();
    BuildLevelCollisionField(nullptr, nullptr);
}

}  // namespace

BENCHMARK(VerifyThreeMinutes)->Name("VerifyMode/ThreeMinuteGhost")->Unit(benchmark::kMillisecond);
BENCHMARK(HashOfAFlownWorld)->Name("VerifyMode/WorldHash")->Unit(benchmark::kMicrosecond);
