// A level's table filled from this machine's table and from the world's through the scores
// client (a loopback server plays the online one): waiting, rows, failures, answers that come
// after the player moved on, stepping levels, racing runs, and the level select's panel.
#include <gtest/gtest.h>

#include "FlowTestSupport.h"
#include "diagnostics/ScoreFixtures.h"
#include "diagnostics/TestHttpServer.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LevelTableController.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/WorldTableQueue.h"
#include "online/Hashing.h"
#include "online/Outbox.h"
#include "online/ScoreService.h"
#include "online/ServerAddress.h"
#include "screens/LevelSelectScreen.h"
#include "screens/ScreenLook.h"
#include "screens/TableScreen.h"
#include "support/ClosedPort.h"
#include "ui/UIKit.h"
#include "ui/UISink.h"

namespace {

using namespace flow_test;

struct LevelTableController : FlowTest {
    CTableScreen& s = TableScreen;
    TestHttpServer server;
    CTString savedUrl;
    void SetUp() override {
        FlowTest::SetUp();
        TableLevel = 0;
        TableWorldTab = false;
        // No level focused on a level select an earlier test built.
        LevelSelectScreen.Clear();
        LevelSelectScreen.ClearWidgets();
        TableNote.Empty();
        GhostFetchPending = false;
        WorldTableSummaries.clear();
        // The score service keeps the table asked for last, answer and all, from test to test:
        // asking for the table of no level (of an address that refuses at once) forgets it.
        TheScoreService().RequestTable(fyqtest::ClosedServerUrl(), ScoreKey(), std::string());
        savedUrl = ReadServerUrl();
        LoadPacks({WritePack(root / "packs/a", "pack-a", "Quorvane", {{"rock", "Rock Garden"}, {"core", "Core Breach"}}),
                   WritePack(root / "packs/b", "pack-b", "Icebound", {{"melt", "Meltwater"}})});
    }
    void TearDown() override {
        server.Stop();
        ReadServerUrl() = savedUrl;
        FlowTest::TearDown();
    }
    void Serve(const char16_t* levelId, int status, const std::string& body) {
        const ScoreKey key = TheCatalogue().ScoreKeyOf(Level(levelId));
        server.SetRoute(plat::FormatA("/api/v1/scores?pack=%s&level=%s&level_major=%d&tileset_major=%d&physics=%d",
                                      plat::Utf16ToUtf8(key.packId.View()).c_str(),
                                      plat::Utf16ToUtf8(key.levelId.View()).c_str(), key.levelMajor, key.tilesetMajor,
                                      key.physics),
                        status, body);
    }
    void StartServer() {
        ASSERT_TRUE(server.Start());
        ReadServerUrl() = CTString(plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u", unsigned(server.Port()))));
    }
    // The level's world table built, and built again once the score service has what was waited for.
    template <class Done>
    bool BuildTableOnce(const char16_t* levelId, Done done) {
        TableLevel = Level(levelId)->number;
        BuildLevelTable(0);
        if (!PollFor(done)) return false;
        BuildLevelTable(0);
        return true;
    }
    bool BuildTableAnswered(const char16_t* levelId) {
        return BuildTableOnce(levelId, [] { return TheScoreService().TableView().answered; });
    }
    // The world tab of the level's table opened as the game opens it, until it shows that many rows.
    bool OpenWorldTable(const char16_t* levelId, size_t rows) {
        TableWorldTab = true;
        TableLevel = Level(levelId)->number;
        SetFrontEndState(kStateLevelTable);
        return RepositoryFlow::PollUntil([this, rows] {
            PollTableResults();
            return s.runs.size() == rows;
        });
    }
    bool BuildTableRefused(const char16_t* levelId) {
        return BuildTableOnce(levelId, [] { return !TheScoreService().TableView().message.IsEmpty(); });
    }
    std::vector<std::u16string> Names() const {
        std::vector<std::u16string> names;
        for (const TableRun& run : s.runs) names.push_back(run.name);
        return names;
    }
};

TEST_F(LevelTableController, OrdinalSuffixes) {
    struct Case {
        int32_t n;
        const char16_t* suffix;
    } cases[] = {{1, u"st"},  {2, u"nd"},  {3, u"rd"},  {4, u"th"},   {11, u"th"},  {12, u"th"}, {13, u"th"},
                 {21, u"st"}, {22, u"nd"}, {23, u"rd"}, {102, u"nd"}, {111, u"th"}, {112, u"th"}, {0, u"th"}};
    for (const Case& c : cases) EXPECT_EQ(std::u16string(OrdinalSuffix(c.n)), c.suffix) << c.n;
}

TEST_F(LevelTableController, ThisMachinesTableListsAtMostTenRunsNamedAndTimed) {
    for (uint32_t i = 0; i < 12; ++i) AddRun(Level(u"core"), 200 + i, 1000 + i, i == 0 ? u"" : u"Kit", i == 1);
    TableLevel = Level(u"core")->number;
    BuildLevelTable(0);
    EXPECT_EQ(s.title, u"Core Breach");
    EXPECT_EQ(s.subtitle, u"Quorvane / level 2 of 3");
    EXPECT_EQ(s.cornerText, u"This machine's fastest");
    ASSERT_EQ(s.runs.size(), 10u);
    EXPECT_EQ(s.runs[0].name, u"(nobody)");
    EXPECT_EQ(s.runs[0].time, u"20.0s");
    EXPECT_FALSE(s.runs[0].hasGhost);
    EXPECT_TRUE(s.runs[1].hasGhost);
    EXPECT_EQ(s.FocusedRun(), 1u);

    // A run whose ghost file is missing cannot be raced: the note says so, the run stays focused.
    RaceTableRun(3);
    EXPECT_EQ(TableNote.View(), u"No ghost was kept of that run");
    EXPECT_EQ(s.FocusedRun(), 3u);
    EXPECT_EQ(s.noteLines.front(), u"No ghost was kept of that run");
    RaceTableRun(2);  // a file that is not a ghost
    EXPECT_EQ(TableNote.View(), u"That ghost could not be read");
    EXPECT_FALSE(RaceGhostShown);
}

TEST_F(LevelTableController, StepsWrapRoundTheListAndALostLevelFallsBack) {
    struct Case {
        int32_t from, step, to;
    } cases[] = {{1, 1, 2}, {3, 1, 1}, {1, -1, 3}, {2, -1, 1}, {99, 1, 2}};
    for (const Case& c : cases) {
        TableLevel = c.from;
        StepTableLevel(c.step);
        EXPECT_EQ(TableLevel, c.to) << c.from << " by " << c.step;
    }
    TableLevel = 99;
    BuildLevelTable(0);
    EXPECT_EQ(TableLevel, 1) << "a level no longer listed falls back to the first";
    EXPECT_EQ(s.emptyText, u"Nobody has finished this one yet.");

    LoadPacks({});
    BuildLevelTable(5);
    EXPECT_EQ(s.title, u"High scores");
    EXPECT_EQ(s.emptyText, u"No levels found.");
    EXPECT_EQ(s.FocusedWidget()->id, kTableBack);
}

// The world's table as the server answers it, one table of cases.
TEST_F(LevelTableController, TheWorldTabWaitsThenShowsRowsOrWhyThereAreNone) {
    Serve(u"rock", 200,
          R"({"table":"t","count":143,"rows":[{"rank":1,"player":"p1","name":"choc41","ms":23408,"score":"aa"},)"
          R"({"rank":2,"player":"p2","name":"Kit","ms":24016,"score":"bb"}],)"
          R"("yours":{"rank":143,"player":"me","name":"Bea","ms":41200,"score":"cc"},)"
          R"("pending":{"state":"refused","ms":39880,"reason":"it flew through a wall"}})");
    Serve(u"core", 200, R"({"table":"t","count":1,"rows":[]})");
    Serve(u"melt", 503, "busy");
    StartServer();
    TableWorldTab = true;
    struct Case {
        const char16_t* level;
        std::vector<std::u16string> names;
        std::u16string empty, corner;
    } cases[] = {
        {u"rock", {u"choc41", u"Kit", u"Bea"}, u"", u"143 runs / every one replayed by the server"},
        {u"core", {}, u"Nobody's run is on this table yet.", u"1 run / every one replayed by the server"},
        {u"melt", {}, u"", u"Every run replayed by the server"},
    };
    for (const Case& c : cases) {
        TableLevel = Level(c.level)->number;
        BuildLevelTable(0);
        EXPECT_EQ(s.emptyText, u"Asking the server") << plat::Utf16ToUtf8(c.level);
        ASSERT_TRUE(PollFor([&] { return TheScoreService().TableView().answered; }));
        ASSERT_TRUE(PollFor([&] { return !TheScoreService().TableView().message.IsEmpty() || TheScoreService().TableView().answered; }));
        PollTableResults();  // not in the table's state: nothing
        BuildLevelTable(s.FocusedRun());
        EXPECT_EQ(Names(), c.names) << plat::Utf16ToUtf8(c.level);
        EXPECT_EQ(s.cornerText, c.corner) << plat::Utf16ToUtf8(c.level);
        if (!c.empty.empty()) {
            EXPECT_EQ(s.emptyText, c.empty);
        }
        if (std::u16string(c.level) == u"melt") {
            EXPECT_NE(s.emptyText.find(u"503"), std::u16string::npos) << plat::Utf16ToUtf8(s.emptyText);
        }
    }
    ASSERT_TRUE(BuildTableAnswered(u"rock"));
    ASSERT_EQ(s.runs.size(), 3u);
    EXPECT_TRUE(s.runs[2].gapAbove && s.runs[2].mine && s.runs[2].hasGhost) << "the own row comes last, apart";
    EXPECT_EQ(s.noteLines.front(), u"Your 39.88s was not taken: it flew through a wall");
}

// The largest place and count a server can send are drawn bounded, inside their columns; an answer
// with a count below zero is refused in words.
TEST_F(LevelTableController, AHostileServersNumbersStayInTheirColumns) {
    Serve(u"rock", 200,
          R"({"table":"t","count":2147483647,"rows":[{"rank":1,"player":"p1","name":"choc41","ms":23408,"score":"aa"},)"
          R"({"rank":2147483647,"player":"p2","name":"Kit","ms":24016,"score":"bb"}],)"
          R"("yours":{"rank":2147483647,"player":"me","name":"Bea","ms":41200,"score":"cc"}})");
    Serve(u"core", 200, R"({"table":"t","count":-5,"rows":[{"rank":1,"player":"p1","name":"Kit","ms":-1}]})");
    StartServer();
    TableWorldTab = true;
    ASSERT_TRUE(BuildTableAnswered(u"rock"));
    ASSERT_EQ(s.runs.size(), 3u);
    EXPECT_EQ(s.cornerText, u"99999+ runs / every one replayed by the server");
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1920, 1080});
    // The place is drawn from 32 and the name from 102 design units into the row.
    for (const TableRun& run : s.runs) {
        EXPECT_LE(kit.MeasureDesign(kStylePlace, run.place), 102.0 - 32.0 - 8.0) << plat::Utf16ToUtf8(run.place);
    }
    EXPECT_EQ(s.runs[0].place, u"1");
    EXPECT_EQ(s.runs[1].place, u"99999+");
    EXPECT_EQ(s.runs[2].place, u"99999+");
    const WorldTableView panel = MakeWorldTableView(TheScoreService().TableView(), "me");
    ASSERT_EQ(panel.lines.size(), 2u);
    EXPECT_EQ(panel.lines[1].text, u"99999+  Kit");
    EXPECT_EQ(panel.footer, u"World rank 99999+");
    EXPECT_EQ(PlaceAmong(2147483647, 2147483647), u"99999+ of 99999+");
    EXPECT_EQ(PlaceAmong(143, 2147483647), u"143rd of 99999+");
    EXPECT_EQ(PlaceAmong(3, 2), u"3rd of 3");

