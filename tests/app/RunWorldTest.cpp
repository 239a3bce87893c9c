// A small level built the way a run builds its world (catalogue, field, roster, movers), flown
// for 2,000 steps by a fixed input script: the ship hooks and tows its drum across a current,
// a vent blasts a rock, a gear spins and the ship rams a fragile crate to pieces. The hash after
// the flight is a constant every build must compute. The same level shows where extra seats start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "content/LevelDocument.h"
#include "content/TilesetDocument.h"
#include "platform/Text.h"
#include "support/ScratchRoot.h"
#include "support/StepChain.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/KinematicSprite.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/Vent.h"
#include "world/World.h"
#include "world/WorldSound.h"

#include "support/TestText.h"
namespace {

constexpr uint32_t kLevelWorldHashAfter2000Steps = 0x382148EEu;
// Every step's hash chained: a drift that heals before the last step still shows.
constexpr uint32_t kLevelWorldStepChain = 0x687E1D29u;
constexpr uint32_t kLevelWorldSeed = 0x6D2B79F5u;
constexpr int32_t kLevelWorldSteps = 2000;

// The ship starts at (192, 384) facing right with its drum just ahead; a current runs down across
// the middle of the room; a vent by the floor blows up at a rock; a gear turns in the top corner;
// a fragile crate waits at the far end of the tow.
constexpr int32_t kColumns = 20;
constexpr int32_t kRows = 12;

uint8_t ScriptInput(int32_t n) {
    if (n < 120) return kInputGrapple;                    // hook the drum
    if (n < 700) return n % 40 < 30 ? kInputThrust : 0;  // push it across the current
    if (n < 760) return kInputGrapple;                    // let it go
    if (n < 820) return kInputLeft;                       // turn away from the drum
    if (n < 1300) return n % 30 < 22 ? kInputThrust : 0; // past the vent's rock to the crate
    if (n < 1340) return kInputRight;
    return n % 50 < 35 ? kInputThrust : 0;
}

class ScriptedInput : public IInputSource {
public:
    uint8_t NextInput() override { return ScriptInput(n_++); }

private:
    int32_t n_ = 0;
};

void BuildFixtureTileset(Tileset& tileset) {
    BuildClassicTileset(tileset);

    TileObject vent;
    vent.name = u"test-vent";
    vent.tile = 53;
    vent.layer = kLayerUnder;
    vent.vent.present = true;
    vent.vent.every = 4000.0;
    vent.vent.rest = 1250.0;
    vent.vent.warn = 600.0;
    vent.vent.blow = 900.0;
    vent.vent.reach = 192.0;
    vent.vent.spread = 128.0;
    vent.vent.push = 0.0015;
    tileset.AddObject(vent);

    TileObject river;
    river.name = u"test-river";
    river.tile = -1;
    river.w = 1;
    river.h = 1;
    river.layer = kLayerUnder;
    river.current.present = true;
    river.current.speed = 0.12;
    river.current.length = 320.0;
    river.current.width = 160.0;
    tileset.AddObject(river);

    TileObject gear;
    gear.name = u"test-gear";
    gear.tile = 46;
    gear.mass = 8.0;
    gear.motion = kMotionSpin;
    gear.period = 3000.0;
    tileset.AddObject(gear);

    TileObject crate;
    crate.name = u"test-crate";
    crate.tile = 40;
    crate.mass = 1.2;
    crate.pairs = true;
    crate.fragile = true;
    crate.breakSpeed = 0.06;
    crate.shatters = true;
    crate.toughness = 0.12;
    crate.minFragment = 12;
    crate.burst.smoke.on = true;
    crate.burst.sparks.on = true;
    tileset.AddObject(crate);
}

void Place(Level& level, const WCHAR* type, int32_t kind, int32_t x, int32_t y, int32_t dir) {
    LevelEntity entity;
    entity.kind = kind;
    entity.type = type;
    entity.x = x;
    entity.y = y;
    entity.dir = dir;
    level.AppendEntity(entity);
}

void BuildFixtureLevel(Level& level, const Tileset& tileset) {
    level.MakeBlank(kColumns, kRows, tileset);
    level.SetName(u"Level World Hash");
    level.header.created = u"2026-12-12";
    level.header.modified = u"2026-12-12";
    level.PlaceEntity(kEntityShip, 192, 384, 64);
    level.PlaceEntity(kEntityDrum, 262, 384, 0);
    Place(level, u"test-river", kEntityUnknown, 576, 384, 128);
    Place(level, u"test-vent", kEntityUnknown, 800, 700, 0);
    Place(level, u"rock", kEntityRock, 800, 600, 0);
    Place(level, u"test-gear", kEntityUnknown, 1120, 160, 0);
    Place(level, u"test-crate", kEntityUnknown, 1100, 420, 0);
}

const CLevelObject* FindListedLevel(Catalogue& catalogue, const WCHAR* id) {
    for (CLinkedListObject* e = catalogue.levels.GetHead(); e; e = e->next) {
        auto* record = static_cast<const CLevelObject*>(e);
        if (record->id == CTString(id)) return record;
    }
    return nullptr;
}


// What the flight did, as seen step by step.
struct FlightLog {
    int32_t stepsTowing = 0;
    double drumTravel = 0.0;  // how far the drum went while on the rod
    int32_t ventPushes = 0;
    int32_t stepsCarried = 0;
    double gearTurn = 0.0;
    int32_t bodiesAtStart = 0;
    int32_t bodiesAfter = 0;
    bool crateGone = false;
    uint32_t hash = 0;
    test_support::StepChain steps;
};

class LevelWorld {
public:
    std::filesystem::path root;
    std::unique_ptr<Catalogue> catalogue;
    bool ready = false;

