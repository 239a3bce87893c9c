// Loading a level for flight puts its pack's art on the current run's plane, even when something
// else used the plane since the art was last loaded there, or another run loaded it on its own; a
// level whose drum would be home before anyone flew is refused in words.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/LevelFlight.h"
#include "content/Catalogue.h"
#include "content/DataFolders.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/ScratchPack.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/RunState.h"

namespace {

struct PlaneChange {
    const char* name;
    void (*change)(AtlasPlane& plane);
};

CLevelObject* RockGarden() {
    fyqtest::PointTheGameAtTheBuild();
    return TheCatalogue().FindLevel(u"rock-garden");
}

class LevelArtOnThePlane : public ::testing::TestWithParam<PlaneChange> {
protected:
    void TearDown() override { BuildLevelCollisionField(nullptr, nullptr); }
};

TEST_P(LevelArtOnThePlane, IsLoadedAgainAfterThePlaneWasChangedBehindIt) {
    CLevelObject* level = RockGarden();
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(LoadLevelForFlight(level));
    ASSERT_NE(LevelMask(), nullptr);
    const auto edges = g_AtlasPlane().edges;

    GetParam().change(g_AtlasPlane());

    ASSERT_TRUE(LoadLevelForFlight(level));
    ASSERT_NE(LevelMask(), nullptr);
    EXPECT_TRUE(g_AtlasPlane().edges == edges) << "the plane does not hold the level's art";
    EXPECT_TRUE(BuildLevelCollisionField(&TheCatalogue(), LevelMask()));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LevelArtOnThePlane,
    ::testing::Values(PlaneChange{"Released", [](AtlasPlane& plane) { plane.Release(); }},
                      PlaneChange{"BlankSheet", [](AtlasPlane& plane) { ASSERT_TRUE(plane.CreateBlank(128)); }}),
    [](const ::testing::TestParamInfo<PlaneChange>& info) { return std::string(info.param.name); });

TEST(LevelArtOfARun, IsLoadedOnTheRunsOwnPlaneAndLeavesTheOtherRunsPlaneAlone) {
    CLevelObject* level = RockGarden();
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(LoadLevelForFlight(level));
    const auto edges = g_AtlasPlane().edges;
    ASSERT_FALSE(edges.empty());
    AtlasPlane& first = g_AtlasPlane();
    {
        FreshRun second;
        ASSERT_TRUE(LoadLevelForFlight(level));
        EXPECT_NE(&g_AtlasPlane(), &first);
        EXPECT_TRUE(g_AtlasPlane().edges == edges) << "the fresh run's plane does not hold the level's art";
        g_AtlasPlane().Release();
    }
    EXPECT_TRUE(first.edges == edges) << "the other run's plane was changed";
    EXPECT_EQ(LevelMask(), first.edges.data());
}

// The minimal pack's level (a corridor whose waste collector is the cell from x 256 to 319, y 128
// to 191) under its own id, its drum's lug at (x, y): the world puts the drum's middle a pixel right
// of and below its lug, and a drum that grows back stands on its lug.
std::string TinyWithItsDrumAt(const std::string& id, int x, int y) {
    std::string text = fyqtest::ReadAll(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal/tiny.fyq.json");
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    };
    replace("\"id\": \"tiny\"", "\"id\": \"" + id + "\"");
    replace("\"name\": \"Tiny\"", "\"name\": \"" + id + "\"");
    replace("\"type\": \"drum\",\n      \"pos\": [160, 160]",
            "\"type\": \"drum\",\n      \"pos\": [" + std::to_string(x) + ", " + std::to_string(y) + "]");
    return text;
}

class DrumStartOnTheCollector : public ::testing::Test {
protected:
    void TearDown() override {
        BuildLevelCollisionField(nullptr, nullptr);
        ReloadCatalogue();
    }
};

// Every run of a level whose drum is home before anyone flies would be over at its first step:
// a drum the world puts on the collector, or one put beside it that would grow back on it where
// its lug is, is refused for flight in words that name the level.
TEST_F(DrumStartOnTheCollector, IsRefusedForFlightInWords) {
    const struct {
        const char* id;
        int x, y;
        bool refused;
    } cases[] = {
        {"lug-short-middle-on", 255, 160, true},     // its lug a pixel short, its middle on the collector
        {"lug-on-last-column", 319, 160, true},      // its middle a pixel right of it: it grows back on it
        {"lug-on-bottom-row", 288, 191, true},       // its middle a pixel below it: it grows back on it
        {"lug-and-middle-short", 254, 160, false},   // neither on it
    };
    std::vector<std::pair<std::string, std::string>> levels;
    for (const auto& c : cases) levels.emplace_back(c.id, TinyWithItsDrumAt(c.id, c.x, c.y));
    const std::filesystem::path pack =
        std::filesystem::path(fyqtest::MakeScratchFolder("drum-start-home")) / "drum-starts";
    ASSERT_TRUE(fyqtest::MakeScratchPack(pack, FYQ_SOURCE_DIR "/assets/testdata/packs/minimal",
                                         "5b2e8c41-6d9a-4f07-b3e1-9c4a7f2d6e58", levels));
    fyqtest::PointTheGameAtTheBuild();
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    paths.push_back(CTString(plat::Utf8ToUtf16(pack.string())));
    TheCatalogue().Reload(paths);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CLevelObject* level = TheCatalogue().FindLevel(plat::Utf8ToUtf16(c.id).c_str());
        ASSERT_NE(level, nullptr);
        CTString why;
        EXPECT_EQ(LoadLevelForFlight(level, &why), c.refused ? 0 : 1);
        const std::string refusal =
            c.refused ? std::string(c.id) + " starts a drum on its waste collector, so every run of it would be over "
                                             "before it began"
                      : std::string();
        EXPECT_EQ(plat::Utf16ToUtf8(why.View()), refusal);
    }
    std::filesystem::remove_all(pack.parent_path());
}

}  // namespace