    ASSERT_TRUE(BuildTableRefused(u"core"));
    EXPECT_TRUE(s.runs.empty()) << "nothing of a malformed answer is drawn";
    EXPECT_EQ(s.cornerText, u"Every run replayed by the server");
    EXPECT_FALSE(s.emptyText.empty());
    EXPECT_EQ(s.emptyText.find(u"-5"), std::u16string::npos);
}

// Numbers no table can hold: a count or place beyond the largest is drawn as the largest, a time
// beyond it refuses the answer; none of them is ever drawn as 0.
TEST_F(LevelTableController, NumbersTooLargeForATableAreCappedOrRefusedNeverZero) {
    Serve(u"rock", 200,
          R"({"table":"t","count":4294967296,"rows":[{"rank":1,"player":"p1","name":"choc41","ms":23408,"score":"aa"},)"
          R"({"rank":99999999999,"player":"p2","name":"Kit","ms":24016,"score":"bb"}],)"
          R"("yours":{"rank":1e300,"player":"me","name":"Bea","ms":41200,"score":"cc"}})");
    Serve(u"core", 200, R"({"table":"t","count":2,"rows":[{"rank":1,"player":"p1","name":"Kit","ms":1e300}]})");
    Serve(u"melt", 200, R"({"table":"t","count":2,"rows":[],"pending":{"state":"refused","ms":4294967296}})");
    StartServer();
    TableWorldTab = true;
    ASSERT_TRUE(BuildTableAnswered(u"rock"));
    EXPECT_EQ(s.cornerText, u"99999+ runs / every one replayed by the server");
    ASSERT_EQ(s.runs.size(), 3u);
    EXPECT_EQ(s.runs[1].place, u"99999+");
    EXPECT_EQ(s.runs[2].place, u"99999+");
    const WorldTableView panel = MakeWorldTableView(TheScoreService().TableView(), "me");
    EXPECT_EQ(panel.footer, u"World rank 99999+");

    for (const char16_t* level : {u"core", u"melt"}) {
        SCOPED_TRACE(plat::Utf16ToUtf8(level));
        ASSERT_TRUE(BuildTableRefused(level));
        EXPECT_TRUE(s.runs.empty());
        for (const std::u16string& note : s.noteLines) EXPECT_EQ(note.find(u"0.00s"), std::u16string::npos);
        EXPECT_EQ(s.emptyText, u"The server's table could not be read");
    }
}

