// The prompt strip names what Enter does on the focused thing: the levels online's pack whose
// fetch failed offers to try again, one that is here offers nothing, and Back offers no fetch; a
// level's table offers a race only on a run with a ghost, not on Back of an empty table; the level
// select names the button Enter presses.
#include <gtest/gtest.h>

#include "FlowTestSupport.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LevelTableController.h"
#include "frontend/ScreenOutcomes.h"
#include "online/ScoreService.h"
#include "screens/LevelSelectScreen.h"
#include "screens/LibraryScreen.h"
#include "screens/TableScreen.h"
#include "support/ClosedPort.h"
#include "ui/UIPrompts.h"

namespace {

using namespace flow_test;

// The label the strip gives Enter; empty when it offers nothing for it.
std::string EnterSays(const CUIScreen& screen) {
    for (int32_t i = 0; i < screen.WidgetCount(); ++i) {
        const auto* strip = dynamic_cast<const CUIPrompts*>(screen.WidgetAt(i));
        if (!strip) continue;
        for (const UIPromptEntry& entry : strip->entries)
            if (entry.action == kActionAccept) return Narrow(entry.label);
        return "";
    }
    return "(no strip)";
}

// The pack is listed but its bytes are not served: its fetch fails.
struct LevelsOnlinePrompts : RepositoryFlow {
    LevelsOnlinePrompts() { servesPack = false; }
};

TEST_F(LevelsOnlinePrompts, EnterIsNamedForWhatThePacksButtonDoes) {
    SetFrontEndState(kStateLevelsOnline);
    ASSERT_TRUE(PollUntil([] { return LibraryScreen.items.size() == 1; })) << Narrow(LibraryScreen.stateText);
    const int32_t row = static_cast<int32_t>(LibraryScreen.items[0].id);
    ASSERT_TRUE(LibraryScreen.Focus(row));
    EXPECT_EQ(EnterSays(LibraryScreen), "Fetch");
    HandleScreenOutcome(&LibraryScreen, UIOutcome{kOutcomeAccepted, row, 0, 0});
    ASSERT_TRUE(PollUntil([] {
        return LibraryScreen.items.size() == 1 && LibraryScreen.items[0].statusText.rfind(u"Failed", 0) == 0;
    })) << Narrow(LibraryScreen.items.at(0).statusText);
    ASSERT_EQ(LibraryScreen.items[0].actionText, u"Try again");
    ASSERT_EQ(LibraryScreen.FocusedPack(), static_cast<uint32_t>(row));
    EXPECT_EQ(EnterSays(LibraryScreen), "Try again") << "on the pack";
    ASSERT_TRUE(LibraryScreen.Focus(kLibraryFetch));
    EXPECT_EQ(EnterSays(LibraryScreen), "Try again") << "on its button";
    ASSERT_TRUE(LibraryScreen.Focus(kLibraryBack));
    EXPECT_EQ(EnterSays(LibraryScreen), "") << "on Back";

    // Served now: the pack comes, and Enter on it does nothing more.
    server.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, std::string(pack.begin(), pack.end()));
    ASSERT_TRUE(LibraryScreen.Focus(static_cast<int32_t>(LibraryScreen.items[0].id)));
    HandleScreenOutcome(&LibraryScreen, UIOutcome{kOutcomeAccepted, static_cast<int32_t>(LibraryScreen.items[0].id), 0, 0});
    ASSERT_TRUE(PollUntil([] {
        return LibraryScreen.items.size() == 1 && LibraryScreen.items[0].statusText.rfind(u"Here", 0) == 0;
    })) << Narrow(LibraryScreen.items.at(0).statusText);
    ASSERT_TRUE(LibraryScreen.Focus(static_cast<int32_t>(LibraryScreen.items[0].id)));
    EXPECT_EQ(EnterSays(LibraryScreen), "") << "on a pack that is here";
}

struct TablePrompts : FlowTest {
    CTString savedUrl;
    void SetUp() override {
        FlowTest::SetUp();
        savedUrl = ReadServerUrl();
        // Nobody answers: the world's table stays empty, asking.
        ReadServerUrl() = fyqtest::ClosedServerUrl();
        LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}, {"core", "Core Breach"}})});
        TableNote.Empty();
    }
    void TearDown() override {
        SetFrontEndState(kStateMainMenu);
        TableWorldTab = false;
        ReadServerUrl() = savedUrl;
        FlowTest::TearDown();
    }
};

TEST_F(TablePrompts, EnterIsARaceOnlyWhereARunWithAGhostIsFocused) {
    AddRun(Level(u"core"), 200, 1000, u"Kit", true);
    AddRun(Level(u"core"), 210, 1001, u"Joan", false);
    TableLevel = Level(u"core")->number;
    TableWorldTab = false;
    SetFrontEndState(kStateLevelTable);
    ASSERT_EQ(TableScreen.FocusedRun(), 1u);
    EXPECT_EQ(EnterSays(TableScreen), "Race") << "a run with a ghost";
    ASSERT_TRUE(TableScreen.Focus(kTableRace));
    EXPECT_EQ(EnterSays(TableScreen), "Race") << "its button";
    ASSERT_TRUE(TableScreen.Focus(2));
    EXPECT_EQ(EnterSays(TableScreen), "") << "a run of which no ghost was kept";
    ASSERT_TRUE(TableScreen.Focus(kTableBack));
    EXPECT_EQ(EnterSays(TableScreen), "") << "Back";

    HandleScreenOutcome(&TableScreen, UIOutcome{kOutcomePage, kTableTabs, 1, 0});
    ASSERT_TRUE(TableWorldTab);
    ASSERT_TRUE(TableScreen.runs.empty());
    ASSERT_EQ(TableScreen.FocusedWidget()->id, kTableBack);
    EXPECT_EQ(EnterSays(TableScreen), "") << "Back of the world's empty table";
}

TEST_F(TablePrompts, TheLevelSelectNamesTheButtonEnterPresses) {
    AddRun(Level(u"core"), 200, 1000, u"Kit", true);
    SetFrontEndState(kStateLevelSelect);
    ASSERT_TRUE(LevelSelectScreen.Focus(Level(u"core")->number));
    const struct {
        int32_t widget;
        const char* says;
    } cases[] = {
        {Level(u"core")->number, "Play"},
        {kLevelSelectPlay, "Play"},
        {kLevelSelectRaceGhost, "Race a ghost"},
        {kLevelSelectWorldTable, "World table"},
        {kLevelSelectPackRowBase, "Levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget);
        ASSERT_TRUE(LevelSelectScreen.Focus(c.widget));
        EXPECT_EQ(EnterSays(LevelSelectScreen), c.says);
    }
}

}  // namespace
