// The dearest levels the reader accepts, one for each kind of thing and one of them mixed, flown
// as the game flies them: each is a room of a built-in pack (deep field for its currents, vents
// and jets, clockwork for its gears and scripted parts) made in the player's packs folder of a
// scratch folder, loaded for flight, its field built and its seat attached, its ship flown by a
// fixed pattern of thrust and turns. Its things stand at spots of a generator of the benchmark's
// own (or all on one spot), as many as a level may place of that kind, those that would take a
// spot past what may reach it left out; "in rock" and "among blocks" rooms are rock all but a
// corner, or a quarter rock in blocks, so that the bodies stand in it. "Fast particles" flies the
// deep field's vents, jets, rivers and bodies with a tileset of its own whose every emitter
// throws as many particles as it may, at 64 px a ms, living for ever and never slowed.
//   LevelCost/Step/<kind>: processor ms a step once the world has flown 400 steps (its particles
//     thrown, its bodies settled), over the steps the benchmark takes, and its share of the 8 ms
//     step; warm_cpu_ms_slowest is the dearest single step of the first 400 (where bodies first
//     meet, break and are thrown out of rock), at warm_slowest_step, each step timed as the least
//     of three flights. The target: both under the 8 ms step.
//   LevelCost/Verify/<kind>: a 3-minute run of it (22,500 steps) recorded, then re-flown from the
//     file by RunVerifyMode in this process, as the server verifies an upload: its processor
//     time. A level that steps slower than kVerifyAtMostMsAStep is not flown for three minutes:
//     the estimate from its ms a step is given instead. A verify that does not match the run is
//     an error.
// Run it on two cores no build uses:
//   taskset -c 6,7 build/bench/LevelCostBench
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Entry.h"
#include "app/GhostRecorder.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "app/VerifyMode.h"
#include "content/Catalogue.h"
#include "content/LevelCost.h"
#include "content/LevelReach.h"
#include "content/TilesetDocument.h"
#include "foundation/JsonLayer.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/FileBytes.h"
#include "support/GameAtBuild.h"
#include "support/ScratchPack.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/ShipSprite.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kColumns = 30;
constexpr int32_t kRows = 20;
constexpr int32_t kWarmSteps = 400;
constexpr int32_t kWarmFlights = 3;
constexpr int32_t kVerifySteps = 22500;  // 3 minutes of 8 ms steps
constexpr double kVerifyAtMostMsAStep = 5.0;
constexpr uint32_t kSeed = 0x5EED1234u;

fs::path BuildFolder() { return fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path(); }

// A built pack's tileset, read from its document.
const Tileset& PackTileset(const std::string& pack) {
    static std::map<std::string, Tileset> read;
    auto found = read.find(pack);
    if (found != read.end()) return found->second;
    Tileset& tileset = read[pack];
    const std::string text = fyqtest::ReadAll((BuildFolder() / "packs" / pack / "classic.tiles.json").string());
    CTString message;
    TilesetFromText(tileset, text, u"tileset", message);
    return tileset;
}

// A room's things: as many as a level may place, each at a spot of a generator of the
// benchmark's own, turned any way, those that would take a spot past what may reach it left out.
class Placer {
public:
    Placer(const std::string& pack, int32_t columns, int32_t rows, uint32_t seed)
        : tileset_(PackTileset(pack)), columns_(columns), rows_(rows), state_(seed) {}