// An answer for a level the player has left is kept for that level and never shown for another.
TEST_F(LevelTableController, AnAnswerAfterThePlayerMovedOnStaysWithItsLevel) {
    Serve(u"rock", 200, R"({"table":"t","count":2,"rows":[{"rank":1,"player":"p1","name":"choc41","ms":23408}]})");
    StartServer();
    LevelSelectScreen.Clear();
    LevelSelectScreen.groups = {{u"Quorvane", {}}};
    for (int32_t n : {1, 2}) {
        LevelSelectItem item;
        item.levelId = n;
        item.title = u"L";
        LevelSelectScreen.groups[0].items.push_back(item);
    }
    LevelSelectScreen.Build(1);
    // The scores client keeps its last answer while the same table is asked again: start from
    // another table so that this test sees its own answer.
    ScoreKey other;
    other.levelId = u"no-such-level";
    TheScoreService().RequestTable(ServerUrl(), other, "");
    ASSERT_TRUE(PollFor([&] { return TheScoreService().TableView().answered; }));
    RequestLevelWorldTable(*Level(u"rock"));
    UpdateLevelSelectWorldStanding();
    // The loopback server may already have answered; until it has, the panel says it is asking.
    if (!TheScoreService().TableView().answered) {
        EXPECT_EQ(LevelSelectScreen.worldPanel.title, u"Asking the server");
    }
    LevelSelectScreen.Focus(2);  // moved on before the answer
    ASSERT_TRUE(PollFor([&] { return TheScoreService().TableView().answered; }));
    UpdateLevelSelectWorldStanding();
    EXPECT_EQ(LevelSelectScreen.worldPanel.levelId, 2);
    EXPECT_TRUE(LevelSelectScreen.worldPanel.lines.empty()) << "level 2's panel shows nothing of level 1's table";
    EXPECT_NE(LevelSelectScreen.worldPanel.title, u"Asking the server") << "level 2 was never asked for";
    LevelSelectScreen.Focus(1);
    UpdateLevelSelectWorldStanding();
    ASSERT_EQ(LevelSelectScreen.worldPanel.lines.size(), 1u) << "the answer was kept for its level";
    EXPECT_EQ(LevelSelectScreen.worldPanel.lines[0].text, u"1  choc41");
    EXPECT_EQ(LevelSelectScreen.worldPanel.lines[0].time, u"23.41s");
    const int before = server.RequestCount();
    RequestLevelWorldTable(*Level(u"rock"));
    EXPECT_EQ(server.RequestCount(), before) << "a summary younger than a minute is not asked for again";
}

