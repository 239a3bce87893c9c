// The records filled from the catalogue, this machine's bests and the world tables a loopback
// server gives: groups and totals, the panel's sentences, tables that fail or come after the
// player moved on, the focus followed by the level behind the menus, and the roads out of the
// records to a level's table, a kept ghost raced from it, and a level flown.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "FlowTestSupport.h"
#include "app/Backdrop.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "diagnostics/ScoreFixtures.h"
#include "diagnostics/TestHttpServer.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LevelTableController.h"
#include "frontend/RecordsController.h"
#include "frontend/ScreenOutcomes.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "screens/RecordsScreen.h"
#include "screens/TableScreen.h"
#include "support/ClosedPort.h"
#include "world/TrigTables.h"

namespace {

using namespace flow_test;

// Every test here works on the global records screen, queue and summaries, so the fixture puts
// them in a known state first and puts the server address back last. A test either writes
// standings straight into WorldTableSummaries, or registers answers with Serve and calls
// StartServer before it enters the records, then ticks until the queue is empty.
struct RecordsController : FlowTest {
    CRecordsScreen& s = RecordsScreen;
    TestHttpServer server;
    CTString savedUrl;
    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
        // These globals outlive a test. A summary left over from the test before would count as a
        // fresh table and keep its level out of the queue.
        WorldTableSummaries.clear();
        RecordsSample = false;
        RecordsRequested.clear();
        RecordsStatus.Empty();
        // Saved before the address is overwritten below; TearDown puts it back from here.
        savedUrl = ReadServerUrl();
        // No server answers unless a test starts one.
        ReadServerUrl() = fyqtest::ClosedServerUrl();
        // The order matters: rock, core and melt become items 0, 1 and 2, with the pack headers on
        // items 0 and 2. Tests index s.items and compare the queue by this order.
        LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}, {"core", "Core Breach"}}),
                   WritePack(root / "packs/b", "pack-b", "Icebound", {{"melt", "Meltwater"}})});
        // Set on the loaded level itself, after LoadPacks; melt's caption "Co-op / 3 items" is
        // made from these two values.
        Level(u"melt")->coop = 1;
        Level(u"melt")->drums = 3;
    }
    // googletest runs this even when an ASSERT ends a test early, so the fixed clock, the backdrop
    // run and the server are ended here and not in the test bodies.
    void TearDown() override {
        plat::SetFixedClock(false);
        StopBackdropRun();
        server.Stop();
        ReadServerUrl() = savedUrl;
        RecordsSample = false;
        ResetFrontEndFlow();
        FlowTest::TearDown();
    }
    // Registers the answer for one level's table under its whole path and query, built from the
    // same ScoreKey that KeyOf uses. The ids go in unescaped, so a level served here needs ids
    // that are plain in a URL. Calling it again for a level changes its answer, as when rock goes
    // from 200 to 503 to 404.
    void Serve(const char16_t* levelId, int status, const std::string& body) {
        const ScoreKey key = TheCatalogue().ScoreKeyOf(Level(levelId));
        server.SetRoute(plat::FormatA("/api/v1/scores?pack=%s&level=%s&level_major=%d&tileset_major=%d&physics=%d",
                                      plat::Utf16ToUtf8(key.packId.View()).c_str(),
                                      plat::Utf16ToUtf8(key.levelId.View()).c_str(), key.levelMajor, key.tilesetMajor,
                                      key.physics),
                        status, body);
    }
    // The port is read after Start and goes into the address the game asks. The ASSERT leaves only
    // this helper: if the start fails, the test goes on with the closed address and the failure is
    // already recorded.
    void StartServer() {
        ASSERT_TRUE(server.Start());
        ReadServerUrl() = CTString(plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u", unsigned(server.Port()))));
    }
    // Finds a row by its level's number. The id must name a loaded level, because Level's result
    // is dereferenced. The reference points into s.items, so fetch it again after the screen is
    // rebuilt. When no row matches, the failure is recorded and an empty item returned, so the
    // caller's checks can still run.
    const RecordsItem& Item(const char16_t* id) {
        for (const RecordsItem& item : s.items)
            if (item.levelId == Level(id)->number) return item;
        static RecordsItem none;
        ADD_FAILURE() << "no item for " << plat::Utf16ToUtf8(id);
        return none;
    }
    // Ticks until the records ask for nothing more (each answer is a tick or a few).
    bool TickUntilDone() {
        // Both conditions are needed: the queue can be empty while the last request is still out.
        // A failed answer ends the wait as well, since it empties the queue.
        return PollFor([&] {
            TickRecordsScreen();
            return RecordsRequested.empty() && !RecordsTick.requestPending;
        });
    }
    // Builds a summary stamped with the present time, so it counts as fresh and is not asked for
    // again. Times are in milliseconds, and a rank of 0 means the player is not on the table. The
    // local s hides the fixture's screen of the same name.
    static WorldTableSummary Standing(int32_t total, int32_t rank, int32_t own, int32_t best, const char16_t* bestName,
                                      int32_t second = 0, const char16_t* secondName = u"") {
        WorldTableSummary s;
        s.madeAt = plat::TimeMs();
        s.totalRuns = total;
        s.ownRank = rank;
        s.ownMs = own;
        s.bestMs = best;
        s.bestName = bestName;
        s.bestIsMine = rank == 1;
        s.secondMs = second;
        s.secondName = secondName;
        return s;
    }
    // The text form of the score key is the key of WorldTableSummaries; a summary stored under any
    // other text would not be found for its level.
    std::u16string KeyOf(const char16_t* id) {
        return std::u16string(TheCatalogue().ScoreKeyOf(Level(id)).KeyText().View());
    }
};