    // Up to count things of the types in turn at spots of the generator, or all at (x, y).
    void Place(const std::vector<std::string>& types, int32_t count, int32_t x = -1, int32_t y = -1) {
        for (int32_t i = 0; i < count && placed_ < kLevelMostThings - 2; ++i) {
            const int32_t px = x >= 0 ? x : Next(72, columns_ * 64 - 72);
            const int32_t py = y >= 0 ? y : Next(72, rows_ * 64 - 72);
            const int32_t dir = x >= 0 ? 0 : Next(0, 256);
            TryAt(types[size_t(i) % types.size()], px, py, dir);
        }
    }
    const std::string& Text() const { return text_; }

private:
    int32_t Next(int32_t lo, int32_t hi) {
        state_ = state_ * 1664525u + 1013904223u;
        return lo + static_cast<int32_t>((state_ >> 8) % static_cast<uint32_t>(hi - lo));
    }
    // Counts a box's squares in a count of the room's; false, counting nothing, when one would
    // pass the most.
    bool Reach(std::vector<int32_t>& counts, const PlaneBox& box, int32_t most) {
        const int32_t across = (columns_ * 64 + 127) / 128;
        const int32_t down = (rows_ * 64 + 127) / 128;
        counts.resize(size_t(across) * size_t(down), 0);
        const auto square = [](double v, int32_t n) { return std::clamp(static_cast<int32_t>(std::floor(v / 128.0)), 0, n - 1); };
        for (int32_t pass = 0; pass < 2; ++pass) {
            for (int32_t r = square(box.minY, down); r <= square(box.maxY, down); ++r) {
                for (int32_t c = square(box.minX, across); c <= square(box.maxX, across); ++c) {
                    int32_t& n = counts[size_t(r) * size_t(across) + size_t(c)];
                    if (pass == 0 && n >= most) return false;
                    if (pass == 1) ++n;
                }
            }
        }
        return true;
    }
    void TryAt(const std::string& type, int32_t x, int32_t y, int32_t dir) {
        const TileObject* object = tileset_.FindObject(CTString(plat::Utf8ToUtf16(type).c_str()).c_str());
        if (!object) return;
        if (object->layer == kLayerBody && bodies_ >= kLevelMostBodies) return;
        if ((object->current.present && currentCount_ >= kLevelMostCurrents) ||
            (object->vent.present && ventCount_ >= kLevelMostVents))
            return;
        LevelEntity entity;
        entity.x = x;
        entity.y = y;
        entity.dir = dir;
        if (object->current.present &&
            !Reach(currents_, CurrentBox(object->current, entity.ReadCurrent(object->current)), kMostCurrentsAtASpot))
            return;
        if (object->vent.present && !Reach(vents_, VentBox(*object, x, y), kMostVentsAtASpot)) return;
        if (object->layer == kLayerBody) ++bodies_;
        if (object->current.present) ++currentCount_;
        if (object->vent.present) ++ventCount_;
        ++placed_;
        text_ += ", {\"type\": \"" + type + "\", \"pos\": [" + std::to_string(x) + ", " + std::to_string(y) +
                 "], \"dir\": " + std::to_string(dir) + "}";
    }

    const Tileset& tileset_;
    int32_t columns_;
    int32_t rows_;
    uint32_t state_;
    std::string text_;
    int32_t placed_ = 0;
    int32_t bodies_ = 0;
    int32_t currentCount_ = 0;
    int32_t ventCount_ = 0;
    std::vector<int32_t> currents_;
    std::vector<int32_t> vents_;
};

struct LevelCase {
    std::string name;
    std::string pack;  // the built-in pack whose tileset and art it flies with
    std::function<void(Placer&)> place;
    int32_t blocks = 0;  // 1: a quarter of the room's cells are rock, in blocks of 2 x 2; 2: all but a corner
    int32_t columns = kColumns;
    int32_t rows = kRows;
    // Changes the pack's tileset document (none: the built pack's as it is).
    std::function<void(JsonDocument&)> tileset;
};

// Every emitter of the tileset (bursts, vents, currents) at the dearest the reader takes: as many
// particles as there is room for, far faster than a particle flies, living for ever, never slowed.
void DearestEmitters(JsonDocument& tileset) {
    for (JsonDocument& object : tileset["objects"]) {
        for (const char* member : {"burst", "vent", "flow"}) {
            if (!object.contains(member)) continue;
            JsonDocument& sets = std::string(member) == "burst" ? object[member] : object[member]["emit"];
            if (!sets.is_object()) continue;
            for (auto& row : sets.items())
                row.value().update({{"count", 2147483647}, {"size", 64.0}, {"endSize", 64.0}, {"speed", 64.0},
                                    {"life", 1e300}, {"drag", 0.0}});
        }
    }
}

constexpr int32_t kTries = kLevelMostThings;

std::vector<LevelCase> Cases() {
    const auto some = [](std::vector<std::string> types) {
        return [types](Placer& p) { p.Place(types, kTries); };
    };
    return {
        {"RiversSpread", "deepfield", some({"river"})},
        {"RiversSpreadWide", "deepfield", some({"river"}), 0, 100, 60},
        {"RiversStacked", "deepfield", [](Placer& p) { p.Place({"river"}, kTries, 960, 640); }},
        {"VentsAndJets", "deepfield", some({"steam-jet", "swing-jet", "vent-grate", "spin-jet"})},
        {"VentsAndJetsWide", "deepfield", some({"steam-jet", "swing-jet", "vent-grate", "spin-jet"}), 0, 100, 60},
        {"VentsStackedOnBodies", "deepfield",
         [](Placer& p) {
             p.Place({"vent-grate", "steam-jet"}, kTries, 960, 700);
             p.Place({"crate", "rock", "foam-heap"}, kTries, 960, 640);
         }},
        {"Rocks", "deepfield", some({"rock"})},
        {"RocksAmongBlocks", "deepfield", some({"rock"}), 1},
        {"RocksInRock", "deepfield", some({"rock"}), 2},
        {"Crates", "deepfield", some({"crate"})},
        {"Gears", "clockwork", some({"gear", "fast-gear"})},
        {"Breakables", "deepfield", some({"foam-heap", "small-crate"})},
        {"BreakablesInRock", "deepfield", some({"foam-heap", "small-crate"}), 2},
        {"ScriptedParts", "clockwork", some({"shuttle", "gate", "paddle", "turntable"})},
        {"FastParticles", "deepfield",
         [](Placer& p) {
             p.Place({"river", "steam-jet", "swing-jet", "vent-grate"}, kTries);
             p.Place({"crate", "rock", "foam-heap"}, kTries);
         },
         0, kColumns, kRows, DearestEmitters},
        {"Mixed", "deepfield",
         [](Placer& p) {
             p.Place({"river", "whirlpool", "steam-jet", "vent-grate"}, kTries);
             p.Place({"rock", "crate", "foam-heap", "swing-jet", "pebble", "spin-jet"}, kTries);
         },
         1},
    };
}