// The world tab shows the table before this player's run; the run is finished and sent, and the
// server then has it waiting for its check: the table the player comes back to is asked for again
// and shows the run, not the answer fetched before it.
TEST_F(LevelTableController, TheWorldTableIsAskedForAgainAfterARunIsSent) {
    SetOutboxRoot(Wide(root / "outbox"));
    struct Restored {
        ~Restored() {
            TheScoreService().Stop();
            TheScoreService().Resume();
            OnRunEnded(nullptr);
            SetOutboxRoot(CTString());
            PlayerIdentity().key = IdentityKey();
            SetFrontEndState(kStateMainMenu);
        }
    } restored;
    const ByteVector challenge(32, 7);
    server.SetRoute("/api/v1/players/challenge", 200,
                    "{\"challenge\":\"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\"}");
    server.SetRoute("/api/v1/scores", 202, "{\"outcome\":\"waiting\",\"ms\":2408}");
    const ScoreKey key = TheCatalogue().ScoreKeyOf(Level(u"core"));
    const std::string table = plat::FormatA(
        "/api/v1/scores?pack=%s&level=%s&level_major=%d&tileset_major=%d&physics=%d&player=%s",
        plat::Utf16ToUtf8(key.packId.View()).c_str(), plat::Utf16ToUtf8(key.levelId.View()).c_str(), key.levelMajor,
        key.tilesetMajor, key.physics, kTestScorePlayer);
    server.SetRoute(table, 200, R"({"table":"t","count":0,"rows":[]})");
    StartServer();
    CTString error;
    ASSERT_TRUE(GenerateIdentityKey(PlayerIdentity().key, error)) << Narrow(error);
    PlayerIdentity().SetServer(ServerUrl(), kTestScorePlayer, CTString(u"Kit"));

    TableWorldTab = true;
    TableLevel = Level(u"core")->number;
    SetFrontEndState(kStateLevelTable);
    const auto notes = [this] {
        std::string text = "shows \"" + plat::Utf16ToUtf8(s.emptyText) + "\"";
        for (const std::u16string& line : s.noteLines) text += " / " + plat::Utf16ToUtf8(line);
        return text;
    };
    ASSERT_TRUE(RepositoryFlow::PollUntil([this] { return s.emptyText == u"Nobody's run is on this table yet."; }))
        << "the table before the run never came: " << notes();

    // The run reaches the server, which has it waiting for its check from then on.
    server.SetRoute(table, 200, R"({"table":"t","count":0,"rows":[],"pending":{"state":"waiting","ms":2408}})");
    Ghost run;
    MakeTestGhost(run, key.levelId, key.packId, RepeatedId('a'), 300, 301, 1);
    run.levelEdition.Set(key.levelMajor, 0);
    run.tilesetEdition.Set(key.tilesetMajor, 0);
    run.physics = key.physics;
    OnRunEnded(&run);
    ASSERT_TRUE(RepositoryFlow::PollUntil([] { return TheScoreService().OutboxStatus().sent == 1; }))
        << "the run was never sent: " << Narrow(TheScoreService().OutboxStatus().message);
    const auto waiting = [this] {
        return std::find(s.noteLines.begin(), s.noteLines.end(), u"Your 2.41s is being checked.") != s.noteLines.end();
    };
    EXPECT_TRUE(RepositoryFlow::PollUntil(waiting)) << "the table was not asked for again after the run: " << notes();
}

