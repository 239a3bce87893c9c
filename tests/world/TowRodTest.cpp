// The tow rod on its own (its length limits and the cases it leaves alone) and the drum's
// timetable: how long it stays written off, gone and growing, and how long delivery takes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "content/Tileset.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// Runs the rod and the drum with the world's sound output taken away, and puts the earlier output
// back after each test. The first tests solve the rod between two bare bodies. The next ones push
// a drum through its states with Update in steps of 8 ms: written off, gone, growing and free
// again, or delivering and then home. The last ones put a ship and a drum in a World, where the
// link between them is held in fields on both sprites and has to be undone on both.
class Silence : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        saved_ = SetWorldSoundOutput(nullptr);
    }
    void TearDown() override { SetWorldSoundOutput(saved_); }

private:
    IWorldSoundOutput* saved_ = nullptr;
};

// An inverse mass of 0 makes a body that cannot be moved. The default inverse inertia of 0 makes
// one that cannot be turned, so an off-centre anchor pulls without spinning it.
Body Point(double x, double y, double inverseMass, double inverseInertia = 0.0) {
    Body body;
    body.x = x;
    body.y = y;
    body.inverseMass = inverseMass;
    body.inverseInertia = inverseInertia;
    return body;
}

// One start position for the rod. Body A sits at the origin with its anchor at its centre, and B
// stands at (bx, by).
struct RodCase {
    const char* name;
    double bx;
    double by;
    double inverseMassA;
    double inverseMassB;
    double offsetB;  // the anchor's distance off B's centre, along x
};

// Whatever the bodies and however far off length, one solve leaves the anchors exactly a rod
// apart: the position fix takes the whole error, shared by inverse mass.
TEST_F(Silence, OneSolveRemovesTheWholeLengthErrorWhicheverWayItIsOff) {
    const RodCase cases[] = {
        {"stretched", 65.0, 0.0, 1.0, 2.0 / 3.0, 0.0},     {"compressed", 20.0, 0.0, 1.0, 2.0 / 3.0, 0.0},
        {"diagonal", 40.0, 45.0, 1.0, 1.0, 0.0},           {"one end fixed", 80.0, 0.0, 0.0, 1.0, 0.0},
        {"far stretched", 500.0, -300.0, 1.0, 0.5, 0.0},   {"off-centre anchor", 70.0, 0.0, 1.0, 2.0 / 3.0, 8.0},
        {"nearly touching", 0.5, 0.0, 1.0, 2.0 / 3.0, 0.0},
    };
    for (const RodCase& c : cases) {
        SCOPED_TRACE(c.name);
        Body a = Point(0.0, 0.0, c.inverseMassA);
        Body b = Point(c.bx, c.by, c.inverseMassB);
        // In the stretched case the anchors are 65 apart on a rod of 50. The error of 15 is shared
        // as 1 to 2/3, so A moves 9 and B moves 6. With one end fixed, B takes the whole 30.
        SolveRodConstraint(&a, 0.0, 0.0, &b, c.offsetB, 0.0, 50.0, 8.0);
        EXPECT_NEAR(RodStretch(&a, 0.0, 0.0, &b, c.offsetB, 0.0, 50.0), 0.0, 1e-9);
    }
}

