// The level select, a level's table and the result inside the flow: what each outcome of theirs
// does to the state, one table of roads through them.
#include <gtest/gtest.h>

#include <algorithm>

#include "FlowTestSupport.h"
#include "screens/ScreenTestSupport.h"
#include "app/MainLoop.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LevelTableController.h"
#include "frontend/ScreenOutcomes.h"
#include "screens/LevelSelectScreen.h"
#include "screens/RunOverScreen.h"
#include "screens/TableScreen.h"
#include "support/DrawnWords.h"

namespace {

using namespace flow_test;

// Feeds outcomes to the front end's state machine as if its screens had produced them, then checks
// the state, the current screen and the variables the flow keeps for the table. SetUp gives each
// test one pack of two levels and a finished run on the second. Outcome goes to whichever screen
// the state shows at that moment, so a test sets a state first and a series of outcomes walks from
// screen to screen. The last tests also draw the screens, checking the words and the layout.
struct ScreenFlow : FlowTest {
    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
        TableWorldTab = false;
        // Levels count from 1 in the order written here: rock is 1 and core is 2, the numbers the
        // table test expects.
        LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}, {"core", "Core Breach"}})});
        LastRun.Init();
        LastRun.finished = 1;
        LastRun.tenths = 267;
        LastRun.levelId = u"core";
        // The key is looked up in the catalogue, so the packs have to be loaded before the run is
        // filled in.
        LastRun.key = TheCatalogue().ScoreKeyOf(Level(u"core"));
        // Only the result test gives the run a place; the others start with zero, whatever an
        // earlier test left in this shared variable.
        LastRunPlace = 0;
    }
    void TearDown() override {
        // The flow is reset before the base fixture is taken down, the reverse of SetUp's order.
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
    void Outcome(int32_t kind, int32_t id, int32_t step = 0) {
        CUIScreen* screen = CurrentScreen();
        // A failed ASSERT leaves only this helper, not the test that called it: the caller goes on
        // to its own checks with the state unchanged.
        ASSERT_NE(screen, nullptr) << "state " << FrontEndState;
        HandleScreenOutcome(screen, UIOutcome{kind, id, step, 0});
    }
};

TEST_F(ScreenFlow, RoadsThroughTheLevelSelectTheTableAndTheResult) {
    struct Step {
        int32_t kind, id, step;
        int32_t state;  // after it
    };
    // A road is a start state and the outcomes sent from it, each with the state it must lead to.
    // The last road goes from the result to the table, and Back there leads to the level select,
    // not to the result.
    struct Road {
        const char* name;
        int32_t start;
        std::vector<Step> steps;
    } roads[] = {
        {"level select, back to the main menu", kStateLevelSelect, {{kOutcomeBack, 0, 0, kStateMainMenu}}},
        {"level select, its world table and back", kStateLevelSelect,
         {{kOutcomeAccepted, kLevelSelectWorldTable, 0, kStateLevelTable}, {kOutcomeBack, 0, 0, kStateLevelSelect}}},
        {"the table's Back button", kStateLevelSelect,
         {{kOutcomeAccepted, kLevelSelectWorldTable, 0, kStateLevelTable},
          {kOutcomeAccepted, kTableBack, 0, kStateLevelSelect}}},
        {"steps and tabs stay on the table", kStateLevelSelect,
         {{kOutcomeAccepted, kLevelSelectWorldTable, 0, kStateLevelTable},
          {kOutcomePage, kTableLevelStep, 1, kStateLevelTable},
          {kOutcomePage, kTableTabs, 1, kStateLevelTable}}},
        {"the library row", kStateLevelSelect, {{kOutcomeAccepted, kLevelSelectMoreOnline, 0, kStateLevelsOnline}}},
        {"result, Done", kStateResult, {{kOutcomeAccepted, kResultDone, 0, kStateLevelSelect}}},
        {"result, back", kStateResult, {{kOutcomeBack, 0, 0, kStateLevelSelect}}},
        {"result, its world table, back to the level select", kStateResult,
         {{kOutcomeAccepted, kResultWorldTable, 0, kStateLevelTable}, {kOutcomeBack, 0, 0, kStateLevelSelect}}},
    };
    for (const Road& road : roads) {
        // Each road starts from a reset flow, so where the road before it ended has no say in this
        // one.
        ResetFrontEndFlow();
        SetFrontEndState(road.start);
        for (const Step& step : road.steps) {
            Outcome(step.kind, step.id, step.step);
            // A wrong state doesn't end the road: later steps are sent from wherever the flow is,
            // so one wrong turn can be reported several times under the same name.
            EXPECT_EQ(FrontEndState, step.state) << road.name;
        }
    }
}