    LevelWorld() {
        root = test_support::MakeScratchRoot("fyq-levelworld");
        const std::filesystem::path folder = root / "pack";
        std::filesystem::create_directories(folder);
        Tileset tileset;
        BuildFixtureTileset(tileset);
        Level level;
        BuildFixtureLevel(level, tileset);
        CTString message;
        if (!SaveTileset(tileset, Wide(folder / "classic.tiles.json").c_str(), message)) return;
        if (!SaveLevel(level, Wide(folder / "level-world-hash.fyq.json").c_str(), message)) return;

        const std::u16string picture = plat::Utf8ToUtf16(std::string(FYQ_SOURCE_DIR) + "/assets/art/braxo.png");
        g_AtlasPlane().Release();
        if (!g_AtlasPlane().LoadBuiltInPng(picture.c_str()) || !g_AtlasPlane().BuildEdgeAngles()) return;
        ClearShapeCache();
        BuildTrigTables();

        catalogue = std::make_unique<Catalogue>(std::vector<CTString>{Wide(folder)});
        const CLevelObject* record = FindListedLevel(*catalogue, u"level-world-hash");
        if (!record || !catalogue->LoadLevel(record)) return;
        ready = BuildLevelCollisionField(catalogue.get(), g_AtlasPlane().edges.data());
    }

    ~LevelWorld() {
        g_LevelField().Release();
        ClearShapeCache();
        g_AtlasPlane().Release();
        catalogue.reset();
        test_support::RemoveScratchRoot(root);
    }