TEST_F(Silence, TheRodLeavesAloneWhatItCannotMove) {
    struct Case {
        const char* name;
        double dt;
        double inverseMass;
    } cases[] = {{"no time", 0.0, 1.0}, {"negative time", -8.0, 1.0}, {"both immovable", 8.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body a = Point(0.0, 0.0, c.inverseMass);
        Body b = Point(65.0, 0.0, c.inverseMass);
        // A speed along the rod gives the velocity passes something to change, so an unchanged vx
        // shows that the solver returned early. With two immovable bodies there is no inverse mass
        // to share the error by.
        b.vx = 0.3;
        SolveRodConstraint(&a, 0.0, 0.0, &b, 0.0, 0.0, 50.0, c.dt);
        EXPECT_EQ(b.x, 65.0);
        EXPECT_EQ(b.vx, 0.3);
        EXPECT_EQ(a.x, 0.0);
    }
}

// Ends on each other: the velocity passes take the normal (1, 0) and a length of 1, and the
// position fix does nothing.
TEST_F(Silence, EndsOnEachOtherPushAlongXAndAreNotMoved) {
    Body a = Point(10.0, 10.0, 1.0);
    Body b = Point(10.0, 10.0, 1.0);
    SolveRodConstraint(&a, 0.0, 0.0, &b, 0.0, 0.0, 50.0, 8.0);
    EXPECT_EQ(a.x, 10.0);
    EXPECT_EQ(b.x, 10.0);
    // A length of 1 is far short of 50, so the ends are pushed apart, A towards -x and B towards
    // +x. Equal masses make the two speeds equal and opposite.
    EXPECT_LT(a.vx, 0.0);
    EXPECT_GT(b.vx, 0.0);
    EXPECT_DOUBLE_EQ(a.vx, -b.vx);
    EXPECT_EQ(a.vy, 0.0);
}

// Steps of 8 ms until the state changes; the time spent in the state.
double TimeInState(CTowObject& drum, int32_t state) {
    double t = 0.0;
    // The time limit ends the loop if the state never changes. The step that changes the state is
    // counted in full.
    while (drum.state == state && t < 100000.0) {
        drum.Update(8.0, nullptr, nullptr, nullptr);
        t += 8.0;
    }
    return t;
}

TEST_F(Silence, AWrittenOffDrumKeepsItsTimetableAndComesBackToItsStart) {
    CTowObject drum(44);
    drum.SetStartPose(300.0, 200.0, 32.0, 0.0f);
    drum.x = 500.0;
    drum.y = 400.0;
    drum.vx = 0.1;
    drum.vy = 0.0;
    // Just over the break speed is enough. The position passed in is where the drum already is,
    // away from its start pose, so the return below can be seen.
    drum.OnImpact(drum.breakSpeed + 0.01, 500.0, 400.0);
    ASSERT_EQ(drum.state, kTowWrittenOff);
    EXPECT_NEAR(drum.vx, 0.1 * drum.breakBounce, 1e-12);
    const struct {
        int32_t state;
        double ms;
    } timetable[] = {{kTowWrittenOff, kWriteOffMs}, {kTowGone, kGoneMs}, {kTowGrowing, kGrowMs}};
    // The stages must be in this order, because each is timed from the moment the one before it
    // ends. A stage the drum is not in would measure 0.
    for (const auto& stage : timetable) {
        SCOPED_TRACE(stage.state);
        // Whole steps: a stage ends on the first step that runs its timer out.
        EXPECT_EQ(TimeInState(drum, stage.state), std::ceil(stage.ms / 8.0) * 8.0);
        if (stage.state == kTowWrittenOff) {
            EXPECT_EQ(drum.x, 300.0);
            EXPECT_EQ(drum.y, 200.0);
            EXPECT_EQ(drum.angle, 32.0);
            EXPECT_EQ(drum.vx, 0.0);
        }
    }
    EXPECT_EQ(drum.state, kTowFree);
    EXPECT_EQ(drum.GetDrawScale(), 1.0);
}

TEST_F(Silence, OnlyAKnockAboveTheBreakSpeedWritesTheDrumOff) {
    // The limit is strict: exactly the break speed leaves the drum free, and a billionth more
    // writes it off. The sum is passed through OnImpact2, so body hits are held to the same limit
    // as the level hits above.
    const struct {
        double overBreakSpeed;
        int32_t state;
    } cases[] = {{-0.1, kTowFree}, {0.0, kTowFree}, {1e-9, kTowWrittenOff}, {0.5, kTowWrittenOff}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overBreakSpeed);
        CTowObject drum(44);
        drum.OnImpact2(drum.breakSpeed + c.overBreakSpeed, 0.0, 0.0);
        EXPECT_EQ(drum.state, c.state);
    }
}

struct Knock {
    int32_t id;
    int32_t volume;
    int32_t rate;
};
// KeepKnock is a plain function with no object of its own, so what it hears has to be kept here.
// The list is emptied before each case.
std::vector<Knock> g_knocks;

void KeepKnock(int32_t id, const CGraphicObject*, double, double, int32_t volume, int32_t rate) {
    g_knocks.push_back({id, volume, rate});
}