fs::path Scratch() { return fs::temp_directory_path() / "fyq-level-cost-bench"; }

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Every case's level in a pack of its own in the player's packs folder, then the game pointed
// at the build with that folder.
void MakeLevels() {
    static bool made = false;
    if (made) return;
    made = true;
    std::error_code error;
    fs::remove_all(Scratch(), error);
    const fs::path packs = Scratch() / "data" / "FYQ" / "packs";
    for (const LevelCase& c : Cases()) {
        const std::string id = "cost-" + c.name;
        std::vector<fyqtest::RoomCell> cells;
        for (int32_t y = 2; c.blocks && y < c.rows - 1; ++y)
            for (int32_t x = 2; x < c.columns - 1; ++x)
                if ((c.blocks == 1 && x % 4 < 2 && y % 4 < 2) || (c.blocks == 2 && (x > 6 || y > 6)))
                    cells.push_back({x, y, 1, 0});
        Placer placer(c.pack, c.columns, c.rows, static_cast<uint32_t>(std::hash<std::string>()(c.name)));
        c.place(placer);
        const std::string level = fyqtest::RoomLevel(
            id, c.columns, c.rows, cells,
            "{\"type\": \"ship\", \"pos\": [200, 200]}, {\"type\": \"drum\", \"pos\": [330, 200]}" + placer.Text());
        fyqtest::MakeScratchPack(packs / id, BuildFolder() / "packs" / c.pack, id, {{id, level}});
        if (c.tileset) {
            JsonDocument tileset;
            std::string message;
            const fs::path path = packs / id / "classic.tiles.json";
            if (ParseJsonText(fyqtest::ReadAll(path.string()), tileset, message)) {
                c.tileset(tileset);
                fyqtest::WriteBytes(path.string(), DumpJsonText(tileset));
            }
        }
    }
    fyqtest::PointTheGameAt(BuildFolder().string(), Scratch().string());
    SetWorldSoundOutput(nullptr);
    ReloadCatalogue();
}

// Thrust with turns now and then, and the grapple: the ship goes round the room.
uint8_t PatternInput(uint32_t step) {
    const uint32_t phase = step % 480;
    uint8_t input = phase < 300 ? kInputThrust : 0;
    if (phase >= 300 && phase < 360) input |= kInputLeft;
    if (phase >= 420) input |= kInputRight;
    if (step % 1500 > 1400) input |= kInputGrapple;
    return input;
}

// Loads the case's level and attaches one seat; false (with the reason) when it is not flown.
bool StartCase(const std::string& name, std::string& why) {
    MakeLevels();
    Catalogue& catalogue = TheCatalogue();
    const std::string id = "cost-" + name;
    CLevelObject* level = catalogue.FindLevel(CTString(plat::Utf8ToUtf16(id).c_str()).c_str());
    CTString reason;
    if (!level || !LoadLevelForFlight(level, &reason)) {
        why = level ? "refused: " + plat::Utf16ToUtf8(reason.View()) : "the level is not in the catalogue";
        return false;
    }
    if (!BuildLevelCollisionField(&catalogue, LevelMask())) {
        ReleaseRunWorld();
        why = "the level's field could not be built";
        return false;
    }
    RunSeed() = kSeed;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    g_World.ResetClock();
    return true;
}

void FlyStep(Catalogue& catalogue) {
    SetLocalInput(PatternInput(g_World.GetStep()));
    g_World.Advance(kStepMs, &catalogue, LevelMask());
}

std::map<std::string, double>& MsAStep() {
    static std::map<std::string, double> measured;
    return measured;
}

