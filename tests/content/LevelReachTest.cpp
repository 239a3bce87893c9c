// A level is loaded for flying only while everything it places stands within reach of its plane:
// one placed absurdly far outside it is refused in words that name the thing and where it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/Catalogue.h"
#include "content/LevelReach.h"

using content_test::Narrow;
using content_test::ScratchFolder;
using content_test::W;
using content_test::WriteFile;

namespace level_reach_test {

// A room of 30 x 20 cells of 64 px (1920 x 1280 px) holding a ship and one thing at (x, y).
std::string LevelWith(const std::string& type, long long x, long long y) {
    std::string grid = "[";
    for (int row = 0; row < 20; ++row) {
        grid += row == 0 ? "[" : ", [";
        for (int col = 0; col < 30; ++col) grid += col == 0 ? "4" : ", 4";
        grid += "]";
    }
    grid += "]";
    return "{ \"format\": \"fyq-level\", \"version\": 1, \"id\": \"room\", \"name\": \"Room\", \"size\": [30, 20], "
           "\"entities\": [{\"type\": \"ship\", \"pos\": [300, 300]}, {\"type\": \"" +
           type + "\", \"pos\": [" + std::to_string(x) + ", " + std::to_string(y) + "]}], \"grid\": " + grid + " }\n";
}

struct ReachCase {
    long long x;
    long long y;
    bool loads;
};

class LevelReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(LevelReach, AThingFarOutsideThePlaneIsRefusedInWords) {
    const ReachCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path pack = folder / "pack";
    std::filesystem::create_directories(pack);
    WriteFile(pack / "room.fyq.json", LevelWith("river", c.x, c.y));
    Catalogue catalogue(std::vector<CTString>{W(pack)});
    CTString why;
    const bool loaded = catalogue.LoadLevel(catalogue.FindLevel(u"room"), &why);
    EXPECT_EQ(loaded, c.loads) << Narrow(why);
    if (c.loads) {
        EXPECT_TRUE(why.IsEmpty()) << Narrow(why);
        return;
    }
    const std::string said = Narrow(why);
    const std::string where = std::to_string(c.x) + "," + std::to_string(c.y);
    EXPECT_NE(said.find("room.fyq.json places a \"river\" at " + where + ", which is more than 65536 px outside the "
                        "level (1920 x 1280 px)"),
              std::string::npos)
        << said;
    EXPECT_EQ(catalogue.grid, nullptr) << "a refused level leaves no grid to fly";
}

INSTANTIATE_TEST_SUITE_P(
    Places, LevelReach,
    ::testing::Values(ReachCase{960, 640, true}, ReachCase{-kLevelReachPx, -kLevelReachPx, true},
                      ReachCase{1919 + kLevelReachPx, 1279 + kLevelReachPx, true},
                      ReachCase{-kLevelReachPx - 1, 640, false}, ReachCase{960, 1280 + kLevelReachPx, false},
                      ReachCase{-2000000000, -2000000000, false}, ReachCase{2000000000, 2000000000, false},
                      ReachCase{2147483647, -2147483648LL, false}));

// A room of 30 x 20 cells placing n markers, things the built-in tileset does not know: only
// their number counts (rocks are bodies, of which a level may place far fewer).
std::string LevelOfMarkers(int n) {
    std::string markers;
    for (int i = 0; i < n; ++i) markers += std::string(i ? ", " : "") + "{\"type\": \"marker\", \"pos\": [100, 100]}";
    std::string text = LevelWith("river", 960, 640);
    const std::string head = "\"entities\": [";
    const size_t entities = text.find(head) + head.size();
    return text.insert(entities, markers + ", ");
}

TEST(LevelThings, ALevelPlacingMoreThanItMayIsRefusedInWords) {
    ScratchFolder folder;
    const std::filesystem::path pack = folder / "pack";
    std::filesystem::create_directories(pack);
    // With its ship and river, the most a level may place, and one more.
    WriteFile(pack / "room.fyq.json", LevelOfMarkers(kLevelMostThings - 2));
    Catalogue most(std::vector<CTString>{W(pack)});
    CTString why;
    EXPECT_TRUE(most.LoadLevel(most.FindLevel(u"room"), &why)) << Narrow(why);
    WriteFile(pack / "room.fyq.json", LevelOfMarkers(kLevelMostThings - 1));
    Catalogue more(std::vector<CTString>{W(pack)});
    EXPECT_FALSE(more.LoadLevel(more.FindLevel(u"room"), &why));
    EXPECT_NE(Narrow(why).find("room.fyq.json places 10001 things, and a level may place at most 10000"),
              std::string::npos)
        << Narrow(why);
}

}  // namespace level_reach_test
