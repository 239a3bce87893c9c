// The sprite classes: constructor defaults, art and radius, the impact rules (pending breaks and
// knock volumes), spin damping, the blended draw angle, anchors, and the heading of a vector.
#include "world/Sprite.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/RockWorldFixture.h"
#include "world/Shape.h"
#include "world/TrigTables.h"
#include "world/WorldSound.h"

#include "support/SoundCapture.h"

namespace {

using fyqtest::SoundCapture;

// Sets a sprite's fields, makes a call and reads the fields back, or listens through a
// SoundCapture for the knock it made. SetUp builds the trig tables before each test body, so
// sprites are made and turned with the tables in place. Angles run 256 to the turn, and the knock
// volumes expected here run from -2000 up to 0 at full strength. Impacts either leave a pending
// break on the sprite or sound a knock, and the tests tell the two apart by reading
// pendingBreakEnergy and the captured sounds together.
class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override { BuildTrigTables(); }
};

TEST_F(SpriteTest, ConstructorDefaults) {
    CSprite plain(23);
    EXPECT_EQ(plain.x, 100.0);
    EXPECT_EQ(plain.previousY, 100.0);
    EXPECT_EQ(plain.vx, 0.5);
    // Cell 23 is column 3, row 2 of a sheet with ten 64-pixel cells to a row: 3 * 64 = 192 and 2 *
    // 64 = 128.
    EXPECT_EQ(plain.artRect, (Rect{192, 128, 256, 192}));
    EXPECT_EQ(plain.pivotX, 31);
    EXPECT_EQ(plain.extentRight, 33);
    EXPECT_EQ(plain.tint, 0xFFFFFFFFu);
    EXPECT_EQ(plain.damped, 1);
    EXPECT_EQ(plain.mass, 1.0f);

    CRotatableSprite body(0);
    EXPECT_EQ(body.rotFriction, 0.0005);
    EXPECT_EQ(body.surface, (ContactMaterial{0.55, 0.35, 0.4}));
    EXPECT_EQ(body.against, (ContactMaterial{0.55, 0.35, 0.4}));
    EXPECT_EQ(body.minFragment, 14);
    EXPECT_EQ(body.period, 4000.0);
    EXPECT_TRUE(body.burst.Equals(ParticleSet()));

    CObjectSprite object(0);
    EXPECT_EQ(object.vx, 0.0);
    EXPECT_EQ(object.birthStep, -1);
    EXPECT_TRUE(object.fragmentRect.IsEmpty());
}

TEST_F(SpriteTest, SetArtTakesTheMiddleForANegativePivotAndSetsTheRadius) {
    CSprite sprite(0);
    sprite.SetArt(Rect{0, 0, 192, 128}, -1, -1);
    EXPECT_EQ(sprite.pivotX, 95);
    EXPECT_EQ(sprite.pivotY, 63);
    // The extents on the two sides of the pivot add up to the art's size, here 95 + 97 = 192 and
    // 63 + 65 = 128.
    EXPECT_EQ(sprite.extentLeft, 95);
    EXPECT_EQ(sprite.extentRight, 97);
    EXPECT_EQ(sprite.extentUp, 63);
    EXPECT_EQ(sprite.extentDown, 65);
    // The farthest corner is 97 across and 65 down, which is 116.7647 away; the radius is one more
    // than that.
    EXPECT_NEAR(sprite.GetRadius(), 117.7647, 1e-4);
    EXPECT_EQ(DefaultPivot(64), 31);
    EXPECT_EQ(DefaultPivot(1), 0);
}

