// The first built-in level can be flown to its finish: the pilot the end-to-end test uses brings
// the drum home within a minute of game time on the real level, art and field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "app/ScriptedRun.h"
#include "content/Catalogue.h"
#include "platform/Text.h"
#include "support/DeliveringPilot.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/LevelArt.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// Loads the first level from the built levels folder and runs it in a world and roster local to
// each test. One test steers through an input source that hands each request to the delivering
// pilot, and steps the world until the roster reports a finish. The other stages the run at the
// finish and needs a single step. The atlas plane, collision field and run seed are shared by the
// whole program, so each test sets them up before building its world.
class PilotInput : public IInputSource {
public:
    fyqtest::DeliveringPilot pilot;
    uint8_t NextInput() override { return pilot.Next(); }
};

// The first level loaded with its art and field, as a run loads it; null when it cannot be.
std::unique_ptr<Catalogue> LoadFirstLevel() {
    const CTString folder(plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/levels").c_str());
    auto catalogue = std::make_unique<Catalogue>(std::vector<CTString>{folder});
    const CLevelObject* record = catalogue->FindLevel(u"rock-garden");
    if (!record || !catalogue->LoadLevel(record)) return nullptr;
    BuildTrigTables();
    ClearShapeCache();
    CTString artName;
    // The art goes first: the collision field is built from the edges of the atlas plane. If the
    // art fails, the || skips the field and the caller gets null.
    if (!LoadLevelArt(&catalogue->CurrentTileset(), &catalogue->PackAt(catalogue->current).context, artName) ||
        !BuildLevelCollisionField(catalogue.get(), g_AtlasPlane().edges.data())) {
        return nullptr;
    }
    SetWorldSoundOutput(nullptr);
    return catalogue;
}

TEST(FirstLevelFlight, ThePilotBringsTheDrumHome) {
    std::unique_ptr<Catalogue> catalogue = LoadFirstLevel();
    ASSERT_NE(catalogue, nullptr) << "rock-garden could not be loaded from the built levels";

    // A fixed seed, set before the world is built, keeps the flight repeatable.
    RunSeed() = 0x1F123BB5u;
    auto world = std::make_unique<World>();
    world->ResetClock();
    RunRoster roster;
    ASSERT_EQ(BuildRunWorld(world.get(), catalogue.get(), 1, roster), 1);
    SpawnLevelMovers(world.get(), catalogue.get());
    PilotInput input;
    input.pilot.ship = roster.Seat(0).ship;
    input.pilot.drum = roster.Seat(0).towed;
    ASSERT_NE(input.pilot.drum, nullptr);
    input.pilot.ship->SetInputSource(&input);

    int32_t steps = 0;
    // FinishStep is negative until the run finishes; the 7500 steps bound a pilot that gets stuck.
    while (steps < 7500 && roster.FinishStep() < 0) {
        world->Advance(kStepMs, catalogue.get(), g_AtlasPlane().edges.data());
        ++steps;
    }
    EXPECT_GE(roster.FinishStep(), 0) << "the pilot stopped in mode " << input.pilot.mode << " with the ship at "
                                      << input.pilot.ship->x << "," << input.pilot.ship->y << " drum " << input.pilot.drum->x << "," << input.pilot.drum->y << " state " << input.pilot.drum->state << " done " << roster.DoneCount();
    // The input lives on this test's stack, so the ship lets go of it first. The roster is then
    // cleared while the ships and drums it refers to still exist.
    input.pilot.ship->SetInputSource(nullptr);
    roster.Clear();
    world.reset();
    BuildLevelCollisionField(nullptr, nullptr);
}

TEST(FirstLevelFlight, StagedAtTheFinishTheDrumIsHomeOnTheFirstStep) {
    std::unique_ptr<Catalogue> catalogue = LoadFirstLevel();
    ASSERT_NE(catalogue, nullptr) << "rock-garden could not be loaded from the built levels";
    RunSeed() = 1;
    auto world = std::make_unique<World>();
    world->ResetClock();
    RunRoster roster;
    BuildRunWorld(world.get(), catalogue.get(), 1, roster);
    ASSERT_TRUE(StageAtFinish(roster, *catalogue));
    CShipSprite* ship = roster.LocalShip();
    // Exact comparison of doubles works here because the pose is staged and no step has moved it
    // yet.
    EXPECT_EQ(ship->angle, 64.0);
    EXPECT_EQ(ship->vx, 0.0);
    // 24 * 64 + 32 is 1568, and 18 more puts the drum at x = 1586.
    EXPECT_EQ(roster.LocalTowedObject()->x, 24 * 64 + 32 + 18);
    world->Advance(kStepMs, catalogue.get(), g_AtlasPlane().edges.data());
    EXPECT_EQ(roster.DoneCount(), 1);
    roster.Clear();
    world.reset();
    BuildLevelCollisionField(nullptr, nullptr);
}

}  // namespace
