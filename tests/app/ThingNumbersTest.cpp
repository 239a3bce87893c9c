// A thing's own numbers do not make a step's work grow past what a step may do. A pack's tileset
// may give a river a bank as wide as the reader takes and emitters asking for as many particles
// as a row may, so that every point a river tries is turned away; and a vent a reach of a
// billion px, always blowing, so that every vent looks along its path to every body. Flown as the
// game flies them (support/DearThingsPack.h, loaded for flight, stepped in the run's world), the
// currents try no more points a step than kCurrentTriesPerStep, counted by the draws the step
// takes from the run's generator, and the vents take no more samples along their paths than
// kVentPathSamplesPerStep, yet still push the bodies they see.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/DataFolders.h"
#include "content/LevelCost.h"
#include "content/Tileset.h"
#include "foundation/JsonLayer.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "support/DearThingsPack.h"
#include "world/EffectParticles.h"
#include "world/Vent.h"
#include "world/World.h"

namespace thing_numbers {

// The pack of the test's levels, listed with the built packs.
void ListThePack() {
    fyqtest::PointTheGameAtTheBuild();
    static const std::string pack = [] {
        const std::filesystem::path folder =
            std::filesystem::path(fyqtest::MakeScratchFolder("thing-numbers")) / "dear";
        EXPECT_TRUE(fyqtest::MakeDearThingsPack(folder, FYQ_BUILD_DIR));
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
    ASSERT_TRUE(Start(u"dear-wide-banks"));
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
    ASSERT_TRUE(Start(u"dear-far-vents"));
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

// A pack of the test's own in a scratch folder of that name, made from the built deep field pack
// with one 30 x 20 room (its ship, its drum and the thing given), listed with the built packs: the
// room's level, or null when the pack could not be made.
CLevelObject* ListOneRoomPack(const std::filesystem::path& folder, const std::string& packId, const char16_t* id,
                              const std::string& thing) {
    SetWorldSoundOutput(nullptr);
    fyqtest::PointTheGameAtTheBuild();
    const std::string start = R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [330, 200]})";
    const std::string name = plat::Utf16ToUtf8(id);
    if (!fyqtest::MakeScratchPack(folder, std::filesystem::path(FYQ_BUILD_DIR) / "packs" / "deepfield", packId,
                                  {{name, fyqtest::RoomLevel(name, 30, 20, {}, start + thing)}}))
        return nullptr;
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    paths.push_back(CTString(plat::Utf8ToUtf16(folder.string())));
    TheCatalogue().Reload(paths);
    return TheCatalogue().FindLevel(id);
}

// The level loaded for flight as the game loads it with the tileset text in its pack's file: it
// flies when refusal is empty, else it is refused in words holding the refusal.
void ExpectFlownOrRefused(CLevelObject* level, const std::string& path, const std::string& tileset,
                          const std::string& refusal) {
    ASSERT_TRUE(fyqtest::WriteBytes(path, tileset));
    CTString why;
    const bool loaded = LoadLevelForFlight(level, &why) != 0;
    const std::string said = plat::Utf16ToUtf8(why.View());
    EXPECT_EQ(loaded, refusal.empty()) << said;
    if (!refusal.empty()) {
        EXPECT_NE(said.find(refusal), std::string::npos) << said;
    }
    ReleaseRunWorld();
}

// A crate's art in a picture the tileset gives no size: nothing held it against the picture, so
// it could be the whole plane, 4096 x 15552 px, each drawn and traced. Loaded for flight as the
// game loads it, the level is refused in words naming the tileset's file while the art is more
// than the largest picture a plane may hold, or reaches past the picture its pixels come from (the
// atlas when the tileset names one, else the image's own file, looked at again at each load, and
// none when the pack holds no such file), and flies while it is inside it.
TEST(ArtOfAnImageWithNoSize, IsRefusedInWordsNamingTheTilesetPastItsPicture) {
    const std::filesystem::path folder = std::filesystem::path(fyqtest::MakeScratchFolder("sizeless-art")) / "sizeless";
    CLevelObject* level = ListOneRoomPack(folder, "6c2e9a41-7d3b-4f85-a1e0-9b4d2c7f3e68", u"crate-art",
                                          fyqtest::DearThing("crate", 600, 600));
    ASSERT_NE(level, nullptr);
    const std::string path = (folder / "classic.tiles.json").string();
    const std::string picture = (folder / "objects.png").string();
    const std::string objects = fyqtest::ReadAll(picture);  // 640 x 160; the atlas is 640 x 416
    const std::string small = fyqtest::ReadAll(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal/tiles.png");  // 192 x 64
    const std::string built = fyqtest::ReadAll(path);
    const auto withCrateArt = [&built](int w, int h, bool atlas = true, const char* file = "objects.png") {
        JsonDocument tileset;
        std::string message;
        EXPECT_TRUE(ParseJsonText(built, tileset, message)) << message;
        if (!atlas) tileset.erase("atlas");
        tileset["images"].push_back({{"name", "whole"}, {"file", file}});
        for (JsonDocument& object : tileset["objects"]) {
            if (object["name"].get<std::string>() != "crate") continue;
            object["image"] = "whole";
            object["src"] = {0, 0, w, h};
        }
        return DumpJsonText(tileset);
    };
    const std::string fits = withCrateArt(640, 256);
    const std::string crate = "classic.tiles.json gives object crate artwork ";
    const struct {
        const char* what;
        std::string tileset;
        const std::string& objectsPicture;
        std::string refusal;  // what the words hold, or empty when it flies
    } stages[] = {
        {"art inside the atlas", fits, objects, ""},
        {"the whole plane's art", withCrateArt(4096, 15552), objects,
         crate + "4096x15552 in image \"whole\", which gives no size, and that is more than the 16777216 px a "
                 "tileset's pictures may hold"},
        {"art past the atlas", withCrateArt(640, 448), objects,
         crate + "at 0,0 640x448 in image \"whole\", which gives no size, and that is not inside the atlas atlas.png "
                 "(640x416)"},
        {"art past its own picture", withCrateArt(640, 256, false), objects,
         crate + "at 0,0 640x256 in image \"whole\", which gives no size, and that is not inside its picture "
                 "objects.png (640x160)"},
        {"art inside its own picture", withCrateArt(640, 160, false), objects, ""},
        {"its picture made smaller under the same document", withCrateArt(640, 160, false), small,
         crate + "at 0,0 640x160 in image \"whole\", which gives no size, and that is not inside its picture "
                 "objects.png (192x64)"},
        {"a picture the pack does not hold", withCrateArt(64, 64, false, "nothing.png"), objects,
         crate + "at 0,0 64x64 in image \"whole\", which gives no size, and the pack holds no picture nothing.png"},
        {"art inside the atlas again", fits, objects, ""},
    };
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.what);
        ASSERT_TRUE(fyqtest::WriteBytes(picture, stage.objectsPicture));
        ExpectFlownOrRefused(level, path, stage.tileset, stage.refusal);
    }
    ReloadCatalogue();
    std::filesystem::remove_all(folder.parent_path());
}