TEST_F(SpriteTest, ApplyObjectDefCopiesTheDefinition) {
    TileObject def;
    def.x = 64;
    def.y = 0;
    def.w = 32;
    def.h = 16;
    def.mass = 2.5;
    def.rotFriction = 0.01;
    def.pairs = true;
    def.shatters = true;
    def.toughness = 0.2;
    def.sound = kImpactMetal;
    def.motion = kMotionSwing;
    def.inWall = true;
    CRotatableSprite sprite(0);
    // A value other than 1.0 is put in first, so the check below shows that applying a definition
    // resets it.
    sprite.burstAmount = 0.25;
    sprite.ApplyObjectDef(def);
    EXPECT_EQ(sprite.mass, 2.5f);
    // The definition holds a size while the rectangle holds edges: 64 + 32 = 96 and 0 + 16 = 16.
    EXPECT_EQ(sprite.artRect, (Rect{64, 0, 96, 16}));
    EXPECT_EQ(sprite.pivotX, 15);
    EXPECT_EQ(sprite.pairs, 1);
    EXPECT_EQ(sprite.shatters, 1);
    EXPECT_EQ(sprite.soundKind, kImpactMetal);
    EXPECT_EQ(sprite.motionKind, kMotionSwing);
    EXPECT_TRUE(sprite.IsInWall());
    EXPECT_EQ(sprite.burstAmount, 1.0);

    // No art size: the art stays as it was.
    def.w = 0;
    CRotatableSprite other(3);
    other.ApplyObjectDef(def);
    EXPECT_EQ(other.artRect, (Rect{192, 0, 256, 64}));

    CRotatableSprite piece(0);
    // The share of 0.5 scales mass, 2.5 to 1.25, and burstAmount, 1.0 to 0.5. Toughness passes on
    // unscaled.
    piece.InheritFrom(sprite, 0.5);
    EXPECT_EQ(piece.mass, 1.25f);
    EXPECT_EQ(piece.pairs, 1);
    EXPECT_EQ(piece.fragile, 0);
    EXPECT_EQ(piece.rod, 50.0);
    EXPECT_EQ(piece.burstAmount, 0.5);
    EXPECT_EQ(piece.toughness, 0.2);
}

// One impact and its expected outcome. Volumes do not rise above 0, which leaves 1 free to mean
// silence.
struct ImpactCase {
    const char* what;
    int32_t shatters;
    int32_t shortSide;
    double cooldown;
    double energy;
    bool breaks;
    int32_t knockVolume;  // 1 for no knock
};

TEST_F(SpriteTest, OnImpactRecordsABreakOrKnocks) {
    // The knock volume climbs in a straight line from -2000 to 0 at an energy of 0.35, cut towards
    // zero: 0.3 / 0.35 * 2000 - 2000 is -285.7, giving -285. Both limits are strict, so 0.3 still
    // knocks and 0.04 is still silent. A short side of 13 is one below the default minFragment.
    const ImpactCase cases[] = {
        {"at the toughness: a knock", 1, 64, 0.0, 0.3, false, -285},
        {"above it: a break, silently", 1, 64, 0.0, 0.31, true, 1},
        {"too small to break", 1, 13, 0.0, 0.5, false, 0},
        {"cooling down", 1, 64, 10.0, 0.5, false, 0},
        {"not breakable", 0, 64, 0.0, 0.5, false, 0},
        {"a graze is silent", 0, 64, 0.0, 0.04, false, 1},
        {"just above the graze", 0, 64, 0.0, 0.0401, false, -1770},
    };
    for (const ImpactCase& c : cases) {
        // A fresh capture for each case keeps one case's knock from being counted in the next.
        SoundCapture capture;
        CRotatableSprite sprite(0);
        sprite.SetArt(Rect{0, 0, 64, c.shortSide}, -1, -1);
        sprite.shatters = c.shatters;
        sprite.breakCooldown = c.cooldown;
        sprite.OnImpact(c.energy, 5.0, 6.0);
        EXPECT_EQ(sprite.pendingBreakEnergy > 0.0, c.breaks) << c.what;
        if (c.knockVolume == 1) {
            EXPECT_TRUE(capture.Heard().empty()) << c.what;
        } else {
            ASSERT_EQ(capture.Heard().size(), 1u) << c.what;
            EXPECT_EQ(capture.Heard()[0].id, 4) << c.what;
            EXPECT_EQ(capture.Heard()[0].volume, c.knockVolume) << c.what;
            EXPECT_EQ(capture.Heard()[0].object, &sprite) << c.what;
        }
    }
}

