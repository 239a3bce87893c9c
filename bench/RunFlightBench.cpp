// Steps per second of a whole run's world, the normal way (particles and all), over a whole
// 3-minute run (22,500 steps of 8 ms), the crowded late part included. The first built-in level
// ("rock-garden", from the staged levels folder beside the build, or $FYQ_BENCH_LEVELS) is built
// as a run builds it and flown by a fixed pilot: to the drum, hook it, tow it round the central
// rocks, let it go and ram it until it breaks, wait for it to grow back, and again. The levels the
// verify figures find slowest (containment, core-breach) are flown by the long-run test's
// route-finding pilot. The pilots read only the world, so every flight is the same flight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/PilotSteering.h"
#include "support/RoutePilot.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/LevelArt.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

constexpr int32_t kFlightSteps = 22500;  // 3 minutes of 8 ms steps
constexpr uint32_t kFlightSeed = 0x1F123BB5u;

struct Point {
    double x;
    double y;
};

// Round the central rocks of rock-garden, clockwise, through open floor.
constexpr Point kTowLoop[] = {{1300.0, 420.0}, {1380.0, 900.0}, {480.0, 900.0}, {420.0, 420.0}};
constexpr Point kRamFrom = {1450.0, 420.0};
constexpr double kEastWallX = 1792.0;
constexpr double kTowMs = 12000.0;
constexpr double kRunUp = 260.0;  // the first tow lasts this long before the ram

class Pilot : public IInputSource, public fyqtest::PilotSteering {
public:
    enum Mode { kSeek, kHook, kTow, kRamLineUp, kRelease, kBackOff, kCharge, kWait };

    Mode mode = kSeek;
    int32_t loopIndex = 0;
    double towedMs = 0.0;
    int32_t hooks = 0;
    int32_t breaks = 0;
    int32_t stepsTowing = 0;
    int32_t released = 0;
    double chargeMs = 0.0;

    uint8_t NextInput() override {
        const bool towing = ship->hasRod && drum->IsOnRod();
        if (towing) ++stepsTowing;
        if (drum->IsWrecked() && mode != kWait) {
            ++breaks;
            mode = kWait;
        }
        switch (mode) {
            case kSeek: return Seek();
            case kHook: return Hook(towing);
            case kTow: return Tow(towing);
            case kRamLineUp: return LineUp(towing);
            case kRelease: return Release(towing);
            case kBackOff: return BackOff();
            case kCharge: return Charge();
            case kWait:
                if (drum->IsWhole()) mode = kSeek;
                return Stop();
        }
        return 0;
    }

private:
    uint8_t Seek() {
        bool arrived = false;
        const uint8_t bits = SeekLug(arrived);
        if (arrived) mode = kHook;
        return bits;
    }

    uint8_t Hook(bool towing) {
        if (!towing && TooCloseToHook()) {
            mode = kSeek;
            return 0;
        }
        if (towing) {
            ++hooks;
            mode = towedMs < kTowMs ? kTow : kRamLineUp;
            return 0;
        }
        return kInputGrapple;
    }

    uint8_t Tow(bool towing) {
        if (!towing) {
            mode = kSeek;
            return 0;
        }
        towedMs += kStepMs;
        if (towedMs >= kTowMs && loopIndex == 0) {
            mode = kRamLineUp;
            return 0;
        }
        const Point& at = kTowLoop[loopIndex];
        if (Length(at.x - ship->x, at.y - ship->y) < 90.0) loopIndex = (loopIndex + 1) % 4;
        return FlyTo(at.x, at.y, 0.3, 0.02);
    }

    uint8_t LineUp(bool towing) {
        if (!towing) {
            mode = kSeek;
            return 0;
        }
        if (Length(kRamFrom.x - ship->x, kRamFrom.y - ship->y) < 40.0 && Length(ship->vx, ship->vy) < 0.08) {
            mode = kRelease;
            released = 0;
        }
        return FlyTo(kRamFrom.x, kRamFrom.y, 0.25, 0.02);
    }

    // One fresh press of the grapple lets the drum go.
    uint8_t Release(bool towing) {
        if (!towing) {
            mode = kBackOff;
            return 0;
        }
        return released++ == 0 ? 0 : kInputGrapple;
    }

    // Out to a run-up east of the loose drum.
    uint8_t BackOff() {
        const double px = std::fmin(drum->x + kRunUp, kEastWallX - 90.0);
        const double py = drum->y;
        if (Length(px - ship->x, py - ship->y) < 24.0 && Length(ship->vx, ship->vy) < 0.05) {
            mode = kCharge;
            chargeMs = 0.0;
        }
        return FlyTo(px, py, 0.25);
    }

