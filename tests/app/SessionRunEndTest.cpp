// The end of a run flown by a session's seats: only a seat that finished keeps the run. A race's
// winner puts it on this machine's table and keeps its ghost, the others keep nothing; a team
// that brought every item home keeps it on every machine with the other players' names; a seat
// that leaves the round ends it for everyone, and nobody keeps anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/AppNetplay.h"
#include "app/FrontEndHook.h"
#include "app/Ghost.h"
#include "app/MainLoop.h"
#include "app/ScriptedRun.h"
#include "app/Settings.h"
#include "support/AppTestSupport.h"
#include "world/TextSprite.h"

namespace {

// A session of two named players, as the run's end sees it.
class FakeSession : public IAppNetplay {
public:
    bool SessionExists() override { return true; }
    CTString SeatName(int32_t seat) override { return seat == 0 ? CTString(u"Ana") : CTString(u"Bo"); }
    int32_t LeftSeat(bool& quit) override {
        quit = quitFlag;
        return left;
    }
    void MarkDecided() override { ++decided; }
    int32_t left = -1;
    bool quitFlag = false;
    int32_t decided = 0;
};

std::vector<std::string> BannerTexts() {
    std::vector<std::string> texts;
    for (CLinkedListObject* o = g_World.lists[kListText].GetHead(); o; o = o->next)
        if (auto* text = dynamic_cast<CTextSprite*>(o)) texts.push_back(CTStringA(text->text).c_str());
    return texts;
}

int32_t GhostFilesOf(const CTString& levelId) {
    const std::filesystem::path folder =
        std::filesystem::path(CTStringA(GhostFilePath(levelId, 1, 2)).c_str()).parent_path();
    int32_t files = 0;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    return files;
}

class SessionRunEnd : public ::testing::Test {
protected:
    // Two seats of a session on the level, this machine flying localSeat.
    void Fly(const char16_t* levelId, int32_t localSeat) {
        SetWorldSoundOutput(nullptr);
        CLevelObject* level = catalogue.FindLevel(levelId);
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(LoadLevelForFlight(level));
        ASSERT_TRUE(BuildLevelCollisionField(&catalogue, LevelMask()));
        RunSeed() = 0x5EED3;
        PlayerCount = 2;
        AttachPlayers(2, localSeat, nullptr);
        ASSERT_EQ(g_RunRoster.SeatCount(), 2);
        g_World.ResetClock();
        g_RunClock.Start(&g_World, 0);
        g_Settings.scores.DeleteAll();
        g_Settings.userName = u"Ana";
        LastRunPlace = 0;  // as the level's start leaves it
        fyqtest::TheKeptRuns() = {};
        SetAppNetplay(&session);
        SetRunEndListener(fyqtest::KeepFinishedRun);
        FrontEndState = kStateFlying;
        // Both seats' runs end in the same second here, under one file name.
        std::filesystem::remove_all(
            std::filesystem::path(CTStringA(GhostFilePath(catalogue.levelId, 1, 2)).c_str()).parent_path());
        ghostsBefore = GhostFilesOf(catalogue.levelId);
    }
    // Seat's own drum home after a fifth of a second (the ship flies the seat's place): a run over
    // before a tenth had passed is kept by nobody.
    void RaceWonBy(int32_t seat) {
        for (int32_t step = 0; step < 25; ++step) g_World.Advance(kStepMs, &catalogue, LevelMask());
        const int32_t local = g_RunRoster.LocalSeat();
        g_RunRoster.SetLocalSeat(seat);
        ASSERT_TRUE(StageAtFinish(g_RunRoster, catalogue));
        g_RunRoster.SetLocalSeat(local);
        for (int32_t step = 0; step < 60 && g_RunRoster.FirstFinisher() < 0; ++step)
            g_World.Advance(kStepMs, &catalogue, LevelMask());
        ASSERT_EQ(g_RunRoster.FirstFinisher(), seat);
    }
    int32_t TableRows() {
        CHighScoreLevel* entry = FindMergedScoreLevel(g_Settings.scores, catalogue.CurrentScoreKey());
        return entry ? entry->RunCount() : 0;
    }
    void TearDown() override {
        // A run's end takes the front end to its banner: the tests after this one start on the menus.
        FrontEnd().SetState(kStateMainMenu);
        SetAppNetplay(nullptr);
        SetRunEndListener(nullptr);
        fyqtest::EmptyTheFlownWorld();
        g_Settings.scores.DeleteAll();
    }
    Catalogue& catalogue = fyqtest::BuiltCatalogue();
    FakeSession session;
    int32_t ghostsBefore = 0;
};

TEST_F(SessionRunEnd, ARaceIsKeptByItsWinnerAlone) {
    struct Case {
        int32_t localSeat;
        int32_t winner;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(testing::Message() << "seat " << c.localSeat << ", won by " << c.winner);
        Fly(u"rock-garden", c.localSeat);
        RaceWonBy(c.winner);
        ASSERT_TRUE(FlownRunEnds(true));
        EndOfRun(true);
        const bool won = c.localSeat == c.winner;
        EXPECT_EQ(LastRun.finished, won ? 1 : 0);
        EXPECT_EQ(LastRun.beaten, won ? 0 : 1);
        EXPECT_EQ(TableRows(), won ? 1 : 0);
        EXPECT_EQ(LastRunPlace, won ? 1 : 0);
        EXPECT_EQ(fyqtest::TheKeptRuns().count, won ? 1 : 0);
        EXPECT_EQ(GhostFilesOf(catalogue.levelId) - ghostsBefore, won ? 1 : 0);
        // A session's run is not offered to race against from the result screen.
        EXPECT_TRUE(LastRun.ghost.inputs.empty());
        const std::vector<std::string> banner = BannerTexts();
        ASSERT_FALSE(banner.empty());
        EXPECT_EQ(banner[0], won ? "FINISHED" : (c.winner == 0 ? "PLAYER 1 FINISHED" : "PLAYER 2 FINISHED"));
        if (!won) {
            EXPECT_EQ(std::string(CTStringA(LastRun.winnerName).c_str()), c.winner == 0 ? "Ana" : "Bo");
        }
        // A race's table row names nobody else.
        if (won) {
            EXPECT_TRUE(FindMergedScoreLevel(g_Settings.scores, catalogue.CurrentScoreKey())->FirstRun()->team.empty());
        }
        EXPECT_EQ(session.decided, 1) << "the session is told the run is decided";
        session.decided = 0;
        TearDown();
    }
}

TEST_F(SessionRunEnd, ATeamThatBringsEveryItemHomeKeepsTheRunOnEveryMachine) {
    for (int32_t localSeat : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "seat " << localSeat);
        Fly(u"breakup", localSeat);
        ASSERT_EQ(g_RunRoster.coop, 1);
        ASSERT_GT(g_RunRoster.ItemCount(), 0);
        for (int32_t step = 0; step < 20; ++step) g_World.Advance(kStepMs, &catalogue, LevelMask());
        for (int32_t i = 0; i < g_RunRoster.ItemCount(); ++i) {
            g_RunRoster.Item(i)->state = kTowHome;
            g_RunRoster.Item(i)->deliveredAtStep = 10 + i;
        }
        ASSERT_TRUE(g_RunRoster.IsOver());
        EndOfRun(true);
        EXPECT_EQ(LastRun.finished, 1);
        EXPECT_EQ(LastRunPlace, 1);
        ASSERT_EQ(TableRows(), 1);
        const std::vector<CTString>& team =
            FindMergedScoreLevel(g_Settings.scores, catalogue.CurrentScoreKey())->FirstRun()->team;
        ASSERT_EQ(team.size(), 1u) << "the row names the other players of the team";
        EXPECT_EQ(team[0], CTString(localSeat == 0 ? u"Bo" : u"Ana"));
        EXPECT_EQ(fyqtest::TheKeptRuns().count, 1);
        EXPECT_EQ(GhostFilesOf(catalogue.levelId) - ghostsBefore, 1);
        const Ghost& kept = fyqtest::TheKeptRuns().last;
        ASSERT_EQ(kept.team.size(), 2u);
        EXPECT_EQ(kept.team[0], CTString(u"Ana"));
        EXPECT_EQ(kept.team[1], CTString(u"Bo"));
        const std::vector<std::string> banner = BannerTexts();
        ASSERT_FALSE(banner.empty());
        EXPECT_EQ(banner[0], "ALL ITEMS HOME");
        TearDown();
    }
}