// A drum knocked against the level sounds at 13,000 samples a second, against another body at
// 17,000; the knock is quieter the softer it is; one hard enough to write it off smashes instead.
TEST_F(Silence, TheDrumsKnocksPlayAtTheirOwnRates) {
    // The earlier router is kept and put back at the end, so later tests do not send their sounds
    // to KeepKnock.
    const WorldSoundRouter previous = SetWorldSoundRouter(KeepKnock);
    const struct {
        const char* name;
        bool againstBody;
        double energy;
        int32_t id;  // -1: no sound
        int32_t volume;
        int32_t rate;
    } cases[] = {
        {"level, soft", false, 0.06, KnockSoundOf(kImpactMetal), -1200, 13000},
        {"level, at full", false, 0.3, KnockSoundOf(kImpactMetal), 0, 13000},
        {"body, soft", true, 0.06, KnockSoundOf(kImpactMetal), -1200, 17000},
        {"body, at full", true, 0.3, KnockSoundOf(kImpactMetal), 0, 17000},
        {"too soft to hear", true, 0.04, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTowObject drum(44);
        drum.soundKind = kImpactMetal;
        // The break speed is raised well above the energies in the table, so that 0.3 knocks at
        // full volume instead of writing the drum off. At 0.06 the volume is two fifths of the way
        // from -2000 to 0, which is -1200.
        drum.breakSpeed = 1.0;
        g_knocks.clear();
        if (c.againstBody) drum.OnImpact2(c.energy, 0.0, 0.0);
        else drum.OnImpact(c.energy, 0.0, 0.0);
        if (c.id < 0) {
            EXPECT_TRUE(g_knocks.empty());
            continue;
        }
        ASSERT_EQ(g_knocks.size(), 1u);
        EXPECT_EQ(g_knocks[0].id, c.id);
        EXPECT_EQ(g_knocks[0].volume, c.volume);
        EXPECT_EQ(g_knocks[0].rate, c.rate);
    }
    SetWorldSoundRouter(previous);
}

TEST_F(Silence, DeliveryGlidesIntoTheCellMiddleAndSetsTheHomeFlagOnlyAtTheEnd) {
    CTowObject drum(44);
    drum.x = 100.0;
    drum.y = 150.0;
    // The flag is global, so it is cleared before the delivery and again at the end of the test.
    DrumHomeFlag = 0;
    drum.StartDelivery(7);
    EXPECT_EQ(drum.deliveredAtStep, 7);
    double t = 0.0;
    while (drum.state == kTowDelivering && t < 10000.0) {
        // Checked before every step, so a flag set early, while the drum is still gliding, would
        // be caught.
        EXPECT_EQ(DrumHomeFlag, 0);
        drum.Update(8.0, nullptr, nullptr, nullptr);
        t += 8.0;
    }
    EXPECT_NEAR(t, kDeliverMs, 8.0);
    EXPECT_EQ(drum.state, kTowHome);
    // The target is the middle of a 64-pixel cell: 64 + 32 = 96 across and 128 + 32 = 160 down.
    EXPECT_EQ(drum.x, 96.0);
    EXPECT_EQ(drum.y, 160.0);
    EXPECT_EQ(DrumHomeFlag, 1);
    DrumHomeFlag = 0;
}

TEST_F(Silence, ARodGrappledOnHoldsUntilAFreshPress) {
    World world;
    auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, 44));
    auto* ship = static_cast<CShipSprite*>(world.CreateSprite(4, 48));
    drum->x = 200.0;
    drum->y = 200.0;
    drum->vx = drum->vy = 0.0;
    double ax = 0.0;
    double ay = 0.0;
    drum->AnchorPointAt(0, ax, ay);
    ship->x = ax;
    // The ship is placed exactly one rod length below the drum's anchor, so coupling starts with
    // no length error to pull either of them away.
    ship->y = ay + drum->rod;
    ship->vx = ship->vy = 0.0;
    ship->angle = 0.0;
    ship->SetTowedObject(drum);
    // Holding the key counts as one press. The first step couples, the second changes nothing, the
    // release keeps the rod on, and the next press lets go. Holding that press does not couple
    // again.
    const struct {
        int32_t input;
        int32_t coupled;
    } presses[] = {{kInputGrapple, 1}, {kInputGrapple, 1}, {0, 1}, {kInputGrapple, 0}, {kInputGrapple, 0}};
    int32_t n = 0;
    for (const auto& press : presses) {
        SCOPED_TRACE(n++);
        ship->SetInput(press.input);
        world.Step(8.0, nullptr, nullptr);
        EXPECT_EQ(ship->HookState(), press.coupled);
        EXPECT_EQ(drum->IsOnRod(), press.coupled != 0);
    }
    world.Clear();
}

TEST_F(Silence, DeletingTheDrumFirstLetsTheShipGo) {
    World world;
    auto* drum = static_cast<CTowObject*>(world.CreateSprite(6, 44));
    auto* ship = static_cast<CShipSprite*>(world.CreateSprite(4, 48));
    ship->SetTowedObject(drum);
    // The link is made by hand, with the rod, hasRod and onRod set to agree, as if the ship had
    // grappled the drum.
    ship->rod = new CLinkedSprite(ship, drum, 50.0);
    ship->hasRod = 1;
    drum->onRod = 1;
    // The ship still points at the drum and at the rod here. Deleting the drum has to clear those
    // fields, or the ship would be left with pointers to a sprite that is gone when the world is
    // cleared.
    world.MainList().Delete(drum);
    EXPECT_EQ(ship->hasRod, 0);
    EXPECT_EQ(ship->rod, nullptr);
    EXPECT_EQ(ship->TowedObject(), nullptr);
    world.Clear();
}

}  // namespace
