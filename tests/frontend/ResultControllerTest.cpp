// The result filled from the run just flown: headline, time and detail, the five lines of this
// machine's table around the run, the buttons offered, and the name kept for the run.
#include <gtest/gtest.h>

#include "FlowTestSupport.h"
#include "app/FrontEndHook.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "foundation/BuildVersion.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/SettingsStore.h"
#include "support/FileBytes.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ResultController.h"
#include "screens/RunOverScreen.h"

namespace {

using namespace flow_test;

// Tests fill LastRun and the score table, call BuildRunOver, then read what it put on the screen.
// SetUp loads a catalogue holding the single level "core" and resets the run, its place and its
// key, since these are globals that outlive a test. The screen behind s is global too, so its
// fields hold the last build until BuildRunOver runs again.
struct ResultController : FlowTest {
    CRunOverScreen& s = RunOverScreen;
    void SetUp() override {
        FlowTest::SetUp();
        LoadPacks({WritePack(root / "packs/a", "pack-a", "Meltdown", {{"core", "Core Breach"}})});
        LastRun.Init();
        LastRun.levelId = u"core";
        // The key is worked out from the catalogue's level, so the pack has to be loaded before
        // this line.
        LastRun.key = TheCatalogue().ScoreKeyOf(Level(u"core"));
        LastRunPlace = 0;
        PlacedRunKey = ScoreKey();
    }
    // count runs on the table, the run just flown at place (0 none).
    void Table(int32_t count, int32_t place) {
        // Each run is ten tenths slower than the one before, so the order of adding is the order
        // of the table. For place 7 the run with i = 6 takes 160 tenths and bears the name Bea;
        // with place 0 every run is Kit's.
        for (int32_t i = 0; i < count; ++i) AddRun(Level(u"core"), 100 + 10 * i, 1000 + i, i + 1 == place ? u"Bea" : u"Kit", false);
        LastRun.finished = 1;
        // Matches the time given to the run at that place: place 7 gives 100 + 10 * 6 = 160. An
        // unplaced run gets 999, slower than any run the tests put on the table.
        LastRun.tenths = place > 0 ? 100 + 10 * (place - 1) : 999;
        LastRunPlace = place;
        PlacedRunKey = place > 0 ? LastRun.key : ScoreKey();
    }
    std::vector<int32_t> Places() const {
        std::vector<int32_t> places;
        for (const LabelValue& line : s.lines) places.push_back(line.id);
        return places;
    }
};

// The window holds two lines either side of the place and slides to stay full at the table's end:
// place 7 of 10 shows 5 to 9, place 10 shows 6 to 10. A table shorter than five is shown whole.
TEST_F(ResultController, TheLinesAreFiveAroundTheRunsPlace) {
    struct Case {
        int32_t count, place;
        std::vector<int32_t> places;
        const char16_t* detail;
    } cases[] = {
        {3, 1, {1, 2, 3}, u"A new best on this machine."},
        {10, 7, {5, 6, 7, 8, 9}, u"7th on this machine's table."},
        {10, 10, {6, 7, 8, 9, 10}, u"10th on this machine's table."},
        {2, 2, {1, 2}, u"2nd on this machine's table."},
        {4, 3, {1, 2, 3, 4}, u"3rd on this machine's table."},
        {4, 0, {1, 2, 3, 4}, u"Your best here is 10.0s."},
    };
    for (const Case& c : cases) {
        // Table only adds runs, so without this the runs of earlier cases would shift the places.
        g_Settings.scores.DeleteAll();
        Table(c.count, c.place);
        BuildRunOver();
        EXPECT_EQ(Places(), c.places) << c.count << " " << c.place;
        EXPECT_EQ(s.detail, c.detail) << c.count << " " << c.place;
        EXPECT_EQ(s.headline, u"Delivered");
        EXPECT_EQ(s.timeText, plat::FormatW(u"%.1fs", LastRun.tenths * 0.1));
        EXPECT_EQ(s.title, u"Meltdown / Core Breach");
        EXPECT_EQ(s.nameFieldShown, c.place > 0);
        // Line ids are places counted from 1, so an unplaced run, with place 0, expects no
        // highlight at all.
        for (const LabelValue& line : s.lines) EXPECT_EQ(line.highlight, line.id == c.place);
        EXPECT_TRUE(s.offerFlyAgain && s.offerWorldTable);
        EXPECT_EQ(s.nameLimit, 29);
    }
}

TEST_F(ResultController, OutOfTimeBeatenAndAVanishedLevelSayWhatHappened) {
    LastRun.timeLimit = 90;
    BuildRunOver();
    EXPECT_EQ(s.headline, u"Out of time");
    EXPECT_EQ(s.timeText, u"") << "no big time";
    EXPECT_EQ(s.detail, u"You had 90 seconds.");

    // The time limit of 90 is still set here, so this also shows that being beaten takes
    // precedence over running out of time.
    LastRun.beaten = 1;
    LastRun.winnerName = u"Kit";
    LastRun.tenths = 312;
    BuildRunOver();
    EXPECT_EQ(s.headline, u"Beaten");
    EXPECT_EQ(s.timeText, u"31.2s");
    EXPECT_EQ(s.detail, u"Kit was home first.");

    // Clears the beaten flag and the winner's name before the third outcome is set up.
    LastRun.Init();
    LastRun.finished = 1;
    LastRun.coop = 1;
    LastRun.tenths = 405;
    // No loaded pack has this level, so there is no title to show and no level to offer again.
    LastRun.levelId = u"gone";
    BuildRunOver();
    EXPECT_EQ(s.headline, u"All items home");
    EXPECT_EQ(s.title, u"");
    EXPECT_EQ(s.detail, u"Not fast enough for this machine's table.");
    EXPECT_FALSE(s.offerFlyAgain || s.offerWorldTable) << "nothing to fly again";
    EXPECT_EQ(s.WidgetById(kResultFlyAgain), nullptr);
}

TEST_F(ResultController, TheTypedNameIsKeptOnTheRunAndAnEmptyOneIsAnonymous) {
    Table(3, 2);
    BuildRunOver();
    EXPECT_TRUE(s.IsEditing());
    EXPECT_EQ(s.Text(), u"Bea");
    // Key 8 is backspace; three presses empty the field of "Bea".
    for (int i = 0; i < 3; ++i) s.KeyDown(8);
    KeepTypedName(false);
    EXPECT_EQ(g_Settings.userName.View(), u"") << "moving on the field keeps the empty name for now";
    for (char16_t ch : std::u16string(u"Idrel")) s.Char(ch);
    KeepTypedName(false);
    EXPECT_EQ(g_Settings.userName.View(), u"Idrel");
    CHighScoreLevel* entry = FindMergedScoreLevel(g_Settings.scores, LastRun.key);
    ASSERT_NE(entry, nullptr);
    // RunAt counts from 0, so index 1 is the run in place 2.
    EXPECT_EQ(entry->RunAt(1)->name.View(), u"Idrel");
    EXPECT_EQ(entry->RunAt(0)->name.View(), u"Kit") << "only the run's own line";

    for (int i = 0; i < 5; ++i) s.KeyDown(8);
    // The state is assigned directly, not entered through SetFrontEndState, and put back
    // afterwards because it is global.
    const int32_t saved = FrontEndState;
    FrontEndState = kStateResult;
    // With true the edit is finished: an empty name becomes Anonymous in the settings, on the run
    // and in the field, where false above stored the empty text as it stood.
    KeepTypedName(true);
    FrontEndState = saved;
    EXPECT_EQ(g_Settings.userName.View(), u"Anonymous");
    EXPECT_EQ(entry->RunAt(1)->name.View(), u"Anonymous");
    EXPECT_EQ(s.Text(), u"Anonymous") << "the field shows the name it became";
    EXPECT_FALSE(s.IsEditing());
}

// What the game has written to the disk, not what it holds in memory.
std::string SettingsOnDisk() { return fyqtest::ReadAll(plat::Utf16ToUtf8(plat::SettingsStore::Instance().Path())); }
std::string ScoresOnDisk() { return fyqtest::ReadAll(plat::Utf16ToUtf8(ScoresFilePath().View())); }

// Three ways hand their outcome straight to HandleScreenOutcome; the other sends Enter (13) and
// Esc (27) as keys. Each has a name of its own, so a name left on the disk by an earlier way
// cannot satisfy a later check.
TEST_F(ResultController, TheNameTypedIsOnTheDiskOnceTheScreenIsLeftWhicheverWay) {
    const struct {
        const char* way;
        std::u16string name;
        std::function<void()> leave;
    } ways[] = {
        {"Done", u"Idrel", [] { HandleScreenOutcome(&RunOverScreen, UIOutcome{kOutcomeAccepted, kResultDone, 0, 0}); }},
        {"Enter, then Esc", u"Jorun", [] { FrontEnd().KeyDown(13), FrontEnd().KeyDown(27); }},
        {"fly it again", u"Kesta",
         [] { HandleScreenOutcome(&RunOverScreen, UIOutcome{kOutcomeAccepted, kResultFlyAgain, 0, 0}); }},
        {"world table", u"Lumo",
         [] { HandleScreenOutcome(&RunOverScreen, UIOutcome{kOutcomeAccepted, kResultWorldTable, 0, 0}); }},
    };
    // The tests' settings are read-only; this one is about what reaches the disk.
    struct Writable {
        Writable() { g_Settings.readOnly = 0; }
        // Runs even when an ASSERT returns from the test early, so later tests find the settings
        // read-only again.
        ~Writable() { g_Settings.readOnly = 1; }
    } writable;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        g_Settings.scores.DeleteAll();
        Table(3, 2);
        SetFrontEndState(kStateResult);
        ASSERT_TRUE(s.IsEditing());
        while (!s.Text().empty()) FrontEnd().KeyDown(8);
        for (char16_t ch : way.name) FrontEnd().Char(ch);
        const std::string name = plat::Utf16ToUtf8(way.name);
        // Typing alone must not have written the name; otherwise the checks below would not show
        // that leaving did it.
        ASSERT_EQ(SettingsOnDisk().find(name), std::string::npos);
        way.leave();
        EXPECT_NE(FrontEndState, kStateResult);
        EXPECT_NE(SettingsOnDisk().find("\"User_Name\": \"" + name + "\""), std::string::npos) << SettingsOnDisk();
        EXPECT_NE(ScoresOnDisk().find(name), std::string::npos) << ScoresOnDisk();
        // A way out that starts a flight is closed here, so the next one begins without a level in
        // play.
        if (InPlay) CloseLevel(kStateMainMenu);
    }
}

TEST_F(ResultController, SampleDataFillsFourLinesAndKeepsNoName) {
    ResultSampleData = true;
    LastRun.finished = 1;
    LastRunPlace = 2;
    BuildRunOver();
    // Switched off before the first ASSERT, which could return from the test and leave the sample
    // data on for others.
    ResultSampleData = false;
    ASSERT_EQ(s.lines.size(), 4u);
    EXPECT_EQ(s.lines[3].label, u"Mallory");
    EXPECT_TRUE(s.lines[1].highlight);
    EXPECT_EQ(s.nameText, u"Bea");
    EXPECT_EQ(s.worldNote, u"Sent to be checked for the world table.");
}

}  // namespace
