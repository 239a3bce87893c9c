// A scripted flight of the first built-in level recorded into a ghost, written and read back,
// then replayed through the roster: the replay lands on the same poses and world hashes, and a
// ghost shown beside the run follows its poses without changing the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/GhostSprite.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Text.h"
#include "support/ScratchRoot.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

#include "support/TestText.h"
namespace {

// Flies one built-in level with scripted keys several times and compares what a recorder kept from
// each flight. The fixture loads the atlas, the catalogue and the collision field once for its
// tests; Fly then builds a fresh world per call. The first flight's recording goes through archive
// bytes into a second ghost, which later flights use as input or as a picture beside the run.
// Equal poses and hashes therefore rest on the simulation being deterministic.
constexpr uint32_t kRecordingSeed = 0x5EED1234u;
// 700 / 32 is 21 with 28 steps left over, so a recording has 21 world hashes, and the last of them
// is for 672 steps, not for the end.
constexpr int32_t kRecordedSteps = 700;

// Keys depend on the step number alone, so flights that ask in order get the same run: 100 steps
// of grapple, then cycles of 14 thrust and 6 left, then thrust with right, then thrust on one step
// in three.
uint8_t Script(int32_t i) {
    if (i < 100) return kInputGrapple;
    if (i < 400) return i % 20 < 14 ? kInputThrust : kInputLeft;
    if (i < 500) return kInputThrust | kInputRight;
    return i % 3 == 0 ? kInputThrust : 0;
}

class ScriptInput : public IInputSource {
public:
    // A call uses up one step of the script, so a new flight needs a new ScriptInput that starts
    // at 0.
    uint8_t NextInput() override { return Script(n_++); }

private:
    int32_t n_ = 0;
};


// Compares the six doubles that begin at shipX as raw bytes, which relies on Pose keeping them
// next to each other. This is stricter than ==, as 0.0 and -0.0 differ here, and it leaves no room
// for rounding.
bool SameBits(const Pose& a, const Pose& b) {
    return std::memcmp(&a.shipX, &b.shipX, sizeof(double) * 6) == 0 && a.flags == b.flags;
}

class BuiltInFlight : public ::testing::Test {
protected:
    static inline std::filesystem::path root;
    static inline std::unique_ptr<Catalogue> catalogue;
    static inline bool ready = false;

    // A failed load returns early and leaves ready false, which the tests assert first. The order
    // matters: the edge angles need the loaded picture, and the collision field comes last because
    // it needs the loaded level and those edges.
    static void SetUpTestSuite() {
        root = test_support::MakeScratchRoot("fyq-ghostflight");
        const std::u16string picture = plat::Utf8ToUtf16(std::string(FYQ_SOURCE_DIR) + "/assets/art/braxo.png");
        g_AtlasPlane().Release();
        if (!g_AtlasPlane().LoadBuiltInPng(picture.c_str()) || !g_AtlasPlane().BuildEdgeAngles()) return;
        ClearShapeCache();
        BuildTrigTables();
        catalogue = std::make_unique<Catalogue>(
            std::vector<CTString>{Wide(std::string(FYQ_SOURCE_DIR) + "/assets/packs/quorvane")});
        const auto* first = static_cast<const CLevelObject*>(catalogue->levels.GetHead());
        if (!first || !catalogue->LoadLevel(first)) return;
        ready = BuildLevelCollisionField(catalogue.get(), g_AtlasPlane().edges.data());
    }
    static void TearDownTestSuite() {
        g_LevelField().Release();
        ClearShapeCache();
        g_AtlasPlane().Release();
        catalogue.reset();
        test_support::RemoveScratchRoot(root);
    }

