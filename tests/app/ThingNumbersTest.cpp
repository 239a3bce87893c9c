// A thing's own numbers do not make a step's work grow past what a step may do. A pack's tileset
// may give a river a bank as wide as the reader takes and emitters asking for as many particles
// as an int holds, so that every point a river tries is turned away; and a vent a reach of a
// billion px, always blowing, so that every vent looks along its path to every body. Flown as the
// game flies them (a pack of the test's own, loaded for flight, stepped in the run's world), the
// currents try no more points a step than kCurrentTriesPerStep, counted by the draws the step
// takes from the run's generator, and the vents take no more samples along their paths than
// kVentPathSamplesPerStep, yet still push the bodies they see.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/DataFolders.h"
#include "content/LevelCost.h"
#include "foundation/JsonLayer.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "support/ScratchPack.h"
#include "world/EffectParticles.h"
#include "world/Vent.h"
#include "world/World.h"

namespace thing_numbers {

std::string Thing(const std::string& type, int x, int y) {
    return ", {\"type\": \"" + type + "\", \"pos\": [" + std::to_string(x) + ", " + std::to_string(y) + "]}";
}

// count things of the type in stacks of up to perSpot, the stacks spacing px apart in rows of
// eight, from (spacing, spacing).
std::string Stacks(const std::string& type, int count, int perSpot, int spacing) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int spot = i / perSpot;
        text += Thing(type, spacing + spot % 8 * spacing, spacing + spot / 8 * spacing);
    }
    return text;
}

// The deep field's river with the widest bank the reader takes and every emitter asking for as
// many particles as it can; its vent grate reaching a billion px and blowing all the time.
void DearNumbers(JsonDocument& tileset) {
    for (JsonDocument& object : tileset["objects"]) {
        const std::string name = object["name"].get<std::string>();
        if (name == "river") {
            JsonDocument& flow = object["flow"];
            flow["bank"] = 16384.0;
            for (const char* kind : {"smoke", "fire", "sparks"})
                flow["emit"][kind] = {{"count", INT_MAX}, {"size", 2.0}, {"life", 500.0}};
        } else if (name == "vent-grate") {
            JsonDocument& vent = object["vent"];
            vent["reach"] = 1e9;
            vent["every"] = 1000.0;
            vent["rest"] = 0.0;
            vent["warn"] = 0.0;
            vent["blow"] = 1000.0;
        }
    }
}

const std::string kStart = R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [330, 200]})";

// The pack of the test's levels, listed with the built packs: a thousand rivers, no more than
// may reach one spot; sixteen vents on one spot among as many bodies as a level may place.
void ListThePack() {
    fyqtest::PointTheGameAtTheBuild();
    static const std::string pack = [] {
        const std::filesystem::path folder =
            std::filesystem::path(fyqtest::MakeScratchFolder("thing-numbers")) / "dear";
        const std::vector<std::pair<std::string, std::string>> levels = {
            {"wide-banks",
             fyqtest::RoomLevel("wide-banks", 70, 70, {}, kStart + Stacks("river", kLevelMostCurrents, 16, 512))},
            {"far-vents", fyqtest::RoomLevel("far-vents", 30, 20, {},
                                             kStart + Stacks("vent-grate", kMostVentsAtASpot, 100, 960) +
                                                 Stacks("crate", kLevelMostBodies, 8, 160))},
        };
        EXPECT_TRUE(fyqtest::MakeScratchPack(folder, std::filesystem::path(FYQ_BUILD_DIR) / "packs" / "deepfield",
                                             "3d1f7a52-9c4e-4b1a-8e2f-6a0c5d7b9e14", levels));
        const std::string path = (folder / "classic.tiles.json").string();
        JsonDocument tileset;
        std::string message;
        EXPECT_TRUE(ParseJsonText(fyqtest::ReadAll(path), tileset, message)) << message;
        DearNumbers(tileset);
        EXPECT_TRUE(fyqtest::WriteBytes(path, DumpJsonText(tileset)));
        return folder.string();
    }();
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    paths.push_back(CTString(plat::Utf8ToUtf16(pack)));
    TheCatalogue().Reload(paths);
}

// The draws the run's generator took from `from` to `to`, or more than `most` when it took more.
int64_t DrawsBetween(uint32_t from, uint32_t to, int64_t most) {
    int64_t draws = 0;
    for (uint32_t seed = from; seed != to && draws <= most; ++draws) seed = seed * 214013u + 2531011u;
    return draws;
}

class DearThings : public ::testing::Test {
protected:
    void SetUp() override {
        SetWorldSoundOutput(nullptr);
        ListThePack();
    }
    void TearDown() override {
        ReleaseRunWorld();
        ReloadCatalogue();
    }
    // Loads the level for flight as the game does, its field built and one seat attached.
    bool Start(const char16_t* id) {
        Catalogue& catalogue = TheCatalogue();
        CLevelObject* level = catalogue.FindLevel(id);
        CTString why;
        if (!level || !LoadLevelForFlight(level, &why) || !BuildLevelCollisionField(&catalogue, LevelMask())) {
            ADD_FAILURE() << "not flown: " << plat::Utf16ToUtf8(why.View());
            return false;
        }
        RunSeed() = 0x5EED1234u;
        PlayerCount = 1;
        AttachPlayers(1, 0, nullptr);
        g_World.ResetClock();
        return true;
    }
};

TEST_F(DearThings, RiversTurningEveryPointAwayTryNoMoreThanAStepMay) {
    ASSERT_TRUE(Start(u"wide-banks"));
    ASSERT_EQ(g_World.currents.size(), size_t(kLevelMostCurrents));
    // Two draws a point tried, and two more for each particle's size and life: far fewer than the rivers would take trying all they ask for.
    const int64_t mostDraws = 2 * int64_t(kCurrentTriesPerStep) + 4 * int64_t(kBurstParticleLimit) + 1000;
    for (int32_t step = 0; step < 40; ++step) {
        const uint32_t before = RunSeed();
        g_World.Advance(kStepMs, &TheCatalogue(), LevelMask());
        const int64_t draws = DrawsBetween(before, RunSeed(), mostDraws);
        ASSERT_LE(draws, mostDraws) << "step " << step;
        // Each step asks for more than may be tried, and every try is counted.
        EXPECT_EQ(g_World.currentTries, kCurrentTriesPerStep) << "step " << step;
        EXPECT_GE(draws, 2 * int64_t(kCurrentTriesPerStep)) << "step " << step;
    }
    EXPECT_EQ(g_World.CountBurstParticles(), 0) << "no point has weight enough for a particle";
}

TEST_F(DearThings, VentsReachingEveryBodyLookAlongNoMorePathThanAStepMay) {
    ASSERT_TRUE(Start(u"far-vents"));
    ASSERT_EQ(g_World.vents.size(), size_t(kMostVentsAtASpot));
    int32_t pushed = 0;
    int32_t spentSteps = 0;
    for (int32_t step = 0; step < 200; ++step) {
        g_World.Advance(kStepMs, &TheCatalogue(), LevelMask());
        ASSERT_LE(g_World.ventPathSamples, kVentPathSamplesPerStep) << "step " << step;
        ASSERT_GE(g_World.ventPathSamplesLeft, 0) << "step " << step;
        if (g_World.ventPathSamples == kVentPathSamplesPerStep) ++spentSteps;
        for (const Vent* vent : g_World.vents) pushed += vent->pushed;
    }
    // The vents asked for more than a step may look along, and still pushed the bodies they saw.
    EXPECT_GT(spentSteps, 100);
    EXPECT_GT(pushed, 200 * kMostVentsAtASpot);
}

}  // namespace thing_numbers