TEST_F(SessionRunEnd, ASeatThatLeavesEndsTheRunAndNobodyKeepsIt) {
    struct Case {
        bool quit;
        const char* line;
    };
    for (const Case c : {Case{false, "PLAYER 2 LEFT"}, Case{true, "PLAYER 2 QUIT"}}) {
        SCOPED_TRACE(c.line);
        Fly(u"rock-garden", 0);
        for (int32_t step = 0; step < 20; ++step) g_World.Advance(kStepMs, &catalogue, LevelMask());
        EXPECT_FALSE(FlownRunEnds(false)) << "nobody has left yet";
        session.left = 1;
        session.quitFlag = c.quit;
        ASSERT_TRUE(FlownRunEnds(false));
        EndOfRun(false);
        EXPECT_EQ(LastRun.finished, 0);
        EXPECT_EQ(LastRun.beaten, 0);
        EXPECT_EQ(TableRows(), 0);
        EXPECT_EQ(fyqtest::TheKeptRuns().count, 0);
        EXPECT_EQ(GhostFilesOf(catalogue.levelId) - ghostsBefore, 0);
        EXPECT_EQ(BannerTexts(), std::vector<std::string>{c.line});
        EXPECT_EQ(session.decided, 1);
        session = FakeSession();
        TearDown();
    }
}

TEST_F(SessionRunEnd, WithoutASessionNoLeftSeatEndsTheRun) {
    Fly(u"rock-garden", 0);
    session.left = 1;
    SetAppNetplay(nullptr);
    EXPECT_FALSE(FlownRunEnds(false));
}

}  // namespace