TEST_F(ScreenFlow, TheTablesStepsAndTabsAreTheFlowsToKeep) {
    SetFrontEndState(kStateLevelSelect);
    ASSERT_EQ(CurrentScreen(), &LevelSelectScreen);
    ASSERT_EQ(LevelSelectScreen.FocusedLevel(), 1);
    Outcome(kOutcomeAccepted, kLevelSelectWorldTable);
    EXPECT_EQ(CurrentScreen(), &TableScreen);
    EXPECT_EQ(TableLevel, 1);
    EXPECT_EQ(TableScreen.title, u"Rock Garden");
    // One step on from level 1 is level 2, and the title has to change with it: the screen is
    // filled again, not just the number.
    Outcome(kOutcomePage, kTableLevelStep, 1);
    EXPECT_EQ(TableLevel, 2);
    EXPECT_EQ(TableScreen.title, u"Core Breach");
    Outcome(kOutcomePage, kTableTabs, -1);
    EXPECT_FALSE(TableWorldTab) << "either direction turns to the other tab";
    EXPECT_EQ(TableScreen.tab, 0);
    Outcome(kOutcomePage, kTableTabs, 1);
    EXPECT_TRUE(TableWorldTab);
    Outcome(kOutcomeBack, 0);
    // Zero is free to mean no level because levels count from 1.
    EXPECT_EQ(TableLevel, 0) << "back on the level select the table forgets its level";
}

// A button that says "World table" opens the world's tab, whichever tab the table was left on.
TEST_F(ScreenFlow, TheWorldTableButtonsOpenTheWorldsTab) {
    const struct {
        const char* name;
        int32_t state, button;
    } buttons[] = {{"the level select's card", kStateLevelSelect, kLevelSelectWorldTable},
                   {"the result", kStateResult, kResultWorldTable}};
    for (const auto& b : buttons) {
        ResetFrontEndFlow();
        // Set after the reset, so that the tab is the wrong one when the button is pressed and the
        // button itself has to turn it.
        TableWorldTab = false;  // left on This machine
        SetFrontEndState(b.state);
        Outcome(kOutcomeAccepted, b.button);
        ASSERT_EQ(FrontEndState, kStateLevelTable) << b.name;
        EXPECT_TRUE(TableWorldTab) << b.name;
        EXPECT_EQ(TableScreen.tab, 1) << b.name;
        // The drawn words are read as well as the flag and the tab number, since those could be
        // right over a page still filled for this machine.
        const std::u16string drawn = test_support::DrawnWords(screens_test::RenderAt(TableScreen, 1280, 720));
        EXPECT_FALSE(test_support::SaysInOrder(drawn, u"This machine's fastest")) << b.name;
        EXPECT_FALSE(test_support::SaysInOrder(drawn, u"Nobody has finished this one yet")) << b.name;
    }
}