    FlightLog Fly() {
        FlightLog log;
        const uint32_t savedSeed = RunSeed();
        const double savedBlend = g_FrameBlend();
        IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
        RunSeed() = kLevelWorldSeed;
        {
            World world;
            world.ResetClock();
            RunRoster roster;
            ScriptedInput script;
            EXPECT_EQ(BuildRunWorld(&world, catalogue.get(), 1, roster), 1);
            EXPECT_EQ(SpawnLevelMovers(&world, catalogue.get()), 5);
            CShipSprite* ship = roster.Seat(0).ship;
            CTowObject* drum = roster.Seat(0).towed;
            ship->SetInputSource(&script);
            CKinematicSprite* gear = nullptr;
            CObjectSprite* crate = nullptr;
            for (CLinkedListObject* e = world.MainList().GetHead(); e; e = e->next) {
                auto* sprite = static_cast<CGraphicObject*>(e);
                if (auto* k = dynamic_cast<CKinematicSprite*>(sprite)) gear = k;
                if (auto* o = dynamic_cast<CObjectSprite*>(sprite); o && o->fragile) crate = o;
            }
            EXPECT_NE(gear, nullptr);
            EXPECT_NE(crate, nullptr);
            const double crateX = crate ? crate->x : 0.0;
            double gearAngle = gear ? gear->angle : 0.0;
            log.bodiesAtStart = static_cast<int32_t>(world.MainList().GetCount());

            const uint8_t* mask = g_AtlasPlane().edges.data();
            for (int32_t i = 0; i < kLevelWorldSteps; ++i) {
                const double drumX = drum->x;
                const double drumY = drum->y;
                world.Advance(kStepMs, catalogue.get(), mask);
                log.steps.Add(world.Hash(RunSeed()));
                if (ship->hasRod && drum->IsOnRod()) {
                    ++log.stepsTowing;
                    log.drumTravel += std::hypot(drum->x - drumX, drum->y - drumY);
                }
                for (const Vent* vent : world.vents) log.ventPushes += vent->pushed;
                if (world.currentsActedOn > 0) ++log.stepsCarried;
                if (gear) {
                    // Its angle wraps at a whole turn; each step's change is small.
                    double turned = gear->angle - gearAngle;
                    while (turned >= 128.0) turned -= 256.0;
                    while (turned < -128.0) turned += 256.0;
                    log.gearTurn += std::fabs(turned);
                    gearAngle = gear->angle;
                }
            }
            // The crate is gone when no fragile whole object is left where it stood.
            log.crateGone = true;
            for (CLinkedListObject* e = world.MainList().GetHead(); e; e = e->next) {
                auto* o = dynamic_cast<CObjectSprite*>(static_cast<CGraphicObject*>(e));
                if (o && o->fragile && o->fragmentRect.IsEmpty() && std::fabs(o->x - crateX) < 400.0) log.crateGone = false;
            }
            log.bodiesAfter = static_cast<int32_t>(world.MainList().GetCount());
            log.hash = world.Hash(RunSeed());
            ship->SetInputSource(nullptr);
        }
        SetWorldSoundOutput(savedOutput);
        g_FrameBlend() = savedBlend;
        RunSeed() = savedSeed;
        return log;
    }
};

TEST(Determinism, LevelWorldHashAfterTwoThousandSteps) {
    LevelWorld fixture;
    ASSERT_TRUE(fixture.ready);
    const FlightLog log = fixture.Fly();
    // What the hash stands for: every one of these happened during the flight.
    EXPECT_GT(log.stepsTowing, 300);
    EXPECT_GT(log.drumTravel, 200.0);
    EXPECT_GT(log.ventPushes, 0);
    EXPECT_GT(log.stepsCarried, 0);
    EXPECT_GT(log.gearTurn, 4.0 * 256.0);
    EXPECT_TRUE(log.crateGone);
    EXPECT_GT(log.bodiesAfter, log.bodiesAtStart);
    EXPECT_EQ(log.hash, kLevelWorldHashAfter2000Steps) << std::hex << "0x" << log.hash;
    EXPECT_EQ(log.steps.chain, kLevelWorldStepChain) << std::hex << "0x" << log.steps.chain;
    log.steps.Write("level-world");
    // The same flight again gives the same world, step by step.
    EXPECT_EQ(fixture.Fly().steps.hashes, log.steps.hashes);
}

// Without seat-numbered ships and drums, extra seats take the formation's spots in its own order:
// one spacing across the start heading to the right, then to the left. The ship start faces
// right (heading 64), so "across" runs down the screen; the drum marker faces up.
TEST(RunRoster, ExtraSeatsStandEitherSideOfTheStartsInTurn) {
    LevelWorld fixture;
    ASSERT_TRUE(fixture.ready);
    IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
    {
        World world;
        world.ResetClock();
        RunRoster roster;
        ASSERT_EQ(BuildRunWorld(&world, fixture.catalogue.get(), 3, roster), 3);
        const struct {
            double shipX, shipY, markerX, markerY;
        } want[] = {{192, 384, 262, 384}, {192, 432, 326, 384}, {192, 336, 198, 384}};
        for (int32_t d = 0; d < 3; ++d) {
            SCOPED_TRACE(d);
            const RunSeat& seat = roster.Seat(d);
            EXPECT_EQ(seat.ship->x, want[d].shipX);
            EXPECT_EQ(seat.ship->y, want[d].shipY);
            EXPECT_EQ(seat.towed->MarkerX(), want[d].markerX);
            EXPECT_EQ(seat.towed->MarkerY(), want[d].markerY);
            EXPECT_EQ(seat.ship->TowedObject(), seat.towed);
        }
    }
    SetWorldSoundOutput(savedOutput);
}

}  // namespace