    // Flat out at the drum; a miss runs up again.
    uint8_t Charge() {
        chargeMs += kStepMs;
        if (chargeMs > 3000.0) {
            mode = kBackOff;
            return 0;
        }
        const double dx = drum->x - ship->x;
        const double dy = drum->y - ship->y;
        const double d = Length(dx, dy);
        return Steer(0.45 * dx / d - ship->vx, 0.45 * dy / d - ship->vy, 0.0);
    }
};

std::filesystem::path LevelsFolder() {
    if (const char* given = std::getenv("FYQ_BENCH_LEVELS"); given && *given) return given;
    return std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path() / "levels";
}

const CLevelObject* FindListedLevel(Catalogue& catalogue, const WCHAR* id) {
    for (CLinkedListObject* e = catalogue.levels.GetHead(); e; e = e->next) {
        auto* record = static_cast<const CLevelObject*>(e);
        if (record->id == CTString(id)) return record;
    }
    return nullptr;
}

// A level, its art and its field, loaded for one flight.
struct LoadedLevel {
    std::unique_ptr<Catalogue> catalogue;
    bool ready = false;

    explicit LoadedLevel(const WCHAR* id) {
        const CTString folder(std::u16string_view(plat::Utf8ToUtf16(LevelsFolder().string())));
        catalogue = std::make_unique<Catalogue>(std::vector<CTString>{folder});
        const CLevelObject* record = FindListedLevel(*catalogue, id);
        if (!record || !catalogue->LoadLevel(record)) return;
        BuildTrigTables();
        ClearShapeCache();
        CTString artName;
        if (!LoadLevelArt(&catalogue->CurrentTileset(), &catalogue->PackAt(catalogue->current).context, artName))
            return;
        ready = BuildLevelCollisionField(catalogue.get(), g_AtlasPlane().edges.data());
    }
};

template <typename PilotType>
void RunFlight(benchmark::State& state, const WCHAR* id) {
    LoadedLevel level(id);
    if (!level.ready) {
        state.SkipWithError("the level could not be loaded (set FYQ_BENCH_LEVELS to the staged levels folder)");
        return;
    }
    SetWorldSoundOutput(nullptr);
    Catalogue* catalogue = level.catalogue.get();
    const uint8_t* mask = g_AtlasPlane().edges.data();
    int64_t steps = 0;
    PilotType last;
    int32_t bodiesAfter = 0;
    int32_t mostBodies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RunSeed() = kFlightSeed;
        auto world = std::make_unique<World>();
        world->ResetClock();
        RunRoster roster;
        BuildRunWorld(world.get(), catalogue, 1, roster);
        SpawnLevelMovers(world.get(), catalogue);
        PilotType pilot;
        pilot.ship = roster.Seat(0).ship;
        pilot.drum = roster.Seat(0).towed;
        if (!pilot.drum && roster.ItemCount() > 0) pilot.drum = roster.Item(0);  // a co-operative run's first drum
        pilot.ship->SetInputSource(&pilot);
        state.ResumeTiming();

        for (int32_t i = 0; i < kFlightSteps; ++i) {
            world->Advance(kStepMs, catalogue, mask);
            // Reading a count of the list costs next to nothing beside a step.
            mostBodies = std::max(mostBodies, static_cast<int32_t>(world->MainList().GetCount()));
        }
        steps += kFlightSteps;

        state.PauseTiming();
        benchmark::DoNotOptimize(world->Hash(RunSeed()));
        bodiesAfter = static_cast<int32_t>(world->MainList().GetCount());
        pilot.ship->SetInputSource(nullptr);
        last = pilot;
        roster.Clear();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["steps_per_second"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    state.counters["hooks"] = last.hooks;
    state.counters["drum_breaks"] = last.breaks;
    state.counters["seconds_towing"] = last.stepsTowing * kStepMs / 1000.0;
    state.counters["bodies_after"] = bodiesAfter;
    state.counters["most_bodies"] = mostBodies;
}

}  // namespace

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("RunFlight/RockGarden3min",
                                 [](benchmark::State& state) { RunFlight<Pilot>(state, u"rock-garden"); })
        ->Unit(benchmark::kMillisecond);
    for (const WCHAR* id : {u"containment", u"core-breach"}) {
        const std::string name = "RunFlight/" + plat::Utf16ToUtf8(id) + "3min";
        benchmark::RegisterBenchmark(name.c_str(),
                                     [id](benchmark::State& state) { RunFlight<fyqtest::RoutePilot>(state, id); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();