// A pack's and a level's ids are the pack's own text, and the player's id the server's: each goes
// to the server as one value of the world table's query, adding nothing to it.
TEST_F(LevelTableController, IdsHoldingTheQuerysOwnMarksStayOneValueEach) {
    struct Restored {
        ~Restored() { PlayerIdentity().ForgetServer(ServerUrl()); }
    } restored;
    LoadPacks({WritePack(root / "packs/odd", "odd&player=0000000000000bad#", "Odd", {{"lvl?x=1&physics=9", "Odd"}})});
    const ScoreKey key = TheCatalogue().ScoreKeyOf(Level(u"lvl?x=1&physics=9"));
    server.SetRoute(plat::FormatA("/api/v1/scores?pack=odd%%26player%%3D0000000000000bad%%23&level=lvl%%3Fx%%3D1%%26"
                                  "physics%%3D9&level_major=%d&tileset_major=%d&physics=%d&player=a%%26b%%3Dc%%25d%%23e"
                                  "%%2Bf%%2Fg%%3Fh%%21",
                                  key.levelMajor, key.tilesetMajor, key.physics),
                    200, R"({"table":"t","count":1,"rows":[{"rank":1,"player":"p1","name":"Kit","ms":23408}]})");
    StartServer();
    PlayerIdentity().SetServer(ServerUrl(), "a&b=c%d#e+f/g?h!", CTString(u"Bea"));
    TableWorldTab = true;
    ASSERT_TRUE(BuildTableAnswered(u"lvl?x=1&physics=9"));
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"Kit"})
        << plat::Utf16ToUtf8(s.emptyText) << "; the server was asked for " << server.AskedTargets();
}

