// A level whose cell is turned is solid where the turned art is drawn: the field of the run the
// menus start and of the level behind the menus, and the ship's exhaust, which is not thrown from
// a spout in rock. A pack of this test's own holds the same room twice, the lower-half tile turned
// by a half turn in one and lying as on the sheet in the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "content/DataFolders.h"
#include "support/AppTestSupport.h"
#include "support/ScratchPack.h"
#include "world/CollisionField.h"
#include "world/RunState.h"
#include "world/SmallSprite.h"
#include "world/TurnedTileTable.h"

namespace turned_tile_field {

constexpr int kCellX = 7;
constexpr int kCellY = 5;
constexpr int kHalfLower = 20;  // on the sheet: rock in its lower half
constexpr int kHalfTurn = 2;

std::string TurnedPack() {
    const std::string entities = R"({"type": "ship", "pos": [200, 200], "dir": 128}, {"type": "drum", "pos": [800, 600]})";
    const std::filesystem::path folder =
        std::filesystem::path(fyqtest::MakeScratchFolder("turned-tile-pack")) / "turned";
    EXPECT_TRUE(fyqtest::MakeScratchPack(
        folder, std::filesystem::path(FYQ_BUILD_DIR) / "packs" / "deepfield", "3c9e2f4a-8b1d-4f6e-a2c5-7d0e9b4f1a36",
        {{"turned-half", fyqtest::RoomLevel("turned-half", 16, 12, {{kCellX, kCellY, kHalfLower, kHalfTurn}}, entities)},
         {"lying-half", fyqtest::RoomLevel("lying-half", 16, 12, {{kCellX, kCellY, kHalfLower, 0}}, entities)}}));
    return folder.string();
}

// The built packs and the test's own, as the catalogue lists them.
void ListTheTurnedPack() {
    fyqtest::PointTheGameAtTheBuild();
    static const std::string pack = TurnedPack();
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    paths.push_back(CTString(plat::Utf8ToUtf16(pack)));
    TheCatalogue().Reload(paths);
}

// Which pixels of the cell the current run's field holds as rock, row by row.
std::vector<bool> RockOfTheCell() {
    std::vector<bool> rock;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) rock.push_back(g_LevelField().Sample(kCellX * 64 + x, kCellY * 64 + y) < 0.0);
    return rock;
}

// A level started as the menus start a run.
void Fly(const char16_t* id) {
    CLevelObject* level = TheCatalogue().FindLevel(id);
    ASSERT_NE(level, nullptr);
    PlayerCount = 1;
    ASSERT_TRUE(LoadLevelForFlight(level));
    StartLevel();
    ASSERT_EQ(InPlay, 1) << "the level's field could not be built";
}

// A level put behind the menus; its field read in its own run.
void ShowBehindTheMenus(const char16_t* id) {
    CLevelObject* level = TheCatalogue().FindLevel(id);
    ASSERT_NE(level, nullptr);
    ASSERT_TRUE(StartBackdropRun(level, nullptr, CTString()));
}

class TurnedTileField : public ::testing::Test {
protected:
    void SetUp() override {
        SetWorldSoundOutput(nullptr);
        // As the game connects them at start: turned cells are baked on the atlas plane.
        ConnectAtlasToCatalogue();
        ListTheTurnedPack();
    }
    void TearDown() override {
        if (InPlay) CloseLevel(0);
        StopBackdropRun();
        fyqtest::EmptyTheFlownWorld();
        SetLocalInput(0);
        ForgetLevelArt();
        ReloadCatalogue();
        SetTurnedTileTable(nullptr);
    }
    // The lying tile's rock as the flown run's field has it (what the sheet's art says).
    std::vector<bool> LyingRock() {
        Fly(u"lying-half");
        std::vector<bool> rock = RockOfTheCell();
        CloseLevel(0);
        return rock;
    }
};

// The turned cell's rock is the lying cell's turned half round: pixel (x, y) of the one is
// pixel (63 - x, 63 - y) of the other.
void ExpectTurnedHalfRound(const std::vector<bool>& turned, const std::vector<bool>& lying) {
    ASSERT_EQ(turned.size(), 64u * 64u);
    ASSERT_EQ(lying.size(), 64u * 64u);
    int top = 0;
    int bottom = 0;
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool rock = turned[size_t(y * 64 + x)];
            (y < 32 ? top : bottom) += rock ? 1 : 0;
            wrong += rock != lying[size_t((63 - y) * 64 + (63 - x))] ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0) << "pixels of the turned cell where the field and the drawn art differ";
    EXPECT_GT(top, 32 * 64 * 3 / 4) << "the turned tile's rock is drawn in its upper half";
    EXPECT_LT(bottom, 32 * 64 / 4) << "and its lower half is open";
}

TEST_F(TurnedTileField, TheFlownRunsFieldIsRockWhereTheTurnedArtIs) {
    const std::vector<bool> lying = LyingRock();
    Fly(u"turned-half");
    ExpectTurnedHalfRound(RockOfTheCell(), lying);
}

TEST_F(TurnedTileField, TheFieldOfTheLevelBehindTheMenusIsRockWhereTheTurnedArtIs) {
    const std::vector<bool> lying = LyingRock();
    ShowBehindTheMenus(u"turned-half");
    const ScopedRun behind(BackdropRun());
    ExpectTurnedHalfRound(RockOfTheCell(), lying);
}

// A thrusting ship nose down under the turned cell: no exhaust from a spout in its drawn rock,
// exhaust from one in its open half.
TEST_F(TurnedTileField, TheShipsExhaustComesOnlyFromASpoutInTheOpen) {
    struct Case {
        const char* where;
        double spoutY;  // the spout is 16 px above a ship heading down
        bool exhaust;
    };
    for (const Case c : {Case{"in the drawn rock", kCellY * 64 + 20, false}, Case{"in the open half", kCellY * 64 + 52, true}}) {
        SCOPED_TRACE(c.where);
        Fly(u"turned-half");
        CShipSprite* ship = g_RunRoster.LocalShip();
        ASSERT_NE(ship, nullptr);
        ship->SetPose(kCellX * 64 + 32, c.spoutY + 16, 128);
        SetLocalInput(4);
        int32_t thrown = 0;
        for (int32_t step = 0; step < 3; ++step) {
            g_World.Advance(kStepMs, &TheCatalogue(), LevelMask());
            thrown += g_World.lists[kListSmall].GetCount();
            g_World.lists[kListSmall].DeleteAll();
        }
        EXPECT_EQ(thrown > 0, c.exhaust) << thrown << " exhaust particles; the ship at " << ship->x << "," << ship->y;
        SetLocalInput(0);
        CloseLevel(0);
    }
}

}  // namespace turned_tile_field