void Step(benchmark::State& state, const std::string& name) {
    std::string why;
    // The first steps are flown kWarmFlights times over, each step timed: a flight is the same
    // work every time, so a step's least time is its own cost, not the neighbours' or the
    // machine's hiccups. The warm-up stops early on a level too slow to wait for.
    std::vector<double> least;
    double warmMs = 0.0;
    for (int32_t flight = 0; flight < kWarmFlights; ++flight) {
        if (flight > 0) ReleaseRunWorld();
        if (!StartCase(name, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        const double warmStarted = CpuSeconds();
        for (size_t k = 0; g_World.GetStep() < kWarmSteps && CpuSeconds() - warmStarted < 30.0; ++k) {
            const double stepStarted = CpuSeconds();
            FlyStep(TheCatalogue());
            const double took = CpuSeconds() - stepStarted;
            if (k < least.size())
                least[k] = std::min(least[k], took);
            else if (flight == 0)
                least.push_back(took);
        }
        const int64_t warmed = g_World.GetStep();
        least.resize(std::min(least.size(), size_t(warmed)));
        warmMs = warmed > 0 ? (CpuSeconds() - warmStarted) * 1000.0 / double(warmed) : 0.0;
    }
    Catalogue& catalogue = TheCatalogue();
    const int32_t warmed = static_cast<int32_t>(g_World.GetStep());
    int64_t steps = 0;
    const double started = CpuSeconds();
    for (auto _ : state) {
        FlyStep(catalogue);
        ++steps;
    }
    const double ms = steps > 0 ? (CpuSeconds() - started) * 1000.0 / double(steps) : 0.0;
    const auto dearest = std::max_element(least.begin(), least.end());
    MsAStep()[name] = ms;
    state.counters["cpu_ms_per_step"] = ms;
    state.counters["share_of_8ms"] = ms / kStepMs;
    state.counters["warm_steps"] = warmed;
    state.counters["warm_cpu_ms_per_step"] = warmMs;
    state.counters["warm_cpu_ms_slowest"] = dearest != least.end() ? *dearest * 1000.0 : 0.0;
    state.counters["warm_slowest_step"] = dearest != least.end() ? double(dearest - least.begin() + 1) : 0.0;
    state.counters["bodies"] = static_cast<double>(g_World.MainList().GetCount());
    state.counters["particles"] = g_World.CountBurstParticles();
    state.counters["exhaust"] = static_cast<double>(g_World.lists[kListSmall].GetCount());
    state.counters["vents"] = static_cast<double>(g_World.vents.size());
    state.counters["currents"] = static_cast<double>(g_World.currents.size());
    ReleaseRunWorld();
}

void Verify(benchmark::State& state, const std::string& name) {
    const auto known = MsAStep().find(name);
    if (known != MsAStep().end() && known->second > kVerifyAtMostMsAStep) {
        state.counters["verify_s_estimated"] = known->second * kVerifySteps / 1000.0;
        state.SkipWithError("too slow to verify: the estimate from its ms a step is given");
        return;
    }
    std::string why;
    if (!StartCase(name, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    Catalogue& catalogue = TheCatalogue();
    const double flightStarted = CpuSeconds();
    for (int32_t i = 0; i < kVerifySteps; ++i) FlyStep(catalogue);
    const double flown = CpuSeconds() - flightStarted;
    Ghost ghost = g_GhostRecorder.ghost;
    ghost.finish = g_RunRoster.FinishStep();
    ReleaseRunWorld();
    const fs::path ghostPath = Scratch() / (name + ".fyqghost");
    CTString message;
    if (!ghost.SaveFile(CTString(plat::Utf8ToUtf16(ghostPath.string()).c_str()), message)) {
        state.SkipWithError("the run could not be saved");
        return;
    }
    const CTString ghostFile(plat::Utf8ToUtf16(ghostPath.string()).c_str());
    const CTString out(plat::Utf8ToUtf16((Scratch() / "verdict.json").string()).c_str());
    int code = -1;
    double cpu = 0.0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double started = CpuSeconds();
        code = RunVerifyMode(ghostFile, out, 0);
        cpu += CpuSeconds() - started;
        ++runs;
    }
    state.counters["exit_code"] = code;
    if (code != 0) state.SkipWithError("the verify did not match the run (see verdict.json in the scratch folder)");
    state.counters["verify_cpu_s"] = runs > 0 ? cpu / double(runs) : 0.0;
    state.counters["flight_cpu_s"] = flown;
    state.SetLabel("RunVerifyMode of a 3-minute run in this process; flight_cpu_s: the run flown to record it");
}

const bool kRegistered = [] {
    for (const LevelCase& c : Cases()) {
        benchmark::RegisterBenchmark(("LevelCost/Step/" + c.name).c_str(),
                                     [name = c.name](benchmark::State& state) { Step(state, name); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    for (const LevelCase& c : Cases()) {
        benchmark::RegisterBenchmark(("LevelCost/Verify/" + c.name).c_str(),
                                     [name = c.name](benchmark::State& state) { Verify(state, name); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    return true;
}();

}  // namespace