TEST_F(SpriteTest, OnlyAStrongerImpactReplacesThePendingBreak) {
    SoundCapture capture;
    CRotatableSprite sprite(0);
    sprite.shatters = 1;
    sprite.OnImpact2(0.5, 1.0, 2.0);
    sprite.OnImpact2(0.4, 3.0, 4.0);
    // Both kinds of impact share one pending record, and an equal energy does not replace it, so
    // the place of the first hit stays.
    sprite.OnImpact(0.5, 5.0, 6.0);
    EXPECT_EQ(sprite.pendingBreakEnergy, 0.5);
    EXPECT_EQ(sprite.pendingBreakX, 1.0);
    sprite.OnImpact2(0.6, 7.0, 8.0);
    EXPECT_EQ(sprite.pendingBreakY, 8.0);
    // Below the toughness, a body hit never knocks.
    sprite.OnImpact2(0.2, 0.0, 0.0);
    EXPECT_TRUE(capture.Heard().empty());
}

TEST_F(SpriteTest, KnockSoundFollowsTheSoundKind) {
    // Each pair is a sound kind and the sound it plays. Kinds 16 and 23 play twice their own
    // number, while 24 falls back to the sound of kImpactHard.
    const int32_t kinds[][2] = {{kImpactHard, 4}, {kImpactSnow, 11}, {kImpactMetal, 12}, {kImpactStone, 14},
                                {16, 32},         {23, 46},          {24, 4}};
    for (const auto& k : kinds) {
        SoundCapture capture;
        CRotatableSprite sprite(0);
        sprite.soundKind = k[0];
        // The sprite was not set to shatter, so this energy knocks instead of breaking, and 0.35
        // is just enough for full volume.
        sprite.OnImpact(0.35, 0, 0);
        ASSERT_EQ(capture.Heard().size(), 1u);
        EXPECT_EQ(capture.Heard()[0].id, k[1]) << k[0];
        EXPECT_EQ(capture.Heard()[0].volume, 0);
    }
}

TEST_F(SpriteTest, ImpactGainClampsAndTreatsNoReferenceAsFull) {
    EXPECT_EQ(ImpactGain(0.0, 0.35), -2000);
    EXPECT_EQ(ImpactGain(0.35, 0.35), 0);
    EXPECT_EQ(ImpactGain(7.0, 0.35), 0);
    EXPECT_EQ(ImpactGain(-1.0, 0.35), -2000);
    // A reference of zero or less cannot be divided by in any useful way, so the gain is full
    // whatever the energy.
    EXPECT_EQ(ImpactGain(0.1, 0.0), 0);
    EXPECT_EQ(ImpactGain(0.1, -1.0), 0);
}

TEST_F(SpriteTest, SpinBelowTheDeadZoneStops) {
    CRotatableSprite sprite(0);
    sprite.artRect = Rect{};  // no shape
    sprite.vx = sprite.vy = 0.0;
    sprite.angularVelocity = 0.0041f;
    sprite.rotFriction = 0.01;
    sprite.Update(8.0, nullptr, nullptr, nullptr);
    EXPECT_EQ(sprite.angularVelocity, 0.0f);

    sprite.angularVelocity = -0.5f;
    sprite.angle = 1.0;
    sprite.Update(8.0, nullptr, nullptr, nullptr);
    EXPECT_EQ(sprite.previousAngle, 1.0);
    // The turn uses the speed from before damping: 1.0 - 0.5 * 8 = -3, and adding 256 gives 253.
    // Damping then slows the spin without reversing it.
    EXPECT_DOUBLE_EQ(sprite.angle, 253.0);  // wrapped into 0..256
    EXPECT_LT(sprite.angularVelocity, 0.0f);
}

TEST_F(SpriteTest, DrawAngleTakesTheShortWayRound) {
    // The blend is shared by all sprites, so it is put back at the end for the tests that follow.
    const double saved = g_FrameBlend();
    struct Case {
        double previous, current, blend, want;
    };
    // From 250 to 6 the short way is 12 forward, and half of it reaches 256, which is drawn as 0.
    // From 255 to 1 it is 2, and a quarter of it gives 255.5.
    const Case cases[] = {{250, 6, 0.5, 0.0}, {6, 250, 0.5, 0.0}, {10, 20, 0.25, 12.5}, {0, 128, 1.0, 128.0},
                          {255, 1, 0.25, 255.5}};
    for (const Case& c : cases) {
        CRotatableSprite sprite(0);
        sprite.previousAngle = c.previous;
        sprite.angle = c.current;
        g_FrameBlend() = c.blend;
        EXPECT_DOUBLE_EQ(sprite.GetDrawAngle(), c.want) << c.previous << " " << c.current;
    }
    g_FrameBlend() = saved;
}