// A run the server's table names by something other than a run's id is not asked for: the address
// of its ghost would be the server's to choose.
TEST_F(LevelTableController, ARunNamedByNoRunsIdIsNotFetched) {
    Serve(u"rock", 200, R"({"table":"t","count":1,"rows":[{"rank":1,"player":"p1","name":"Kit","ms":23408,)"
                        R"("score":"../../players/challenge?"}]})");
    StartServer();
    struct Restored {
        ~Restored() { SetFrontEndState(kStateMainMenu); }
    } restored;
    ASSERT_TRUE(OpenWorldTable(u"rock", 1)) << Narrow(CTString(s.emptyText));
    const int asked = server.RequestCount();
    ASSERT_TRUE(s.Focus(1));
    HandleScreenOutcome(&s, UIOutcome{kOutcomeAccepted, kTableRace, 0, 0});
    ASSERT_TRUE(RepositoryFlow::PollUntil([] {
        PollTableResults();
        return !GhostFetchPending;
    }));
    EXPECT_EQ(Narrow(TableNote), "The server's table gives that run an id no run can have");
    EXPECT_EQ(FrontEndState, kStateLevelTable);
    EXPECT_EQ(server.RequestCount(), asked) << server.AskedTargets();
}

TEST_F(LevelTableController, ThePanelOfTheSampleTableHoldsThreeLinesAndTheStanding) {
    const WorldTableView view = MakeWorldTableView(WorldSampleTable(Level(u"rock")), kWorldSamplePlayer);
    ASSERT_EQ(view.lines.size(), 3u);
    EXPECT_EQ(view.lines[0].text, u"1  choc41");
    EXPECT_EQ(view.lines[1].text, u"2  Kit & Joan");
    EXPECT_EQ(view.lines[1].time, u"24.02s");
    EXPECT_EQ(view.footer, u"World rank 143");
    ScoreTableView failed;
    failed.message = u"The server could not be asked: no route";
    EXPECT_EQ(MakeWorldTableView(failed, "").title, u"The server could not be asked: no route");
    failed.noScores = true;
    EXPECT_EQ(MakeWorldTableView(failed, "").title, u"This server keeps no world tables");
    EXPECT_EQ(MakeWorldTableView(ScoreTableView{}, "").title, u"Nobody's run is on it yet");
    const WorldTableSummary summary = MakeLevelWorldTable(WorldSampleTable(Level(u"rock")), kWorldSamplePlayer);
    EXPECT_EQ(summary.bestMs, 23408);
    EXPECT_EQ(summary.secondName, u"Kit & Joan");
    EXPECT_EQ(summary.ownRank, 143);
    EXPECT_FALSE(summary.failed);
}

}  // namespace

namespace {

// The level select's card says what happened in a player's words, not the transfer library's:
// the world table asked of an address nobody answers at.
TEST_F(LevelTableController, AnUnreachableServerIsSaidInWordsOnTheCard) {
    const ScoreKey key = TheCatalogue().ScoreKeyOf(Level(u"rock"));
    TheScoreService().RequestTable(fyqtest::ClosedServerUrl(), key, std::string());
    ASSERT_TRUE(PollFor([] { return !TheScoreService().TableView().message.IsEmpty(); }));
    EXPECT_EQ(MakeWorldTableView(TheScoreService().TableView(), "").title,
              u"The server could not be asked: the server could not be reached");
}

}  // namespace