    // Flies the level for kRecordedSteps with the script, or with a ghost's inputs in seat 0; the
    // recorder records it. A shown ghost is raced beside the run.
    std::vector<Pose> Fly(CGhostRecorder& recorder, const Ghost* replay, const Ghost* shown) {
        // The seed and the sound output outlast this call, so both are saved here and put back at
        // the end. The seed is set before the world is built.
        const uint32_t savedSeed = RunSeed();
        IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
        RunSeed() = kRecordingSeed;
        std::vector<Pose> ghostPoses;
        {
            World world;
            world.ResetClock();
            RunRoster roster;
            EXPECT_EQ(BuildRunWorld(&world, catalogue.get(), 1, roster), 1);
            SpawnLevelMovers(&world, catalogue.get());
            CShipSprite* ship = roster.LocalShip();
            ScriptInput script;
            if (replay) {
                EXPECT_TRUE(roster.ReplaySeat(0, replay->inputs));
            } else {
                ship->SetInputSource(&script);
            }
            recorder.Begin(catalogue->levelId, kRecordingSeed, ship);
            world.SetStepListener(&recorder);
            recorder.BeginTeam(&roster);
            if (shown) {
                EXPECT_TRUE(ShowGhostInWorld(world, catalogue->CurrentTileset(), catalogue->levelId, CTString(u"drum"),
                                             *shown, recorder));
            }
            for (int32_t i = 0; i < kRecordedSteps; ++i) {
                world.Advance(kStepMs, catalogue.get(), g_AtlasPlane().edges.data());
                if (recorder.ghostShip) {
                    Pose p;
                    p.shipX = recorder.ghostShip->x;
                    p.shipY = recorder.ghostShip->y;
                    // towHeading is borrowed to carry the tow's hidden flag as 0 or 1; in the
                    // returned list it is no heading.
                    p.towHeading = recorder.ghostTow->hidden;
                    ghostPoses.push_back(p);
                }
            }
            // The recorder outlives this scope, so it is taken off the world while the world still
            // exists. The script is a local too, and the ship lets go of it before it is
            // destroyed.
            world.RemoveStepListener(&recorder);
            recorder.Unhook();
            if (!replay) ship->SetInputSource(nullptr);
        }
        SetWorldSoundOutput(savedOutput);
        RunSeed() = savedSeed;
        return ghostPoses;
    }
};

TEST_F(BuiltInFlight, ARecordedFlightReadsBackAndReplaysToTheSamePosesAndHashes) {
    ASSERT_TRUE(ready);
    CGhostRecorder first;
    Fly(first, nullptr, nullptr);
    const Ghost& recorded = first.ghost;
    ASSERT_EQ(first.GetStepCount(), kRecordedSteps);
    ASSERT_EQ(recorded.StepCount(), kRecordedSteps);
    // One pose before the first step and one after each step: 701.
    ASSERT_EQ(recorded.poses.size(), static_cast<size_t>(kRecordedSteps + 1));
    ASSERT_EQ(recorded.hashes.size(), static_cast<size_t>(kRecordedSteps / 32));
    EXPECT_TRUE(recorded.seatTracks.empty());  // one seat: a version-1 ghost
    EXPECT_EQ(recorded.inputs[0], kInputGrapple);
    const double travelled = std::hypot(recorded.poses.back().shipX - recorded.poses[0].shipX,
                                        recorded.poses.back().shipY - recorded.poses[0].shipY);
    EXPECT_GT(travelled, 50.0);

    std::vector<uint8_t> bytes;
    recorded.ToArchiveBytes(bytes);
    Ghost read;
    CTString message;
    ASSERT_TRUE(ReadGhost(read, bytes.data(), bytes.size(), message));
    ASSERT_EQ(read.poses.size(), recorded.poses.size());
    // Matches allows for the file's rounding of poses, which SameBits would not.
    for (size_t i = 0; i < read.poses.size(); ++i) ASSERT_TRUE(read.poses[i].Matches(recorded.poses[i])) << i;
    EXPECT_EQ(read.hashes, recorded.hashes);

    CGhostRecorder replayed;
    Fly(replayed, &read, nullptr);
    ASSERT_EQ(replayed.ghost.poses.size(), recorded.poses.size());
    int32_t differ = 0;
    // The replay is compared with the recording in memory, not with the copy read back, whose
    // poses are rounded; its inputs are what came through the archive.
    for (size_t i = 0; i < recorded.poses.size(); ++i) differ += SameBits(replayed.ghost.poses[i], recorded.poses[i]) ? 0 : 1;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(replayed.ghost.hashes, recorded.hashes);
    EXPECT_EQ(replayed.ghost.inputs, recorded.inputs);

    // Raced as a picture beside the same run: the sprites follow the poses, the world does not change.
    CGhostRecorder raced;
    const std::vector<Pose> shownPoses = Fly(raced, nullptr, &read);
    EXPECT_EQ(raced.ghost.hashes, recorded.hashes);
    ASSERT_EQ(shownPoses.size(), static_cast<size_t>(kRecordedSteps));
    // Entry i was taken after i + 1 steps, and pose 0 is the start, so entry 350 is set against
    // pose 351 and entry 699 against the last, 700.
    for (int32_t i : {0, 99, 350, kRecordedSteps - 1}) {
        EXPECT_EQ(shownPoses[static_cast<size_t>(i)].shipX, read.poses[static_cast<size_t>(i + 1)].shipX);
        EXPECT_EQ(shownPoses[static_cast<size_t>(i)].towHeading,
                  (read.poses[static_cast<size_t>(i + 1)].flags & kPoseNoTow) ? 1.0 : 0.0);
    }

    // A ghost that ends early stays at its last pose.
    Ghost shortGhost = read;
    // Keeps poses 0 to 100. Entry 150 below would want pose 151, so it shows pose 100 instead.
    shortGhost.Truncate(100);
    CGhostRecorder racedShort;
    const std::vector<Pose> stayed = Fly(racedShort, nullptr, &shortGhost);
    EXPECT_EQ(stayed.back().shipX, shortGhost.poses.back().shipX);
    EXPECT_EQ(stayed[150].shipY, shortGhost.poses[100].shipY);
}

// A run that is judged rather than kept hashes the world at the checks alone: the same checks,
// the same poses, and a world kept for each 32 steps only.
TEST_F(BuiltInFlight, ARecorderHashingOnlyAtTheChecksKeepsTheSameChecks) {
    ASSERT_TRUE(ready);
    CGhostRecorder kept;
    Fly(kept, nullptr, nullptr);
    ASSERT_EQ(kept.ghost.stepWorlds.size(), static_cast<size_t>(kRecordedSteps));
    CGhostRecorder judged;
    judged.everyStepWorld = false;
    Fly(judged, nullptr, nullptr);
    ASSERT_EQ(judged.ghost.hashes.size(), static_cast<size_t>(kRecordedSteps / 32));
    EXPECT_EQ(judged.ghost.hashes, kept.ghost.hashes);
    EXPECT_EQ(judged.ghost.inputs, kept.ghost.inputs);
    ASSERT_EQ(judged.ghost.poses.size(), kept.ghost.poses.size());
    for (size_t i = 0; i < kept.ghost.poses.size(); ++i) ASSERT_TRUE(SameBits(judged.ghost.poses[i], kept.ghost.poses[i])) << i;
    ASSERT_EQ(judged.ghost.stepWorlds.size(), static_cast<size_t>(kRecordedSteps / 32));
    // Entry k is the world after 32 * (k + 1) steps, which the full list holds at index 32k + 31:
    // entry 0 matches index 31 and entry 20 matches index 671.
    for (size_t k = 0; k < judged.ghost.stepWorlds.size(); ++k)
        EXPECT_EQ(judged.ghost.stepWorlds[k], kept.ghost.stepWorlds[32 * k + 31]) << k;
}

TEST_F(BuiltInFlight, AGhostOfAnotherLevelIsNotShown) {
    ASSERT_TRUE(ready);
    World world;
    CGhostRecorder recorder;
    Ghost ghost;
    // Two grounds for refusal are tried, a level id that differs and a ghost with no poses. The
    // first must leave the spare list empty; a ghost that is shown adds two sprites to it, ship
    // and tow.
    ghost.level = u"some-other-level";
    ghost.poses.resize(3);
    EXPECT_FALSE(ShowGhostInWorld(world, catalogue->CurrentTileset(), catalogue->levelId, CTString(u"drum"), ghost,
                                  recorder));
    EXPECT_EQ(world.lists[kListSpare].GetCount(), 0u);
    ghost.level = catalogue->levelId;
    ghost.poses.clear();
    EXPECT_FALSE(ShowGhostInWorld(world, catalogue->CurrentTileset(), catalogue->levelId, CTString(u"drum"), ghost,
                                  recorder));
    ghost.poses.resize(3);
    // Pose 2 has both flags, so showing it must hide the tow and still turn the rod on, with the
    // ship opaque.
    ghost.poses[2].flags = kPoseNoTow | kPoseHolding;
    EXPECT_TRUE(ShowGhostInWorld(world, catalogue->CurrentTileset(), catalogue->levelId, CTString(u"drum"), ghost,
                                 recorder));
    EXPECT_EQ(world.lists[kListSpare].GetCount(), 2u);
    EXPECT_EQ(recorder.ghostShip->tint, kGhostTint);
    EXPECT_EQ(recorder.ghostShip->partner, recorder.ghostTow);
    recorder.ShowReplayPose(2);
    EXPECT_EQ(recorder.ghostTow->Opacity(), 0.0);
    EXPECT_EQ(recorder.ghostShip->rodShown, 1);
    EXPECT_EQ(recorder.ghostShip->Opacity(), 1.0);
    recorder.Unhook();
}

}  // namespace