TEST_F(RecordsController, AnEmptyCatalogueSaysSoAndFocusesBack) {
    // Takes away the levels SetUp loaded. It has to come before the state change, which builds the
    // list and the queue from the catalogue.
    TheCatalogue().Reload({});
    SetFrontEndState(kStateRecords);
    ASSERT_EQ(CurrentScreen(), &RecordsScreen);
    EXPECT_TRUE(s.items.empty());
    EXPECT_EQ(s.summary, u"0 of 0 flown");
    EXPECT_EQ(s.emptyMessage, u"No levels found.");
    EXPECT_EQ(s.FocusedWidget()->id, kRecordsBack);
    EXPECT_TRUE(RecordsRequested.empty());
}

TEST_F(RecordsController, LevelsAreGroupedByPackWithBestsPlacesAndTotals) {
    // Local runs are in tenths of a second and world times in milliseconds: 234 is shown as 23.4s,
    // and 23408 as 23.41s.
    AddRun(Level(u"rock"), 234, 1000, u"Bea", false);
    AddRun(Level(u"melt"), 1831, 1000, u"Bea", false);
    WorldTableSummaries[KeyOf(u"rock")] = Standing(31, 1, 23408, 23408, u"Bea", 23828, u"Kit");
    // The total is 5 but there is no best time or holder, and the row still says "No runs yet":
    // the total alone does not make a table count as having runs.
    WorldTableSummaries[KeyOf(u"core")] = Standing(5, 0, 0, 0, u"");  // a table with no runs
    // Rank 13 in a table of 12 is on purpose. The total is raised to the rank, which gives "13th
    // of 13".
    WorldTableSummaries[KeyOf(u"melt")] = Standing(12, 13, 183100, 90140, u"Kit & Joan");
    SetFrontEndState(kStateRecords);
    ASSERT_EQ(s.items.size(), 3u);
    EXPECT_EQ(s.title, u"Records");
    EXPECT_EQ(s.kicker, u"Bea / every level");
    EXPECT_EQ(s.summary, u"2 of 3 flown / 1 world first") << "a world first hides the count of tables";
    EXPECT_TRUE(s.items[0].header);
    EXPECT_EQ(s.items[0].groupNote, u"1 of 2 flown");
    EXPECT_FALSE(s.items[1].header);
    EXPECT_TRUE(s.items[2].header);
    EXPECT_EQ(s.items[2].groupNote, u"1 of 1 flown");
    EXPECT_EQ(s.items[2].packTitle, u"Icebound");
    EXPECT_EQ(s.items[2].modeCaption, u"Co-op / 3 items");

    const RecordsItem& rock = Item(u"rock");
    EXPECT_EQ(rock.yourBest, u"23.4s");
    EXPECT_EQ(rock.worldPlace, u"1st of 31");
    EXPECT_TRUE(rock.worldFirst && rock.yours);
    EXPECT_EQ(rock.worldBest, u"23.41s");
    // The lead is the second time less the best: 23828 - 23408 = 420 ms, shown as 0.42s.
    EXPECT_EQ(rock.sentence, u"The world's fastest is yours: 23.41s, 0.42s ahead of Kit.");
    const RecordsItem& core = Item(u"core");
    EXPECT_EQ(core.yourBest, u"");
    EXPECT_EQ(core.worldNote, u"No runs yet");
    EXPECT_EQ(core.holder, u"");
    EXPECT_EQ(core.worldPlace, u"");
    const RecordsItem& melt = Item(u"melt");
    EXPECT_EQ(melt.worldPlace, u"13th of 13") << "a rank past the total counts as the total";
    EXPECT_EQ(melt.holder, u"Kit & Joan");
    EXPECT_FALSE(melt.yours);
    // The gap is 183100 - 90140 = 92960 ms, shown as 92.96s.
    EXPECT_EQ(melt.sentence, u"Your 183.10s is 13th of 13 on the world's table, 92.96s behind the fastest: 90.14s by "
                             u"Kit & Joan.");
    EXPECT_EQ(s.hints, std::vector<std::u16string>{u"Register a name online and your runs go on the world's tables."});

    g_Settings.sendScores = 0;
    // With rock at rank 2 no world first is left, so the summary falls back to counting the tables
    // the player is on: rock and melt. Core, at rank 0, does not count.
    WorldTableSummaries[KeyOf(u"rock")] = Standing(31, 2, 23408, 22000, u"Kit");
    BuildRecords(false);
    EXPECT_EQ(s.summary, u"2 of 3 flown / on 2 world tables");
    EXPECT_EQ(s.hints, std::vector<std::u16string>{u"Your runs are not sent to the world's tables: Options turns it on."});
}