TEST_F(ScreenFlow, TheResultShowsTheRunAndItsPromptsFollowTheField) {
    // The run on the table and LastRun agree: the same level and the same 267 tenths. The place
    // and key set next mark it as the run just placed, and the screen opens with its name field
    // being edited.
    AddRun(Level(u"core"), 267, 1000, u"Bea", false);
    LastRunPlace = 1;
    PlacedRunKey = LastRun.key;
    SetFrontEndState(kStateResult);
    ASSERT_EQ(CurrentScreen(), &RunOverScreen);
    EXPECT_EQ(RunOverScreen.headline, u"Delivered");
    EXPECT_TRUE(RunOverScreen.IsEditing());
    // The key goes straight to the screen, and the outcome it returns is passed on unchanged,
    // which Outcome could not do as it makes its own.
    const UIOutcome typed = RunOverScreen.KeyDown(13);
    HandleScreenOutcome(&RunOverScreen, typed);
    EXPECT_EQ(FrontEndState, kStateResult);
    EXPECT_EQ(RunOverScreen.FocusedWidget()->id, kResultDone) << "a kept name moves on to Done";
    // No letters are typed in this test; the name kept is the one the run was added under.
    EXPECT_EQ(g_Settings.userName.View(), u"Bea");
}

}  // namespace

namespace {

// The built-in packs as the game lists them: every level on the level select and on its table,
// inside the view at every size, nothing drawn over anything, and a picture for people to see.
TEST_F(ScreenFlow, TheBuiltInPacksFitTheLevelSelectAndTheTableAtEverySize) {
    const std::filesystem::path packs = std::filesystem::path(FYQ_BUILD_DIR) / "builtin-packs";
    ASSERT_TRUE(std::filesystem::is_directory(packs)) << "the build makes the built-in packs in " << packs;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(packs)) files.push_back(entry.path());
    // A directory is listed in no promised order; sorting gives each pack the same group number on
    // every run.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 4u) << "the build makes four built-in packs in " << packs;
    // This load replaces the fixture's own pack: the level select must show four groups, not five.
    LoadPacks(files);
    ASSERT_GT(TheCatalogue().levels.GetCount(), 10u);
    SetFrontEndState(kStateLevelSelect);
    ASSERT_EQ(LevelSelectScreen.groups.size(), 4u);
    for (const auto& size : screens_test::kSizes) {
        const std::string where = std::to_string(size.w) + "x" + std::to_string(size.h);
        for (int32_t pack = 0; pack < 4; ++pack) {
            LevelSelectScreen.FocusGroupLevel(pack);
            const auto records = screens_test::RenderAt(LevelSelectScreen, size.w, size.h);
            EXPECT_EQ(screens_test::CountLeavingView(records, size.w, size.h), 0) << where << " pack " << pack;
            // Comparing with an empty list, not a count of zero, makes a failure print the texts
            // that overlap.
            EXPECT_EQ(screens_test::OverlappingTexts(records), std::vector<std::string>{}) << where << " pack " << pack;
            EXPECT_TRUE(LevelSelectScreen.HasCard()) << where;
        }
    }
    LevelSelectScreen.FocusGroupLevel(1);
    const auto picture = screens_test::DrawPicture(LevelSelectScreen, 1920, 1080, "level-select-built-in-1920x1080");
    // The card's rectangle is in units of a 1280 by 720 view, and the picture is 1.5 times that
    // each way. A card at x 100 starts at pixel 150, and the point looked at is 6 further in, at
    // 156, clear of the edge.
    const UIRect card = LevelSelectScreen.GetCardRect();
    EXPECT_NE(picture.At(static_cast<int32_t>(card.x * 1.5) + 6, static_cast<int32_t>(card.y * 1.5) + 6), 0xFF203040u)
        << "the card is drawn";
    // The table opens for the level focused above in group 1, the second pack, as groups count
    // from 0.
    Outcome(kOutcomeAccepted, kLevelSelectWorldTable);
    ASSERT_EQ(FrontEndState, kStateLevelTable);
    for (const auto& size : screens_test::kSizes) {
        const auto records = screens_test::RenderAt(TableScreen, size.w, size.h);
        EXPECT_EQ(screens_test::CountLeavingView(records, size.w, size.h), 0);
        EXPECT_EQ(screens_test::OverlappingTexts(records), std::vector<std::string>{});
    }
    screens_test::DrawPicture(TableScreen, 1280, 720, "level-table-built-in-1280x720");
}

}  // namespace