// A particle row (an object's burst, a vent's or a current's emitter) asks for a count, sizes, a
// speed and a life that size each frame's drawing and each step's flight. Loaded for flight as the
// game loads a level, a tileset whose row that is on gives one past the most a row may is refused
// in words naming the tileset's file, the object and the number; at the most, or in a row that is
// off, it flies.
TEST(ParticleRowNumbers, PastTheMostAreRefusedInWordsNamingTheTilesetAndTheNumber) {
    const std::filesystem::path folder = std::filesystem::path(fyqtest::MakeScratchFolder("row-numbers")) / "rows";
    CLevelObject* level = ListOneRoomPack(folder, "8e3b1c52-6f4d-4a97-b2e1-7c5d9a0f4b36", u"row-numbers",
                                          fyqtest::DearThing("steam-jet", 600, 600));
    ASSERT_NE(level, nullptr);
    const std::string path = (folder / "classic.tiles.json").string();
    const std::string built = fyqtest::ReadAll(path);
    const std::vector<std::string> vent = {"vent", "emit"};
    const std::vector<std::string> flow = {"flow", "emit"};
    const std::vector<std::string> burst = {"burst"};
    const struct {
        const char* object;
        const std::vector<std::string>& set;
        const char* row;
        const char* number;
        double value;
        bool off;             // the row switched off
        std::string refusal;  // what the words hold, or empty when it flies
    } cases[] = {
        {"steam-jet", vent, "smoke", "count", kParticleRowMostCount, false, ""},
        {"steam-jet", vent, "smoke", "count", kParticleRowMostCount + 1.0, false,
         "classic.tiles.json gives object steam-jet vent smoke the count 1000001; a particle row's count is at most "
         "1000000 particles"},
        {"steam-jet", vent, "smoke", "size", kParticleRowMostSize, false, ""},
        {"steam-jet", vent, "smoke", "size", 4097.0, false,
         "classic.tiles.json gives object steam-jet vent smoke the size 4097; a particle row's size is at most 4096 px "
         "either way"},
        {"steam-jet", vent, "fire", "endSize", -1e9, false,
         "classic.tiles.json gives object steam-jet vent fire the endSize -1000000000; a particle row's endSize is at "
         "most 4096 px either way"},
        {"steam-jet", vent, "sparks", "speed", -kParticleRowMostSpeed, false, ""},
        {"steam-jet", vent, "sparks", "speed", 65.0, false,
         "classic.tiles.json gives object steam-jet vent sparks the speed 65; a particle row's speed is at most 64 "
         "px/ms either way"},
        {"steam-jet", vent, "smoke", "life", kParticleRowMostLife, false, ""},
        {"steam-jet", vent, "smoke", "life", 1e300, false,
         "classic.tiles.json gives object steam-jet vent smoke the life 1e+300; a particle row's life is at most "
         "600000 ms (ten minutes)"},
        {"steam-jet", vent, "smoke", "life", 1e300, true, ""},
        {"river", flow, "smoke", "size", 1e6, false,
         "classic.tiles.json gives object river flow smoke the size 1000000; a particle row's size is at most 4096 px"},
        {"crate", burst, "sparks", "count", 2147483647.0, false,
         "classic.tiles.json gives object crate burst sparks the count 2147483647; a particle row's count is at most"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.row + " " + c.number + " " + std::to_string(c.value) +
                     (c.off ? " (off)" : ""));
        JsonDocument tileset;
        std::string message;
        ASSERT_TRUE(ParseJsonText(built, tileset, message)) << message;
        for (JsonDocument& object : tileset["objects"]) {
            if (object["name"].get<std::string>() != c.object) continue;
            JsonDocument* row = &object;
            for (const std::string& member : c.set) row = &(*row)[member];
            row = &(*row)[c.row];
            if (std::string(c.number) == "count")
                (*row)[c.number] = static_cast<int64_t>(c.value);
            else
                (*row)[c.number] = c.value;
            if (c.off) (*row)["on"] = false;
        }
        ExpectFlownOrRefused(level, path, DumpJsonText(tileset), c.refusal);
    }
    ReloadCatalogue();
    std::filesystem::remove_all(folder.parent_path());
}

}  // namespace thing_numbers