// The sentence is checked without a screen, from a local best in tenths, a standing that may be
// null, and whether the table is being asked for. A player on the table is quoted with the table's
// own time to two decimals (25000 gives 25.00s); one who is not is quoted with the local best to
// one (250 gives 25.0s).
TEST_F(RecordsController, TheSentenceSaysWhereThePlayerStands) {
    const WorldTableSummary alone = Standing(1, 1, 20000, 20000, u"Bea");
    // Here the player's 21000 is less than the table's best of 22000, so the gap would be
    // negative. The sentence then gives the place and leaves out the gap and the holder.
    const WorldTableSummary ahead = Standing(9, 3, 21000, 22000, u"Kit");  // a faster run not yet on the table
    // 25000 - 21040 = 3960 ms, the "3.96s behind" in the expected sentence.
    const WorldTableSummary behind = Standing(9, 3, 25000, 21040, u"Kit");
    const WorldTableSummary unplaced = Standing(9, 0, 0, 21040, u"Kit");
    const WorldTableSummary nobody = Standing(0, 0, 0, 0, u"");
    struct Case {
        int32_t best;
        const WorldTableSummary* standing;
        bool asked;
        const char16_t* sentence;
    } cases[] = {
        {0, nullptr, false, u"Not flown yet."},
        {0, nullptr, true, u"Not flown yet. Asking the server where the world stands."},
        {233, nullptr, false, u"Your best here is 23.3s."},
        {200, &alone, false, u"The world's fastest is yours: 20.00s, and the only run on its table."},
        {210, &ahead, false, u"Your 21.00s is 3rd of 9 on the world's table."},
        {250, &behind, false, u"Your 25.00s is 3rd of 9 on the world's table, 3.96s behind the fastest: 21.04s by Kit."},
        {0, &unplaced, false, u"Not flown yet. The world's fastest is 21.04s by Kit."},
        {250, &unplaced, false, u"Your best here is 25.0s, and is not on the world's table. The world's fastest is 21.04s by Kit."},
        {250, &nobody, false, u"Your best here is 25.0s, and is not on the world's table. Nobody's run is on the world's table yet."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeWorldStanding(c.best, c.standing, c.asked).View(), std::u16string_view(c.sentence)) << c.best;
}

TEST_F(RecordsController, MissingFailedAndOldTablesAreAskedForAndShownAsAsked) {
    WorldTableSummaries[KeyOf(u"rock")] = Standing(3, 0, 0, 20000, u"Kit");
    WorldTableSummary failed;
    failed.failed = true;
    // Stamped as new, so that only the failed flag, and not its age, can be the reason core is
    // asked for again.
    failed.madeAt = plat::TimeMs();
    WorldTableSummaries[KeyOf(u"core")] = failed;
    SetFrontEndState(kStateRecords);
    EXPECT_EQ(RecordsRequested, (std::vector<int32_t>{Level(u"core")->number, Level(u"melt")->number}))
        << "a fresh table is not asked for again; a failed one is";
    EXPECT_EQ(Item(u"core").worldNote, u". . .") << "a failed table counts as missing";
    EXPECT_EQ(Item(u"melt").worldNote, u". . .");
    EXPECT_EQ(Item(u"rock").worldBest, u"20.00s");
    EXPECT_EQ(Item(u"core").sentence, u"Not flown yet. Asking the server where the world stands.");

    // Moves rock's table back by 60000 ms. Core and melt are already queued, so a size of exactly
    // 3 also shows that asking again queues no level twice.
    WorldTableSummaries[KeyOf(u"rock")].madeAt = plat::TimeMs() - 60000;
    RequestRecordsTables();
    EXPECT_EQ(RecordsRequested.size(), 3u) << "a table older than a minute is asked for again";

    // The queue holds three levels at this point, so sample content has to empty it and not merely
    // add nothing.
    RecordsSample = true;
    RequestRecordsTables();
    EXPECT_TRUE(RecordsRequested.empty()) << "sample content asks for nothing";
}

TEST_F(RecordsController, TheSampleFillsEveryLevelWithMadeUpStandings) {
    // Set before the records are entered, because the screen is filled on entry. The test adds no
    // run and no summary, so the times and places checked below come from the sample.
    RecordsSample = true;
    SetFrontEndState(kStateRecords);
    ASSERT_EQ(s.items.size(), 3u);
    EXPECT_EQ(s.kicker, u"Bea / every level");
    EXPECT_EQ(s.items[0].yourBest, u"18.4s");
    EXPECT_EQ(s.items[0].worldPlace, u"1st of 31");
    EXPECT_EQ(s.items[1].worldPlace, u"4th of 32");
    EXPECT_EQ(s.items[2].yourBest, u"") << "every third level is not flown";
    EXPECT_EQ(s.items[2].worldBest, u"20.20s");
    EXPECT_EQ(s.summary, u"2 of 3 flown / 1 world first");
    EXPECT_TRUE(s.hints.empty());
}

// Tables come one at a time and each refresh keeps the focus; a server that keeps no tables
// stops the asking and says so once; a table asked over by another screen is asked again and
// kept for its own level.
TEST_F(RecordsController, WorldTablesArriveOneByOneAndAFailureStopsTheQueue) {
    Serve(u"rock", 200,
          R"({"table":"t","count":31,"rows":[{"rank":1,"player":"p1","name":"choc41","ms":23408},)"
          R"({"rank":2,"player":"p2","name":"Kit","ms":24016}]})");
    Serve(u"core", 200, R"({"table":"t","count":0,"rows":[]})");
    Serve(u"melt", 200, R"({"table":"t","count":1,"rows":[{"rank":1,"player":"p3","name":"Joan","ms":90140}]})");
    StartServer();
    // Entering the records queues the three levels in catalogue order, with rock first. The later
    // parts of this test rely on that order.
    SetFrontEndState(kStateRecords);
    ASSERT_EQ(RecordsRequested.size(), 3u);
    s.Focus(Level(u"core")->number);
    // Kept to compare by address: a refresh has to update the rows in place, since rows built anew
    // would be other widgets.
    const CUIWidget* focused = s.FocusedWidget();

    // Another screen asks for another table while the records wait for theirs.
    TickRecordsScreen();
    // The other screen's request only tests something if the records' own is still out, so this
    // checks that one tick has sent it and not yet finished it.
    ASSERT_TRUE(RecordsTick.requestPending);
    // Both screens go through the same score service. If melt's answer were kept for the level the
    // records were waiting on, rock would show 90.14s and Joan in place of 23.41s.
    TheScoreService().RequestTable(ServerUrl(), TheCatalogue().ScoreKeyOf(Level(u"melt")), "");
    ASSERT_TRUE(TickUntilDone());
    EXPECT_EQ(s.FocusedWidget(), focused) << "refreshes keep the rows and the focus";
    EXPECT_EQ(Item(u"rock").worldBest, u"23.41s");
    EXPECT_EQ(Item(u"rock").holder, u"choc41");
    EXPECT_EQ(Item(u"core").worldNote, u"No runs yet");
    EXPECT_EQ(Item(u"melt").worldBest, u"90.14s");
    EXPECT_EQ(Item(u"melt").holder, u"Joan") << "each table kept under its own level";
    EXPECT_EQ(WorldTableSummaries.size(), 3u);

    // Without this the three tables are still fresh and nothing would be queued on the way back
    // in.
    WorldTableSummaries.clear();
    // Only rock fails. Core and melt would still answer 200, so their staying empty shows that the
    // queue was dropped and not that they failed too.
    Serve(u"rock", 503, "busy");
    // Leaving for the main menu and coming back makes the records be entered anew, which fills the
    // queue and starts the asking again.
    SetFrontEndState(kStateMainMenu);
    SetFrontEndState(kStateRecords);
    ASSERT_TRUE(TickUntilDone());
    EXPECT_TRUE(RecordsRequested.empty()) << "a failing server is not asked for the rest";
    ASSERT_FALSE(s.hints.empty());
    EXPECT_NE(s.hints.front().find(u"503"), std::u16string::npos) << plat::Utf16ToUtf8(s.hints.front());
    EXPECT_EQ(Item(u"core").worldNote, u"") << "no longer asked: nothing shown";
    EXPECT_EQ(Item(u"core").sentence, u"Not flown yet.");

    // A 404 is told apart from other failures: it gets a sentence of its own, where the 503 above
    // showed its number in the hint.
    Serve(u"rock", 404, "");
    SetFrontEndState(kStateMainMenu);
    SetFrontEndState(kStateRecords);
    ASSERT_TRUE(TickUntilDone());
    EXPECT_EQ(s.hints.front(), u"This server keeps no world tables");
    EXPECT_EQ(std::count(s.hints.begin(), s.hints.end(), u"This server keeps no world tables"), 1) << "said once";
}

// A refresh over other levels (the packs changed while the records showed) builds the screen
// again, even with as many levels as before; over the same levels it keeps the rows.
TEST_F(RecordsController, ARefreshKeepsTheRowsOnlyOverTheSameLevels) {
    SetFrontEndState(kStateRecords);
    s.Focus(Level(u"melt")->number);
    const CUIWidget* melt = s.FocusedWidget();
    BuildRecords(true);
    EXPECT_EQ(s.FocusedWidget(), melt);
    // Three levels replace three, so a refresh that compared only the number of rows would keep
    // the old ones. The melt pointer is not used after this.
    LoadPacks({WritePack(root / "packs/c", "pack-c", "Reactor", {{"x", "X"}, {"y", "Y"}, {"z", "Z"}})});
    BuildRecords(true);
    ASSERT_EQ(s.items.size(), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        // Widget i stands for item i and its id is the level's number. Pack headers are a flag on
        // the first item of a pack, not rows of their own, so they do not shift the index.
        const CUIWidget* row = s.WidgetAt(i);
        EXPECT_EQ(row->id, s.items[static_cast<size_t>(i)].levelId) << "each row shows its own level";
    }
    EXPECT_EQ(s.items[0].name, u"X");
    EXPECT_EQ(s.FocusedLevel(), static_cast<uint32_t>(Level(u"x")->number)) << "the focus falls back to the first";
}

TEST_F(RecordsController, TheLevelBehindFollowsTheFocusOnlyOnceItRests) {
    BuildTrigTables();
    // The packs get the built-in levels' pictures, so that their levels can be flown.
    for (const char* pack : {"packs/a", "packs/b"}) {
        for (const char* file : {"classic.tiles.json", "atlas.png", "atlas.mask.png"}) {
            std::filesystem::copy_file(std::filesystem::path(FYQ_BUILD_DIR) / "levels" / file, root / pack / file);
        }
    }
    // SetUp loaded these packs before the pictures were copied in, so they are loaded again here.
    LoadPacks({root / "packs/a", root / "packs/b"});
    RecordsSample = false;
    SetFrontEndState(kStateRecords);
    RecordsRequested.clear();  // no tables in this test
    // Fixed before the first tick, so the time the focus has rested grows only by the steps this
    // test makes, however slow the machine is.
    plat::SetFixedClock(true);
    const auto behind = [] { return TheBackdrop.active ? plat::Utf16ToUtf8(TheBackdrop.level.View()) : std::string(); };
    TickRecordsScreen();
    // The key follows the focus at once, while the level behind starts only after the rest; the
    // two are checked apart.
    EXPECT_EQ(BackdropLevelKey.View(), u"rock");
    EXPECT_EQ(behind(), "");
    // Each stop lasts 300'000'000, short of the 500'000'000 needed, but the two together come to
    // 600'000'000. If a move did not start the count again, a level would appear on the second
    // pass.
    for (int32_t i = 0; i < 2; ++i) {
        plat::AdvanceFixedClock(300'000'000);
        s.Act(kActionDown);
        TickRecordsScreen();
        EXPECT_EQ(behind(), "") << "moving on before it rests shows nothing new";
    }
    EXPECT_EQ(BackdropLevelKey.View(), u"melt");
    // One step short of the limit shows nothing; the 1'000'000 added next reaches exactly
    // 500'000'000, which is enough.
    plat::AdvanceFixedClock(499'000'000);
    TickRecordsScreen();
    EXPECT_EQ(behind(), "");
    plat::AdvanceFixedClock(1'000'000);
    TickRecordsScreen();
    EXPECT_EQ(behind(), "melt") << "the level in focus is the one flown behind the records";
    s.Act(kActionUp);
    // This tick lets the controller see the new focus and start its count. Without it the count
    // would start only at the tick after the clock has moved, and core would not show yet.
    TickRecordsScreen();
    plat::AdvanceFixedClock(500'000'000);
    TickRecordsScreen();
    EXPECT_EQ(behind(), "core") << "and it follows the focus on";
}

TEST_F(RecordsController, RoadsOutOfTheRecords) {
    SetFrontEndState(kStateRecords);
    const int32_t core = Level(u"core")->number;
    // A level row's widget id is its level's number, so the outcome itself says which table to
    // open.
    HandleScreenOutcome(&RecordsScreen, UIOutcome{kOutcomeAccepted, core, 0, 0});
    ASSERT_EQ(FrontEndState, kStateLevelTable) << "a level row opens its table";
    EXPECT_EQ(TableLevel, core);
    EXPECT_TRUE(TableWorldTab);
    EXPECT_EQ(TableScreen.title, u"Core Breach");
    HandleScreenOutcome(&TableScreen, UIOutcome{kOutcomeBack, 0, 0, 0});
    ASSERT_EQ(FrontEndState, kStateRecords) << "Back on a table opened from the records returns to them";
    EXPECT_EQ(s.FocusedLevel(), static_cast<uint32_t>(core)) << "on the level left";

    s.Focus(Level(u"melt")->number);
    // Here the outcome carries the button's id, so the level has to come from the row in focus,
    // which is why melt is focused first.
    HandleScreenOutcome(&RecordsScreen, UIOutcome{kOutcomeAccepted, kRecordsOpenTable, 0, 0});
    EXPECT_EQ(FrontEndState, kStateLevelTable);
    EXPECT_EQ(TableLevel, Level(u"melt")->number);
    // Accepting the Back button and the plain Back outcome used earlier must lead to the same
    // place; the records' own two ways out are checked in the same manner below.
    HandleScreenOutcome(&TableScreen, UIOutcome{kOutcomeAccepted, kTableBack, 0, 0});
    EXPECT_EQ(FrontEndState, kStateRecords);
    HandleScreenOutcome(&RecordsScreen, UIOutcome{kOutcomeBack, 0, 0, 0});
    EXPECT_EQ(FrontEndState, kStateMainMenu);
    SetFrontEndState(kStateRecords);
    HandleScreenOutcome(&RecordsScreen, UIOutcome{kOutcomeAccepted, kRecordsBack, 0, 0});
    EXPECT_EQ(FrontEndState, kStateMainMenu);
}

// The table steps on to the next level with E (and back with Q): Back returns to the records on
// the level the table showed last, not the one it was opened on.
TEST_F(RecordsController, BackFromATableSteppedOnReturnsToTheLevelItShowedLast) {
    SetFrontEndState(kStateRecords);
    const int32_t rock = Level(u"rock")->number;
    HandleScreenOutcome(&RecordsScreen, UIOutcome{kOutcomeAccepted, rock, 0, 0});
    ASSERT_EQ(FrontEndState, kStateLevelTable);
    HandleScreenOutcome(&TableScreen, TableScreen.Act(kActionPageForward));
    // If the table had not stepped on, the last check would pass while proving nothing, so the
    // test stops here instead.
    ASSERT_NE(TableLevel, rock) << "E did not step the table on";
    const int32_t shown = TableLevel;
    HandleScreenOutcome(&TableScreen, TableScreen.Act(kActionBack));
    ASSERT_EQ(FrontEndState, kStateRecords);
    EXPECT_EQ(s.FocusedLevel(), static_cast<uint32_t>(shown)) << "the records came back on the level the table was opened on";
}

// A run kept with its ghost on this machine is raced from the records: its table, this machine's
// tab, the run; the level flies with the ghost beside the ship. Play flies it alone.
TEST_F(RecordsController, AKeptGhostIsRacedAndALevelPlayedFromTheRecords) {
    const std::filesystem::path packs = std::filesystem::path(FYQ_BUILD_DIR) / "builtin-packs";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(packs)) files.push_back(entry.path());
    // A directory is listed in no set order; sorting gives the catalogue the same order on each
    // run.
    std::sort(files.begin(), files.end());
    LoadPacks(files);
    CLevelObject* rock = Level(u"rock-garden");
    CLevelObject* other = Level(u"corridor");
    ASSERT_TRUE(rock && other);
    Ghost ghost;
    MakeTestGhost(ghost, rock->id, TheCatalogue().PackAt(rock->pack).id, RepeatedId('a'), 300, 301, 1);
    // The run and its ghost are tied only by the file's path: the level id, the time 24 and the
    // 1000 given here must be repeated in GhostFilePath below, or the run would be listed without
    // a ghost.
    AddRun(rock, 24, 1000, u"Bea", false);
    CTString message;
    ASSERT_TRUE(ghost.SaveFile(GhostFilePath(rock->id, 24, 1000), message)) << plat::Utf16ToUtf8(message.View());

    SetFrontEndState(kStateRecords);
    HandleScreenOutcome(&RecordsScreen, UIOutcome{kOutcomeAccepted, rock->number, 0, 0});
    ASSERT_EQ(FrontEndState, kStateLevelTable);
    // The table opens on the world's tab; a page step of -1 turns it to this machine's, where the
    // kept run is listed.
    HandleScreenOutcome(&TableScreen, UIOutcome{kOutcomePage, kTableTabs, -1, 0});
    ASSERT_FALSE(TableWorldTab);
    ASSERT_EQ(TableScreen.runs.size(), 1u);
    EXPECT_TRUE(TableScreen.runs[0].hasGhost);
    // Id 1 picks the only run listed, runs[0].
    HandleScreenOutcome(&TableScreen, UIOutcome{kOutcomeAccepted, 1, 0, 0});
    EXPECT_EQ(FrontEndState, kStateFlying) << plat::Utf16ToUtf8(TableNote.View()) << plat::Utf16ToUtf8(LevelSelectNotice.View());
    EXPECT_TRUE(RaceGhostShown) << "the kept run flies beside the ship";
    EXPECT_EQ(LastFlownLevel, rock->number);
    // The first flight is ended before the records are entered again, so the second one starts
    // from the menus and its RaceGhostShown is its own.
    CloseLevel(kStateMainMenu);

    SetFrontEndState(kStateRecords);
    s.Focus(other->number);
    // As with the table button, the outcome names only Play, so the level flown is the one focused
    // on the line before.
    HandleScreenOutcome(&RecordsScreen, UIOutcome{kOutcomeAccepted, kRecordsPlay, 0, 0});
    EXPECT_EQ(FrontEndState, kStateFlying) << plat::Utf16ToUtf8(LevelSelectNotice.View());
    EXPECT_FALSE(RaceGhostShown) << "Play flies the level alone";
    EXPECT_EQ(LastFlownLevel, other->number);
    EXPECT_EQ(BackdropLevelKey.View(), u"corridor");
    CloseLevel(kStateMainMenu);
}

}  // namespace
