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
//
// The same kinds with each number of the tileset at the most its reader takes ("AtMost"): every
// number that sizes work (a river's bank and its emitters' count, size, endSize, life and speed; a
// vent's reach, spread and idle rate, always blowing; a jet's puffs; a decoration's and a body's
// art, a body's inset; a co-operative level's drums; the room's size), turned by the knobs of
// LevelAtMost.h to the bound the reader itself gives, the counts at theirs. A bound added to a
// reader later moves these with it; a case its tileset or level reader refuses is reported as
// refused, in the game's words. Two cases fly 256 crates of art in a picture of no size:
// BodiesLargeArt the largest the tileset reader takes (all the built pack's pictures in one
// outline of 6,535 points, refused by the level's loading as longer than a body's outline may
// be), BodiesLongestOutline as many rows of those pictures as give an outline a body may have.
//   LevelCost/AtMost/<kind>/Step: processor ms a step (a warm-up of up to 400 steps or 15 s
//     first), the dearest warm-up step.
//   LevelCost/AtMost/<kind>/Software and /Gl: a frame of the flight as the view host draws it
//     (camera on the ship, tiles, things, puffs) at 1280 x 720, on the software surface and on the
//     GL quad renderer in a shown window (a display is needed: xvfb-run); processor ms a frame
//     (every thread, the GL's rasteriser included) and wall ms to glFinish. At most 20 frames or
//     20 s of them, two steps flown (not timed) between frames.
//   LevelCost/AtMost/<kind>/Verify: a run recorded and verified by RunVerifyMode as the server
//     does; a run of fewer steps than 22,500 when the level is slow (as many as fit in about 20 s
//     of flight), its verify time scaled to 3 minutes by 22,500 / steps.
//   LevelCost/AtMost/LargestRoom/Memory: the largest room the game flies (the reader's 512 x 512
//     cells, else the largest square below it that loads and has a field) loaded, flown 100 steps
//     and drawn once in software: the peak resident memory (VmHWM, its peak reset first) less the
//     resident memory before, and the same for the built 30 x 20 room.
// After the benchmarks the figures are printed again as one table.
// Run it on two cores no build uses (the GL rows need a display):
//   taskset -c 6,7 xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/LevelCostBench
//   ... --benchmark_filter=AtMost     the readers' most only
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GlFlight.h"
#include "LevelAtMost.h"
#include "app/VerifyMode.h"
#include "platform/Image.h"
#include "platform/Pages.h"
#include "render/QuadRenderer.h"
#include "render/ViewHost.h"
#include "support/RecordingQuadRenderer.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/Shape.h"

