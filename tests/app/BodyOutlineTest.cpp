// A body whose outline is longer than a body's may be is refused when its level is loaded for
// flight, in words naming the pack's tileset document and the object: a pack's object may draw
// its art from a picture of no size, as large as 16,777,216 px, and a level of bodies traced from
// it would cost each step many times its time. Art as large as the largest built-in picture still
// flies. The pack is the built deep field pack with objects of its own (support/ScratchPack.h),
// listed with the built packs and loaded as the game loads a level.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/LevelFlight.h"
#include "content/DataFolders.h"
#include "foundation/JsonLayer.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "support/ScratchPack.h"
#include "world/Shape.h"
#include "world/World.h"

namespace body_outline {

// The deep field's pictures again as an image of no size at the same spot, and objects drawn from
// it: "vast-crate" the whole of the plane's pictures (thousands of outline points more than a
// body may have), "long-crate" the tiles' picture and a strip of the objects' (about 4,000
// points, past the bound but not twice it), "wide-crate" the tiles' picture alone (1,788 points).
bool AddObjects(const std::filesystem::path& folder) {
    const std::string path = (folder / "classic.tiles.json").string();
    JsonDocument tileset;
    std::string message;
    if (!ParseJsonText(fyqtest::ReadAll(path), tileset, message)) return false;
    tileset["images"].push_back({{"name", "whole-plane"}, {"file", "tiles.png"}, {"at", {0, 0}}});
    tileset["objects"].push_back(
        {{"name", "vast-crate"}, {"image", "whole-plane"}, {"src", {0, 0, 640, 416}}, {"mass", 1.0}});
    tileset["objects"].push_back(
        {{"name", "long-crate"}, {"image", "whole-plane"}, {"src", {0, 0, 640, 345}}, {"mass", 1.0}});
    tileset["objects"].push_back(
        {{"name", "wide-crate"}, {"image", "whole-plane"}, {"src", {0, 0, 640, 256}}, {"mass", 1.0}});
    return fyqtest::WriteBytes(path, DumpJsonText(tileset));
}

const std::string kStart = R"({"type": "ship", "pos": [200, 200]})";

struct Case {
    const char* id;
    std::string things;
    const char* refusedObject;  // null: the level flies
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"vast-body", kStart + R"(, {"type": "drum", "pos": [330, 200]}, {"type": "vast-crate", "pos": [900, 700]})",
         "vast-crate"},
        {"vast-drum", kStart + R"(, {"type": "drum", "pos": [900, 700], "object": "vast-crate"})", "vast-crate"},
        {"long-body", kStart + R"(, {"type": "drum", "pos": [330, 200]}, {"type": "long-crate", "pos": [900, 700]})",
         "long-crate"},
        {"wide-body", kStart + R"(, {"type": "drum", "pos": [330, 200]}, {"type": "wide-crate", "pos": [900, 700]})",
         nullptr},
    };
    return cases;
}

std::string PackFolder() {
    static const std::string pack = [] {
        const std::filesystem::path folder =
            std::filesystem::path(fyqtest::MakeScratchFolder("body-outline")) / "outlines";
        std::vector<std::pair<std::string, std::string>> levels;
        for (const Case& c : Cases()) levels.push_back({c.id, fyqtest::RoomLevel(c.id, 40, 30, {}, c.things)});
        EXPECT_TRUE(fyqtest::MakeScratchPack(folder, std::filesystem::path(FYQ_BUILD_DIR) / "packs" / "deepfield",
                                             "5b7e2c91-3d4a-4f6b-9c8e-1a2b3c4d5e6f", levels));
        EXPECT_TRUE(AddObjects(folder));
        return folder.string();
    }();
    return pack;
}

class BodyOutline : public ::testing::Test {
protected:
    void SetUp() override {
        SetWorldSoundOutput(nullptr);
        fyqtest::PointTheGameAtTheBuild();
        std::vector<CTString> paths;
        BuildPackSearchList(paths);
        paths.push_back(CTString(plat::Utf8ToUtf16(PackFolder())));
        TheCatalogue().Reload(paths);
    }
    void TearDown() override {
        ReleaseRunWorld();
        ReloadCatalogue();
    }
};

TEST_F(BodyOutline, ALevelOfABodyTooLongAroundIsRefusedInWordsNamingTheTilesetAndObject) {
    for (const Case& c : Cases()) {
        Catalogue& catalogue = TheCatalogue();
        CLevelObject* level = catalogue.FindLevel(CTString(plat::Utf8ToUtf16(c.id)).c_str());
        ASSERT_NE(level, nullptr) << c.id << " is not listed";
        CTString why;
        const bool loaded = LoadLevelForFlight(level, &why) != 0;
        const std::string words = plat::Utf16ToUtf8(why.View());
        if (!c.refusedObject) {
            EXPECT_TRUE(loaded) << c.id << ": " << words;
            ASSERT_TRUE(loaded && BuildLevelCollisionField(&catalogue, LevelMask())) << c.id;
            RunSeed() = 0x5EED1234u;
            PlayerCount = 1;
            AttachPlayers(1, 0, nullptr);
            g_World.ResetClock();
            g_World.Advance(kStepMs, &catalogue, LevelMask());
            EXPECT_EQ(g_World.GetStep(), 1) << c.id;
            ReleaseRunWorld();
            continue;
        }
        EXPECT_FALSE(loaded) << c.id;
        EXPECT_NE(words.find(PackFolder()), std::string::npos) << c.id << ": " << words;
        EXPECT_NE(words.find("classic.tiles.json"), std::string::npos) << c.id << ": " << words;
        EXPECT_NE(words.find(std::string(c.refusedObject) + " art whose outline is"), std::string::npos)
            << c.id << ": " << words;
        EXPECT_NE(words.find("more than the " + std::to_string(kMostBodyOutlinePoints)), std::string::npos)
            << c.id << ": " << words;
    }
}

}  // namespace body_outline