namespace {

// A player with no name online: the world tab of each level counts the runs waiting for its own
// table, not the runs of every level.
TEST_F(LevelTableController, TheRunsSaidToWaitForATableAreThoseOfItsLevel) {
    SetOutboxRoot(Wide(root / "outbox"));
    struct Restored {
        ~Restored() {
            OnRunEnded(nullptr);
            SetOutboxRoot(CTString());
            SetFrontEndState(kStateMainMenu);
        }
    } restored;
    ReadServerUrl() = fyqtest::ClosedServerUrl();
    const auto finish = [](ScoreKey key, int32_t steps, uint32_t salt) {
        Ghost run;
        MakeTestGhost(run, key.levelId, key.packId, RepeatedId('a'), steps, steps + 1, salt);
        run.levelEdition.Set(key.levelMajor, 0);
        run.tilesetEdition.Set(key.tilesetMajor, 0);
        run.physics = key.physics;
        OnRunEnded(nullptr);
        OnRunEnded(&run);
    };
    const ScoreKey melt = TheCatalogue().ScoreKeyOf(Level(u"melt"));
    ScoreKey elsewhere = melt;  // a level of a pack this machine no longer has
    elsewhere.packId = u"pack-gone";
    elsewhere.levelId = u"bay";
    finish(melt, 300, 1);
    finish(melt, 280, 2);  // takes the slower one's place
    finish(TheCatalogue().ScoreKeyOf(Level(u"core")), 300, 3);
    finish(elsewhere, 300, 4);
    ASSERT_EQ(CountQueuedRuns(), 3u);

    TableWorldTab = true;
    const struct {
        const char16_t* level;
        const char16_t* note;
    } cases[] = {
        {u"core", u"Register a name online: 1 run(s) are waiting to go here."},
        {u"rock", u"Register a name online and your runs go here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(CTString(c.level)));
        TableLevel = Level(c.level)->number;
        SetFrontEndState(kStateLevelTable);
        ASSERT_FALSE(s.noteLines.empty());
        EXPECT_EQ(Narrow(CTString(s.noteLines.back())), Narrow(CTString(c.note)));
    }
}

}  // namespace

namespace {

// "Race this ghost" that races nothing says why, in the table's first note, where the last note
// stood: a listed run the server gave no ghost for, and a run no longer on the table.
TEST_F(LevelTableController, ARaceThatCannotStartSaysWhy) {
    Serve(u"rock", 200,
          R"({"table":"t","count":2,"rows":[{"rank":1,"player":"p1","name":"choc41","ms":23408},)"
          R"({"rank":2,"player":"p2","name":"Kit","ms":24016,"score":"bb"}]})");
    StartServer();
    struct Restored {
        ~Restored() { SetFrontEndState(kStateMainMenu); }
    } restored;
    ASSERT_TRUE(OpenWorldTable(u"rock", 2)) << Narrow(CTString(s.emptyText));
    const struct {
        int32_t widget;
        uint32_t focus;
        const char16_t* note;
    } cases[] = {
        {kTableRace, 1, u"The server gave no ghost of that run to race"},
        {1, 1, u"The server gave no ghost of that run to race"},
        {7, 2, u"That run is not on the table any more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget);
        TableNote = u"an earlier note";
        ASSERT_TRUE(s.Focus(static_cast<int32_t>(c.focus)));
        HandleScreenOutcome(&s, UIOutcome{kOutcomeAccepted, c.widget, 0, 0});
        EXPECT_EQ(FrontEndState, kStateLevelTable);
        EXPECT_FALSE(GhostFetchPending);
        EXPECT_EQ(Narrow(TableNote), Narrow(CTString(c.note)));
        ASSERT_FALSE(s.noteLines.empty());
        EXPECT_EQ(Narrow(CTString(s.noteLines.front())), Narrow(CTString(c.note)));
    }
}

}  // namespace