namespace {

using namespace levelcost;

constexpr int32_t kColumns = 30;
constexpr int32_t kRows = 20;
constexpr int32_t kWarmSteps = 400;
constexpr int32_t kWarmFlights = 3;
constexpr int32_t kVerifySteps = 22500;  // 3 minutes of 8 ms steps
constexpr double kVerifyAtMostMsAStep = 5.0;
constexpr int32_t kFrameWidth = 1280;
constexpr int32_t kFrameHeight = 720;
constexpr int32_t kMostFrames = 20;
constexpr double kFramesCpuSeconds = 20.0;
constexpr double kAtMostWarmSeconds = 15.0;
constexpr double kAtMostVerifyFlightSeconds = 20.0;

const fs::path& ScratchFolder() {
    static const fs::path folder = Scratch("level-cost-bench");
    return folder;
}

// Every emitter of the tileset (bursts, vents, currents) at the dearest the reader takes: as many
// particles as there is room for, far faster than a particle flies, living for ever, never slowed.
std::string DearestEmitters(JsonDocument& tileset) {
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
    return "every emitter: count 2147483647, size 64, speed 64, life 1e300";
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

// ---- The readers' most ----

// Turns every knob to the reader's most, in order; what each was set to.
std::string TurnAll(JsonDocument& tileset, const std::vector<Knob>& knobs) {
    std::string set;
    for (const Knob& knob : knobs) {
        const double value = TurnKnob(tileset, knob, 1.0);
        char shown[64];
        std::snprintf(shown, sizeof shown, "%.6g", value);
        set += (set.empty() ? "" : ", ") + knob.name + " " + shown;
    }
    return set;
}

std::string CurrentsAtMost(JsonDocument& tileset) {
    RowsOn(tileset, "river", {"flow", "emit"});
    return TurnAll(tileset, CurrentKnobs());
}
std::string VentsAtMost(JsonDocument& tileset) {
    RowsOn(tileset, "vent-grate", {"vent", "emit"});
    AlwaysBlowing(tileset, "vent-grate");
    return "vent-grate warn 0, blow the cycle, " + TurnAll(tileset, VentKnobs());
}
std::string PuffsAtMost(JsonDocument& tileset) {
    RowsOn(tileset, "steam-jet", {"vent", "emit"});
    AlwaysBlowing(tileset, "steam-jet");
    return "steam-jet warn 0, blow the cycle, " + TurnAll(tileset, PuffKnobs());
}
// The puffs at the most, but as slow as the built jet throws them: they stay in view.
std::string PuffsInView(JsonDocument& tileset) {
    std::vector<Knob> knobs;
    for (const Knob& knob : PuffKnobs())
        if (knob.name.find(".speed") == std::string::npos) knobs.push_back(knob);
    RowsOn(tileset, "steam-jet", {"vent", "emit"});
    AlwaysBlowing(tileset, "steam-jet");
    return "steam-jet warn 0, blow the cycle, speeds its own, " + TurnAll(tileset, knobs);
}
std::string ArtText(const std::string& object, std::pair<int64_t, int64_t> art) {
    return object + " art " + std::to_string(art.first) + " x " + std::to_string(art.second);
}
std::string DecorationsAtMost(JsonDocument& tileset) {
    return ArtText("lamp", LargestArt(tileset, "lamp", 1.0, true));
}
// The largest art of a picture the tileset has: the largest a built pack's pictures give.
std::string DecorationsLargestPicture(JsonDocument& tileset) {
    return ArtText("lamp", LargestArt(tileset, "lamp", 1.0, false));
}
std::string BodiesAtMost(JsonDocument& tileset) {
    const std::string art = ArtText("crate", LargestArt(tileset, "crate", 1.0, false));
    return art + ", " + TurnAll(tileset, BodyKnobs());
}
// The art at its largest but the inset the crate's own: an inset at its most wears the silhouette
// away, and a body with no shape costs less.
std::string BodiesLargestArt(JsonDocument& tileset) {
    return ArtText("crate", LargestArt(tileset, "crate", 1.0, false));
}
// The art as large as the reader takes in a picture of no size: the built pack's pictures all in
// one body, whose outline is thousands of points (the level's loading refuses it).
std::string BodiesLargeArt(JsonDocument& tileset) {
    const int64_t w = kPlaneMaxWidth;
    const int64_t h = kPlaneMaxPixels / kPlaneMaxWidth;
    return SizelessArt(tileset, "crate", w, h) ? ArtText("crate", {w, h}) : "crate: the reader refuses sizeless art";
}
// The built pack's pictures, one above the other: the tiles' 640 x 256, the objects' 640 x 160.
constexpr int32_t kPicturesWide = 640;
constexpr int32_t kPicturesHigh = 416;

// The most rows of the built pack's pictures whose outline, traced as a body's is, is no longer
// than a body's may be: halving between the tiles' picture alone and both pictures.
int32_t LongestOutlineRows() {
    static const int32_t rows = [] {
        std::vector<uint32_t> plane(size_t(kPicturesWide) * kPicturesHigh, 0u);
        for (const auto& [file, top] : {std::pair{"tiles.png", 0}, std::pair{"objects.png", 256}}) {
            const std::string bytes = fyqtest::ReadAll((BuildFolder() / "packs" / "deepfield" / file).string());
            plat::DecodedPixels picture;
            if (!plat::DecodePng({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, 0, 0, picture))
                continue;
            for (int32_t y = 0; y < picture.height && top + y < kPicturesHigh; ++y)
                for (int32_t x = 0; x < std::min(picture.width, kPicturesWide); ++x)
                    plane[size_t(top + y) * kPicturesWide + size_t(x)] =
                        picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
        }
        const auto fits = [&](int32_t h) {
            Shape shape;
            return shape.BuildFromArt(Rect{0, 0, kPicturesWide, h}, 0, 0, plane.data(), kPicturesWide, 0,
                                      kPicturesHigh) &&
                   shape.count <= kMostBodyOutlinePoints;
        };
        int32_t lo = 256;
        int32_t hi = kPicturesHigh + 1;
        while (hi - lo > 1) {
            const int32_t mid = (lo + hi) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        return lo;
    }();
    return rows;
}
// The crate's art those pictures from the top, as many rows of them as give an outline a body may
// have: the dearest bodies of large art that fly.
std::string BodiesLongestOutline(JsonDocument& tileset) {
    const int64_t h = LongestOutlineRows();
    return SizelessArt(tileset, "crate", kPicturesWide, h) ? ArtText("crate", {kPicturesWide, h})
                                                            : "crate: the reader refuses sizeless art";
}
std::string MixedAtMost(JsonDocument& tileset) {
    std::string set = CurrentsAtMost(tileset) + "; " + VentsAtMost(tileset) + "; " + PuffsAtMost(tileset) + "; ";
    set += ArtText("lamp", LargestArt(tileset, "lamp", 1.0, false)) + "; ";
    return set + BodiesAtMost(tileset);
}

// The level's counts at theirs: as many as the cost check lets stand.
std::vector<LevelCase> AtMostCases() {
    const auto spread = [](std::vector<std::string> types) {
        return [types](Placer& p) { p.Place(types, kTries); };
    };
    // Bodies that never break, and a drum of a barrel: a vent's pushes go on as long as the run
    // (at a break the world retires bodies until it holds 64, and an endless blast breaks a drum
    // or a crate in a few seconds).
    const auto bodies = [](Placer& p) { p.Place({"barrel", "pebble", "canister"}, kTries); };
    std::vector<LevelCase> cases = {
        // A room wide enough for the most currents a level may place, 16 at a spot.
        {"Currents", "deepfield", spread({"river"}), 0, 100, 60, CurrentsAtMost},
        {"Vents", "deepfield",
         [bodies](Placer& p) {
             p.Place({"vent-grate"}, kTries, 960, 640);
             bodies(p);
         },
         0, kColumns, kRows, VentsAtMost, false, "barrel"},
        {"VentsAmongBlocks", "deepfield",
         [bodies](Placer& p) {
             p.Place({"vent-grate"}, kTries, 960, 640);
             bodies(p);
         },
         1, kColumns, kRows, VentsAtMost, false, "barrel"},
        {"Bodies", "deepfield", spread({"crate"}), 0, kColumns, kRows, BodiesAtMost},
        {"BodiesLargestArt", "deepfield", spread({"crate"}), 0, kColumns, kRows, BodiesLargestArt},
        {"BodiesLargeArt", "deepfield", spread({"crate"}), 0, kColumns, kRows, BodiesLargeArt},
        {"BodiesLongestOutline", "deepfield", spread({"crate"}), 0, kColumns, kRows, BodiesLongestOutline},
        {"Puffs", "deepfield", [](Placer& p) { p.Place({"steam-jet"}, kTries, 260, 300); }, 0, kColumns, kRows,
         PuffsAtMost},
        {"PuffsInView", "deepfield", [](Placer& p) { p.Place({"steam-jet"}, kTries, 260, 300); }, 0, kColumns,
         kRows, PuffsInView},
        {"Decorations", "deepfield", [](Placer& p) { p.Place({"lamp"}, kTries, 200, 200); }, 0, kColumns, kRows,
         DecorationsAtMost},
        {"DecorationsLargestPicture", "deepfield", [](Placer& p) { p.Place({"lamp"}, kTries, 200, 200); }, 0,
         kColumns, kRows, DecorationsLargestPicture},
        // A co-operative level's drums count among its bodies: as many drums as it may place bodies.
        {"CoopDrums", "deepfield", [](Placer& p) { p.PlaceUncounted("drum", kLevelMostBodies - 1); }, 0, kColumns,
         kRows, nullptr, true},
        {"Mixed", "deepfield",
         [](Placer& p) {
             p.Place({"vent-grate"}, 16, 960, 640);
             p.Place({"steam-jet"}, 16, 260, 300);
             p.Place({"crate", "rock", "foam-heap"}, kLevelMostBodies - 64);
             p.Place({"river"}, kLevelMostCurrents);
             p.PlaceUncounted("drum", 63);
             p.Place({"lamp"}, kTries, 200, 200);
         },
         1, kColumns, kRows, MixedAtMost, true},
    };
    for (LevelCase& c : cases) c.name = "AtMost-" + c.name;
    return cases;
}

LevelCase RoomCase(int32_t side) {
    LevelCase c{"AtMost-Room" + std::to_string(side), "deepfield", nullptr, 0, side, side};
    return c;
}

std::vector<LevelCase> AllCases() {
    std::vector<LevelCase> all = Cases();
    for (LevelCase& c : AtMostCases()) all.push_back(std::move(c));
    for (int32_t side : {kLevelMaxCells, 30}) all.push_back(RoomCase(side));
    return all;
}

std::map<std::string, Written>& WrittenCases() {
    static std::map<std::string, Written> written = [] {
        BuildTrigTables();
        return WriteCases(AllCases(), ScratchFolder());
    }();
    return written;
}

// ---- The table printed at the end ----

struct Row {
    std::string kind;
    std::map<std::string, std::string> cells;
};
std::vector<Row>& Table() {
    static std::vector<Row> rows;
    return rows;
}
void Note(const std::string& kind, const std::string& column, const std::string& text) {
    for (Row& row : Table()) {
        if (row.kind == kind) {
            row.cells[column] = text;
            return;
        }
    }
    Table().push_back({kind, {{column, text}}});
}
std::string Figure(double v, const char* format = "%.2f") {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Skips with the case's refusal (the tileset reader's or the level loading's words); true when it
// may be flown.
bool Readable(benchmark::State& state, const std::string& name, const std::string& kind) {
    const Written& written = WrittenCases()[name];
    if (written.refused.empty()) return true;
    Note(kind, "refused", "tileset: " + written.refused);
    state.SkipWithError(("the tileset reader refuses it: " + written.refused).c_str());
    return false;
}
bool Started(benchmark::State& state, const std::string& name, const std::string& kind) {
    WrittenCases();
    std::string why;
    if (StartCase(name, why)) return true;
    Note(kind, "refused", why);
    state.SkipWithError(why.c_str());
    return false;
}

// ---- Steps ----

std::map<std::string, double>& MsAStep() {
    static std::map<std::string, double> measured;
    return measured;
}

void CountWorld(benchmark::State& state) {
    state.counters["bodies"] = static_cast<double>(g_World.MainList().GetCount());
    state.counters["particles"] = g_World.CountBurstParticles();
    state.counters["exhaust"] = static_cast<double>(g_World.lists[kListSmall].GetCount());
    state.counters["vents"] = static_cast<double>(g_World.vents.size());
    state.counters["currents"] = static_cast<double>(g_World.currents.size());
}

void Step(benchmark::State& state, const std::string& name, int32_t flights, double warmSeconds,
          const std::string& kind) {
    if (!Readable(state, name, kind)) return;
    // The first steps are flown `flights` times over, each step timed: a flight is the same work
    // every time, so a step's least time is its own cost, not the neighbours' or the machine's
    // hiccups. The warm-up stops early on a level too slow to wait for.
    std::vector<double> least;
    double warmMs = 0.0;
    for (int32_t flight = 0; flight < flights; ++flight) {
        if (flight > 0) ReleaseRunWorld();
        if (!Started(state, name, kind)) return;
        const double warmStarted = CpuSeconds();
        for (size_t k = 0; g_World.GetStep() < kWarmSteps && CpuSeconds() - warmStarted < warmSeconds; ++k) {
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
    CountWorld(state);
    if (!kind.empty()) {
        Note(kind, "step ms", Figure(ms));
        Note(kind, "slowest warm step ms", Figure(state.counters["warm_cpu_ms_slowest"]));
        Note(kind, "things", std::to_string(WrittenCases()[name].things));
    }
    ReleaseRunWorld();
}

// ---- Verify ----

// Records a run of `steps` and verifies it in this process; false (skipped) when it could not.
bool RecordAndVerify(benchmark::State& state, const std::string& name, int64_t steps, const std::string& kind,
                     double& verifyCpu, double& flown) {
    if (!Started(state, name, kind)) return false;
    Catalogue& catalogue = TheCatalogue();
    const double flightStarted = CpuSeconds();
    for (int64_t i = 0; i < steps; ++i) FlyStep(catalogue);
    flown = CpuSeconds() - flightStarted;
    Ghost ghost = g_GhostRecorder.ghost;
    ghost.finish = g_RunRoster.FinishStep();
    ReleaseRunWorld();
    const fs::path ghostPath = ScratchFolder() / (name + ".fyqghost");
    CTString message;
    if (!ghost.SaveFile(CTString(plat::Utf8ToUtf16(ghostPath.string()).c_str()), message)) {
        state.SkipWithError("the run could not be saved");
        return false;
    }
    const CTString ghostFile(plat::Utf8ToUtf16(ghostPath.string()).c_str());
    const CTString out(plat::Utf8ToUtf16((ScratchFolder() / "verdict.json").string()).c_str());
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
    verifyCpu = runs > 0 ? cpu / double(runs) : 0.0;
    if (code != 0) {
        state.SkipWithError("the verify did not match the run (see verdict.json in the scratch folder)");
        return false;
    }
    return true;
}

void Verify(benchmark::State& state, const std::string& name) {
    const auto known = MsAStep().find(name);
    if (known != MsAStep().end() && known->second > kVerifyAtMostMsAStep) {
        state.counters["verify_s_estimated"] = known->second * kVerifySteps / 1000.0;
        state.SkipWithError("too slow to verify: the estimate from its ms a step is given");
        return;
    }
    double cpu = 0.0;
    double flown = 0.0;
    if (!RecordAndVerify(state, name, kVerifySteps, "", cpu, flown)) return;
    state.counters["verify_cpu_s"] = cpu;
    state.counters["flight_cpu_s"] = flown;
    state.SetLabel("RunVerifyMode of a 3-minute run in this process; flight_cpu_s: the run flown to record it");
}

// A run as long as fits in about 20 s of flight (by the ms a step measured, else a first 50 steps),
// at most 3 minutes, verified; its time scaled to 3 minutes.
void VerifyScaled(benchmark::State& state, const std::string& name, const std::string& kind) {
    if (!Readable(state, name, kind)) return;
    double msAStep = 0.0;
    if (const auto known = MsAStep().find(name); known != MsAStep().end()) {
        msAStep = known->second;
    } else {
        if (!Started(state, name, kind)) return;
        const double started = CpuSeconds();
        const int64_t flown = FlyFor(50, 10.0);
        msAStep = flown > 0 ? (CpuSeconds() - started) * 1000.0 / double(flown) : 1e9;
        ReleaseRunWorld();
    }
    const int64_t steps =
        std::clamp<int64_t>(static_cast<int64_t>(kAtMostVerifyFlightSeconds * 1000.0 / std::max(msAStep, 1e-3)), 25,
                            kVerifySteps);
    double cpu = 0.0;
    double flown = 0.0;
    if (!RecordAndVerify(state, name, steps, kind, cpu, flown)) {
        Note(kind, "verify 3 min s", "failed");
        return;
    }
    const double scaled = cpu * double(kVerifySteps) / double(steps);
    state.counters["verified_steps"] = double(steps);
    state.counters["verify_cpu_s"] = cpu;
    state.counters["verify_cpu_s_3min"] = scaled;
    state.counters["flight_cpu_s"] = flown;
    state.SetLabel(steps < kVerifySteps ? "a run of verified_steps, its verify scaled by 22,500 / verified_steps"
                                        : "a 3-minute run");
    const std::string scaledFrom = steps < kVerifySteps ? " (" + std::to_string(steps) + " steps scaled)" : "";
    Note(kind, "verify 3 min s", Figure(scaled, "%.1f") + scaledFrom);
}

// ---- Frames ----

// Draws frames (two steps flown between, not timed) until kMostFrames or kFramesCpuSeconds: the
// processor ms and wall ms of each.
template <typename Draw>
void TimeFrames(benchmark::State& state, Draw draw, std::vector<double>& cpu, std::vector<double>& wall) {
    const double started = CpuSeconds();
    for (auto _ : state) {
        state.PauseTiming();
        if (cpu.size() >= size_t(kMostFrames) || CpuSeconds() - started > kFramesCpuSeconds) {
            state.ResumeTiming();
            continue;
        }
        FlyFor(2, 1e9);
        const double cpuStart = CpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        state.ResumeTiming();
        draw();
        state.PauseTiming();
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count());
        cpu.push_back((CpuSeconds() - cpuStart) * 1000.0);
        state.ResumeTiming();
    }
}

void ReportFrames(benchmark::State& state, const std::vector<double>& cpu, const std::vector<double>& wall,
                  const std::string& kind, const std::string& column) {
    if (cpu.empty()) return;
    double sum = 0.0;
    for (double v : cpu) sum += v;
    const double mean = sum / double(cpu.size());
    state.counters["frames"] = double(cpu.size());
    state.counters["cpu_ms_per_frame"] = mean;
    state.counters["cpu_ms_slowest_frame"] = *std::max_element(cpu.begin(), cpu.end());
    state.counters["wall_ms_p50"] = glflight::Percentile(wall, 0.5);
    state.counters["wall_ms_slowest"] = *std::max_element(wall.begin(), wall.end());
    state.counters["particles"] = g_World.CountBurstParticles();
    Note(kind, column, Figure(mean, "%.1f"));
}

// Warms the flight (its puffs thrown) for up to the AtMost warm-up.
void WarmForFrames() { FlyFor(kWarmSteps, kAtMostWarmSeconds); }

void SoftwareFrames(benchmark::State& state, const std::string& name, const std::string& kind) {
    if (!Readable(state, name, kind) || !Started(state, name, kind)) return;
    WarmForFrames();
    std::vector<double> cpu;
    std::vector<double> wall;
    {
        SoftwareView view(kFrameWidth, kFrameHeight);
        TimeFrames(state, [&] { view.Draw(); }, cpu, wall);
    }
    ReportFrames(state, cpu, wall, kind, "software frame ms");
    ReleaseRunWorld();
}

void GlFrames(benchmark::State& state, const std::string& name, const std::string& kind) {
    if (!Readable(state, name, kind)) return;
    glflight::GlWindow gl(kFrameWidth, kFrameHeight);
    if (!gl.Ready()) {
        Note(kind, "GL frame ms", "no display");
        state.SkipWithError(("no GL window (run under xvfb-run): " + gl.error).c_str());
        return;
    }
    if (!Started(state, name, kind)) return;
    WarmForFrames();
    const int32_t kindWas = RendererKind;
    RendererKind = 1;
    GlQuadRenderer& renderer = *gl.renderer;
    ViewHost host;
    host.window = gl.window.get();
    host.renderer = std::move(gl.renderer);
    AimHost(host);
    const Level* level = &TheCatalogue().level;
    std::vector<double> cpu;
    std::vector<double> wall;
    TimeFrames(
        state,
        [&] {
            renderer.RedrawNextFrame();
            host.PresentFrame(level);
            renderer.Finish();
        },
        cpu, wall);
    ReportFrames(state, cpu, wall, kind, "GL frame ms");
    state.counters["software_rasteriser"] = renderer.SoftwareRasteriser() ? 1.0 : 0.0;
    host.ReleaseRenderer();
    RendererKind = kindWas;
    ReleaseRunWorld();
}

// ---- Memory of the largest room ----

// The peak resident memory (MB over what was resident before) of loading the room, building its
// field, flying 100 steps and one software frame; false with the game's words when not flown.
bool RoomPeak(const std::string& name, double& addedMb, double& peakMb, std::string& why) {
    ReleaseRunWorld();
    plat::mem::GiveBackFreedMemory();
    const double before = ProcMb("VmRSS:");
    if (!ResetPeakRss()) {
        why = "the peak could not be reset (/proc/self/clear_refs)";
        return false;
    }
    if (!StartCase(name, why)) return false;
    FlyFor(100, 30.0);
    SoftwareView(kFrameWidth, kFrameHeight).Draw();
    peakMb = ProcMb("VmHWM:");
    addedMb = peakMb - before;
    ReleaseRunWorld();
    return true;
}

void LargestRoomMemory(benchmark::State& state) {
    const std::string kind = "LargestRoom";
    WrittenCases();
    // The reader's most first; when the game does not fly it, the largest square below that it
    // does, found by halving (each a room of its own, written and listed).
    int32_t side = kLevelMaxCells;
    std::string why;
    double added = 0.0;
    double peak = 0.0;
    std::string refusedAtMost;
    for (auto _ : state) {
        if (!RoomPeak("AtMost-Room" + std::to_string(side), added, peak, why)) {
            refusedAtMost = why;
            int32_t lo = 30;  // the built room size, which flies
            int32_t hi = kLevelMaxCells;
            while (hi - lo > 1) {
                const int32_t mid = (lo + hi) / 2;
                std::vector<LevelCase> one{RoomCase(mid)};
                WriteCasePack(one[0], ScratchFolder() / "data" / "FYQ" / "packs");
                ReloadCatalogue();
                std::string tried;
                Catalogue& catalogue = TheCatalogue();
                CLevelObject* level = catalogue.FindLevel(
                    CTString(plat::Utf8ToUtf16("cost-" + one[0].name).c_str()).c_str());
                const bool flies = level && LoadLevelForFlight(level, nullptr) &&
                                   BuildLevelCollisionField(&catalogue, LevelMask());
                ReleaseRunWorld();
                (flies ? lo : hi) = mid;
            }
            side = lo;
            if (!RoomPeak("AtMost-Room" + std::to_string(side), added, peak, why)) {
                state.SkipWithError(why.c_str());
                return;
            }
        }
    }
    double builtAdded = 0.0;
    double builtPeak = 0.0;
    std::string builtWhy;
    RoomPeak("AtMost-Room30", builtAdded, builtPeak, builtWhy);
    state.counters["side_cells"] = side;
    state.counters["peak_added_mb"] = added;
    state.counters["peak_mb"] = peak;
    state.counters["built_room_peak_added_mb"] = builtAdded;
    if (!refusedAtMost.empty()) state.SetLabel("512 x 512: " + refusedAtMost);
    Note(kind, "things", std::to_string(side) + " x " + std::to_string(side) + " cells");
    Note(kind, "peak MB", Figure(added, "%.0f") + " (30 x 30 room: " + Figure(builtAdded, "%.0f") + ")");
    if (!refusedAtMost.empty()) Note(kind, "refused", "512 x 512 " + refusedAtMost);
}

const bool kRegistered = [] {
    for (const LevelCase& c : Cases()) {
        benchmark::RegisterBenchmark(("LevelCost/Step/" + c.name).c_str(),
                                     [name = c.name](benchmark::State& state) {
                                         Step(state, name, kWarmFlights, 30.0, "");
                                     })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    }
    for (const LevelCase& c : Cases()) {
        benchmark::RegisterBenchmark(("LevelCost/Verify/" + c.name).c_str(),
                                     [name = c.name](benchmark::State& state) { Verify(state, name); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    for (const LevelCase& c : AtMostCases()) {
        const std::string kind = c.name.substr(std::string("AtMost-").size());
        const std::string prefix = "LevelCost/AtMost/" + kind + "/";
        benchmark::RegisterBenchmark((prefix + "Step").c_str(),
                                     [name = c.name, kind](benchmark::State& state) {
                                         Step(state, name, 1, kAtMostWarmSeconds, kind);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
        benchmark::RegisterBenchmark((prefix + "Software").c_str(),
                                     [name = c.name, kind](benchmark::State& state) {
                                         SoftwareFrames(state, name, kind);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kMostFrames);
        benchmark::RegisterBenchmark((prefix + "Gl").c_str(),
                                     [name = c.name, kind](benchmark::State& state) { GlFrames(state, name, kind); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(kMostFrames);
        benchmark::RegisterBenchmark((prefix + "Verify").c_str(),
                                     [name = c.name, kind](benchmark::State& state) {
                                         VerifyScaled(state, name, kind);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("LevelCost/AtMost/LargestRoom/Memory", LargestRoomMemory)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return true;
}();

void PrintTable() {
    if (Table().empty()) return;
    const std::vector<std::string> columns = {"things", "step ms", "slowest warm step ms", "software frame ms",
                                              "GL frame ms", "verify 3 min s", "peak MB", "refused"};
    std::printf("\nThe readers' most (processor time; a step is 8 ms, a frame 16.7 ms):\n\n| kind |");
    for (const std::string& column : columns) std::printf(" %s |", column.c_str());
    std::printf("\n| --- |");
    for (size_t i = 0; i < columns.size(); ++i) std::printf(" --- |");
    std::printf("\n");
    for (const Row& row : Table()) {
        std::printf("| %s |", row.kind.c_str());
        for (const std::string& column : columns) {
            const auto cell = row.cells.find(column);
            std::printf(" %s |", cell == row.cells.end() ? "" : cell->second.c_str());
        }
        std::printf("\n");
    }
    std::printf("\nWhat each kind's tileset was set to:\n");
    for (const LevelCase& c : AtMostCases()) {
        const auto written = WrittenCases().find(c.name);
        if (written != WrittenCases().end() && !written->second.numbers.empty())
            std::printf("- %s: %s\n", c.name.substr(7).c_str(), written->second.numbers.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