TEST_F(SpriteTest, PlaceByAnchorIsTheInverseOfTheAnchorPoint) {
    // An off-centre block, so the centroid is not at the pivot.
    std::vector<uint32_t> pixels(64 * 64, 0);
    for (int32_t y = 10; y < 30; ++y)
        for (int32_t x = 30; x < 60; ++x) pixels[static_cast<size_t>(y) * 64 + x] = 0xFF000000;
    auto* shape = new Shape();
    ASSERT_TRUE(shape->BuildFromArt(Rect{0, 0, 64, 64}, 31, 31, pixels.data(), 64, 0));
    CRotatableSprite sprite(0);
    // The shape is handed over to the sprite here, which is why the test does not delete it.
    sprite.SetOwnedShape(shape);
    sprite.anchorX = 12;
    sprite.anchorY = -7;
    // Steps of 17 give sixteen angles from 0 to 255, spread over all four quarters of the turn.
    for (int32_t angle = 0; angle < 256; angle += 17) {
        sprite.PlaceByAnchor(400.0, 300.0, angle);
        double ax = 0.0;
        double ay = 0.0;
        sprite.AnchorPointAt(angle, ax, ay);
        EXPECT_NEAR(ax, 400.0, 1e-9) << angle;
        EXPECT_NEAR(ay, 300.0, 1e-9) << angle;
    }
    double ox = 0.0;
    double oy = 0.0;
    // At angle 0 nothing is rotated, so the offset is the shape's rounding values with their signs
    // turned.
    sprite.GetCentroidOffset(0, ox, oy);
    EXPECT_EQ(ox, -shape->roundX);
    EXPECT_EQ(oy, -shape->roundY);
}

TEST_F(SpriteTest, HeadingOfVector) {
    struct Case {
        double dx, dy;
        int32_t angle;
        double length;
    };
    // Angles are cut down to whole units: (3, 4) points 53.13 degrees round, 37.78 units, giving
    // 37. Straight along y gives 63 and 193, not 64 and 192. A tiny negative dy must give 0 and
    // not 256, and a zero vector gives 0 for both results.
    const Case cases[] = {{1, 0, 0, 1},      {0, 1, 63, 1},        {-1, 0, 128, 1}, {0, -1, 193, 1},
                          {0, 0, 0, 0},      {0, 3, 63, 3},        {1, -1e-12, 0, 1}, {-1, -1e-12, 128, 1},
                          {3, 4, 37, 5}};
    for (const Case& c : cases) {
        int32_t angle = -1;
        double length = -1.0;
        HeadingOfVector(c.dx, c.dy, angle, length);
        EXPECT_EQ(angle, c.angle) << c.dx << "," << c.dy;
        EXPECT_DOUBLE_EQ(length, c.length) << c.dx << "," << c.dy;
    }
}

TEST_F(SpriteTest, ARockThatHitsTheFloorKnocks) {
    SoundCapture capture;
    rock_world::RockWorld fixture;
    ASSERT_TRUE(fixture.Build(false));
    rock_world::CScriptedRock* rock = fixture.rocks[0];
    // Both the present and the previous height are set, so the move to the start place does not
    // count as motion.
    rock->y = rock->previousY = 380.0;
    rock->vy = 0.3;
    // At a steady 0.3 a step covers 2.4 pixels, so 60 steps are ample for the fall. The loop ends
    // at the first sound, while the rock is still close to its bounce.
    for (int32_t i = 0; i < 60 && capture.Heard().empty(); ++i) fixture.world.Advance(8.0, nullptr, nullptr);
    ASSERT_FALSE(capture.Heard().empty());
    EXPECT_EQ(capture.Heard()[0].id, 4);
    EXPECT_EQ(capture.Heard()[0].object, rock);
    EXPECT_GT(capture.Heard()[0].volume, -2000);
    EXPECT_LE(capture.Heard()[0].volume, 0);
    EXPECT_LT(rock->vy, 0.0);  // bounced
    EXPECT_LT(rock->y, 448.0);
}

}  // namespace
