// A co-operative run flown through the real loop ends when its last drum is home, as a race
// ends when the winner's drum is: the clock stops when the last drum touches the pad, the drums
// glide in, and only then come "ALL ITEMS HOME", the result and the kept run, which holds the
// glide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "world/TextSprite.h"
#include "world/TowObject.h"
#include "world/World.h"

namespace team_run_end {

void Pass() {
    int exitCode = 0;
    plat::AdvanceFixedClock(16 * 1000000LL);
    ASSERT_TRUE(MainLoopPass(exitCode));
}

uint8_t NoInput(uint32_t) { return 0; }

std::vector<std::string> BannerTexts() {
    std::vector<std::string> texts;
    for (CLinkedListObject* o = g_World.lists[kListText].GetHead(); o; o = o->next)
        if (auto* text = dynamic_cast<CTextSprite*>(o)) texts.push_back(plat::Utf16ToUtf8(text->text.View()));
    return texts;
}

// Every drum of the run at rest on the level's first finish cell.
bool PutEveryDrumOnThePad() {
    const Catalogue& catalogue = TheCatalogue();
    const Tileset& tileset = TheCatalogue().CurrentTileset();
    for (int32_t cell = 0; cell < catalogue.widthCells * catalogue.heightCells; ++cell) {
        const TilesetTile* tile = tileset.FindTile(SourceTileId(catalogue.grid[cell]));
        if (!tile || tile->role != kRoleFinish) continue;
        for (int32_t i = 0; i < g_RunRoster.ItemCount(); ++i) {
            CTowObject* drum = g_RunRoster.Item(i);
            drum->SetPose((cell % catalogue.widthCells) * 64 + 32, (cell / catalogue.widthCells) * 64 + 32, drum->angle);
            drum->vx = drum->vy = 0.0;
            drum->angularVelocity = 0.0f;
        }
        return true;
    }
    return false;
}

TEST(TeamRunEnd, EndsWhenTheLastDrumIsHomeWithTheTimeItTouchedThePad) {
    plat::SetFixedClock(true);
    ResetFrontEndFlow();
    TheCatalogue().Reload({CTString(plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/levels").c_str())});
    g_Settings.scores.DeleteAll();
    SetLoopInputScript(NoInput);
    const CLevelObject* level = TheCatalogue().FindLevel(u"breakup");
    ASSERT_NE(level, nullptr);
    PlayChosenLevel(level->number);
    ASSERT_EQ(FrontEndState, kStateFlying);
    ASSERT_EQ(g_RunRoster.coop, 1);
    ASSERT_GT(g_RunRoster.ItemCount(), 1);
    for (int32_t frame = 0; frame < 30; ++frame) Pass();
    ASSERT_TRUE(PutEveryDrumOnThePad());

    int32_t framesGoingIn = 0;
    for (int32_t frame = 0; frame < 200 && FrontEndState == kStateFlying; ++frame) {
        Pass();
        if (FrontEndState == kStateFlying && g_RunRoster.IsOver()) ++framesGoingIn;
    }
    ASSERT_EQ(FrontEndState, kStateBanner) << "the run did not end";
    EXPECT_TRUE(g_RunRoster.AllItemsHome()) << "the run ended before its last drum was home";
    // 700 ms of glide in frames of 16 ms.
    EXPECT_GE(framesGoingIn, 40) << "the run did not fly on while the drums went in";
    const std::vector<std::string> banner = BannerTexts();
    ASSERT_FALSE(banner.empty());
    EXPECT_EQ(banner[0], "ALL ITEMS HOME");
    const int32_t finish = g_RunRoster.FinishStep();
    ASSERT_GE(finish, 0);
    EXPECT_EQ(LastRun.finished, 1);
    EXPECT_EQ(LastRun.tenths, (finish + 1) * 8 / 100) << "the time is the touch of the last drum";
    EXPECT_EQ(LastRun.ghost.finish, finish);
    EXPECT_GT(LastRun.ghost.StepCount(), finish + 1 + static_cast<int32_t>(kDeliverMs / kStepMs))
        << "the kept run ends before its drums are home";

    CloseLevel(0);
    g_Settings.scores.DeleteAll();
    SetLoopInputScript(nullptr);
    plat::SetFixedClock(false);
    ResetFrontEndFlow();
}

}  // namespace team_run_end
