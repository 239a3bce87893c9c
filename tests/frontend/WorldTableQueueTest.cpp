// Finished runs queued for the world's table at their end, and the result's line about them.
#include <gtest/gtest.h>

#include "FlowTestSupport.h"
#include "diagnostics/ScoreFixtures.h"
#include "frontend/LevelTableController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/WorldTableQueue.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/OptionsController.h"
#include "foundation/PlayerNotices.h"
#include "online/Hashing.h"
#include "online/IdentityAtStart.h"
#include "online/Outbox.h"
#include "online/ScoreService.h"
#include "online/ServerAddress.h"
#include "screens/FieldScreen.h"

namespace {

using namespace flow_test;

struct WorldTableQueue : FlowTest {
    void SetUp() override {
        FlowTest::SetUp();
        SetOutboxRoot(Wide(root / "outbox"));
        ServerRegistersNoNames = false;
        OnRunEnded(nullptr);
    }
    void TearDown() override {
        OnRunEnded(nullptr);
        SetOutboxRoot(CTString());
        FlowTest::TearDown();
    }
    Ghost Run(int32_t finish, const char16_t* level = u"core") {
        Ghost ghost;
        MakeTestGhost(ghost, CTString(level), CTString(kTestScorePack), RepeatedId('a'), finish, finish + 1, 1);
        return ghost;
    }
};

TEST_F(WorldTableQueue, AFinishedSoloRunIsQueuedAndTheResultSaysItGoes) {
    const Ghost run = Run(300);
    OnRunEnded(&run);
    EXPECT_EQ(CountQueuedRuns(), 1u);
    EXPECT_EQ(LastQueuedRunKey.View(), ScoreKeyOfGhost(run).KeyText().View());
    EXPECT_EQ(RunWorldLine().View(), u"Register a name online and this run goes on the world's table")
        << "no name on the server yet";

    const Ghost slower = Run(400);
    OnRunEnded(nullptr);
    OnRunEnded(&slower);
    EXPECT_EQ(CountQueuedRuns(), 1u) << "the faster run waiting keeps its place";
    EXPECT_TRUE(LastQueuedRunKey.IsEmpty());
    EXPECT_EQ(RunWorldLine().View(), u"Not sent: your faster 2.41s on this table is waiting to go");

    OnRunEnded(nullptr);
    EXPECT_EQ(RunWorldLine().View(), u"") << "the next run's end forgets what the last one queued";
    ServerRegistersNoNames = true;
    OnRunEnded(&run);
    EXPECT_EQ(RunWorldLine().View(), u"") << "a server without names has no world line";
}

// A run as fast as the one waiting does not take its place, and the result says the same time
// waits, not a faster one; a slower run hears of the faster one.
TEST_F(WorldTableQueue, TheResultCallsTheWaitingRunFasterOnlyWhenItIs) {
    const struct {
        const char* what;
        int32_t waiting, flown;
        uint32_t salt;
        const char16_t* line;
    } cases[] = {
        {"the same time", 0, 0, 2, u"Not sent: your run of the same time, 0.01s, is already waiting to go to this table"},
        {"the same time", 300, 300, 2, u"Not sent: your run of the same time, 2.41s, is already waiting to go to this table"},
        {"slower", 300, 301, 1, u"Not sent: your faster 2.41s on this table is waiting to go"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Ghost first = Run(c.waiting);
        OnRunEnded(&first);
        Ghost again = Run(c.flown);
        again.seed += c.salt;  // another run, not the same file again
        OnRunEnded(nullptr);
        OnRunEnded(&again);
        EXPECT_EQ(CountQueuedRuns(), 1u);
        EXPECT_EQ(Narrow(RunWorldLine()), Narrow(CTString(c.line)));
        OnRunEnded(nullptr);
        for (const CTString& path : ListOutbox()) std::filesystem::remove(Narrow(path));
    }
}

TEST_F(WorldTableQueue, RunsThatMayNotBeSentStayHere) {
    struct Case {
        const char* name;
        void (*spoil)(Ghost&);
        int32_t sendScores;
    } cases[] = {
        {"sending is off", [](Ghost&) {}, 0},
        {"no name on the run", [](Ghost& g) { g.name.Empty(); }, 1},
        {"not finished", [](Ghost& g) { g.finish = -1; }, 1},
        {"no level", [](Ghost& g) { g.level.Empty(); }, 1},
        {"no inputs", [](Ghost& g) { g.inputs.clear(); }, 1},
        {"a team's run", [](Ghost& g) { g.seatTracks.resize(2); }, 1},
    };
    for (const Case& c : cases) {
        Ghost run = Run(300);
        c.spoil(run);
        g_Settings.sendScores = c.sendScores;
        OnRunEnded(&run);
        EXPECT_EQ(CountQueuedRuns(), 0u) << c.name;
        EXPECT_TRUE(LastQueuedRunKey.IsEmpty()) << c.name;
    }
    g_Settings.sendScores = 1;
}

// Runs queued in an earlier game, and a loopback server that takes them.
struct QueuedRunsGoOut : WorldTableQueue {
    TestHttpServer server;
    CTString savedServer;
    void SetUp() override {
        WorldTableQueue::SetUp();
        const ByteVector challenge(32, 7);
        server.SetRoute("/api/v1/players/challenge", 200,
                        "{\"challenge\":\"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\"}");
        server.SetRoute("/api/v1/scores", 202, "{\"outcome\":\"waiting\",\"ms\":2408}");
        const std::string named = std::string("{\"player\":\"") + kTestScorePlayer + "\",\"name\":\"Kit\"}";
        server.SetRoute("/api/v1/players", 201, named);
        server.SetRoute("/api/v1/players/rename", 200, named);
        ASSERT_TRUE(server.Start());
        savedServer = ReadServerUrl();
        ReadServerUrl() = UrlOf(server.Port());
        CTString error;
        ASSERT_TRUE(GenerateIdentityKey(PlayerIdentity().key, error)) << Narrow(error);
        const Ghost a = Run(300, u"core"), b = Run(320, u"bay");
        ASSERT_TRUE(QueueRunInOutbox(a, nullptr, nullptr, nullptr));
        ASSERT_TRUE(QueueRunInOutbox(b, nullptr, nullptr, nullptr));
        ASSERT_EQ(CountQueuedRuns(), 2u);
    }
    void TearDown() override {
        TheScoreService().Stop();
        TheScoreService().Resume();
        server.Stop();
        ReadServerUrl() = savedServer;
        OnlineNameWithdrawn = false;
        PendingOnlineAction = 0;
        PlayerIdentity().key = IdentityKey();
        WorldTableQueue::TearDown();
    }
    void Named(const char16_t* name) { PlayerIdentity().SetServer(ServerUrl(), kTestScorePlayer, CTString(name)); }
    bool AllSent() {
        return PollFor([] { return CountQueuedRuns() == 0 && TheScoreService().OutboxStatus().sent >= 2; });
    }
    void RegisterAfterWithdrawal(const std::string& answer);
    // Nothing was queued for the scores client to do, and nothing reached the server.
    void NothingSent(uint32_t jobsBefore, const char* what) {
        EXPECT_EQ(TheScoreService().ChangeCount(), jobsBefore) << what;
        EXPECT_EQ(CountQueuedRuns(), 2u) << what;
        EXPECT_FALSE(server.LastRequest("/api/v1/scores", nullptr, nullptr)) << what;
    }
    // The name screen opened as the game opens it for a name, and "Kit" sent; the server's answer taken.
    void RegisterKit() {
        EXPECT_FALSE(EnsureOnlineName(1));
        ASSERT_EQ(FrontEndState, kStateOnlineName);
        PendingOnlineAction = 0;
        OnlineNameScreen.SetText(u"Kit");
        RegisterName();
        ASSERT_TRUE(PollFor([] {
            PollNameRegistration();
            return !OnlineNameScreen.status.empty() || !OnlineNameScreen.error.empty();
        })) << "the registration never ended";
    }
    // No request that reached the server carried a header the game never sends.
    bool InjectedHeaderArrived() {
        for (const char* path : {"/api/v1/players/challenge", "/api/v1/players", "/api/v1/scores"})
            if (server.LastRequestHeader(path, "x-inj", nullptr)) return true;
        return false;
    }
};

// A player id the server answers a registration with that would add a header of its own to each
// run sent: refused in words, as a name is, and kept nowhere, so no run goes under it.
TEST_F(QueuedRunsGoOut, NotUnderAPlayerIdThatWouldAddAHeader) {
    server.SetRoute("/api/v1/players", 201, R"({"player":"ab\r\nX-Inj: 12345","name":"Kit"})");
    ASSERT_NO_FATAL_FAILURE(RegisterKit());
    EXPECT_EQ(Narrow(OnlineNameScreen.error), "The server gave a player id this game cannot take: a player id has no "
                                              "spaces, control characters or characters beyond ASCII");
    EXPECT_EQ(Narrow(OnlineNameScreen.status), "");
    ASSERT_TRUE(server.LastRequest("/api/v1/players", nullptr, nullptr)) << "the registration never reached the server";
    EXPECT_EQ(PlayerIdentity().FindServer(ServerUrl()), nullptr);
    const uint32_t jobs = TheScoreService().ChangeCount();
    FrontEnd().ConfigureScoresClient();
    NothingSent(jobs, "the id was refused");
    EXPECT_FALSE(InjectedHeaderArrived());
}

// An identity file holding such an id for the server: told at start, and not used.
TEST_F(QueuedRunsGoOut, NotUnderAPlayerIdTheIdentityFileHolds) {
    const CTString file = Wide(root / "identity.json");
    Identity written;
    written.path = file;
    written.key = PlayerIdentity().key;
    written.SetServer(ServerUrl(), "ab\r\nX-Inj: 12345", CTString(u"Kit"));
    CTString error;
    ASSERT_TRUE(SaveIdentityFile(written, error)) << Narrow(error);
    TakePlayerNotices();
    ReadPlayerIdentityAtStart(file, CTString(), false);
    const std::vector<CTString> told = TakePlayerNotices();
    IdentityFilePath() = CTString();
    PlayerIdentity().path = CTString();
    ASSERT_TRUE(PlayerIdentity().key.present) << "the key was not read";
    EXPECT_EQ(PlayerIdentity().FindServer(ServerUrl()), nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(Narrow(told[0]), "Your name online at " + Narrow(NormalizeServerKey(ServerUrl())) +
                                   " was not used: identity.json gives it a player id this game cannot take. A "
                                   "player id has no spaces, control characters or characters beyond ASCII.");
    const uint32_t jobs = TheScoreService().ChangeCount();
    FrontEnd().ConfigureScoresClient();
    NothingSent(jobs, "the file's id was refused");
    EXPECT_FALSE(InjectedHeaderArrived());
}

TEST_F(QueuedRunsGoOut, AtStartUp) {
    Named(u"Kit");
    FrontEnd().ConfigureScoresClient();
    EXPECT_TRUE(AllSent()) << "no run had to finish first";
}

TEST_F(QueuedRunsGoOut, WhenSendingIsTurnedOn) {
    Named(u"Kit");
    g_Settings.sendScores = 0;
    FrontEnd().ConfigureScoresClient();
    NothingSent(TheScoreService().ChangeCount(), "sending is off");
    OptionChanged(131, 1);
    EXPECT_EQ(g_Settings.sendScores, 1);
    EXPECT_TRUE(AllSent());
}

// A name the server withdrew sends nothing, though the entry still holds it; the name registered
// after it, with the server's answer, lets the runs go with no run finishing in between.
void QueuedRunsGoOut::RegisterAfterWithdrawal(const std::string& answer) {
    server.SetRoute("/api/v1/players/rename", 200, answer);
    Named(u"Kit");
    OnlineNameWithdrawn = true;
    const uint32_t jobs = TheScoreService().ChangeCount();
    FrontEnd().ConfigureScoresClient();
    OptionChanged(131, 1);
    NothingSent(jobs, "the name was withdrawn");

    Named(u"");
    ASSERT_NO_FATAL_FAILURE(RegisterKit());
    EXPECT_EQ(Narrow(OnlineNameScreen.status), "You are Kit from now on") << Narrow(OnlineNameScreen.error);
    ASSERT_TRUE(server.LastRequest("/api/v1/players/rename", nullptr, nullptr));
    EXPECT_FALSE(OnlineNameWithdrawn) << "the name just registered stands";
    EXPECT_TRUE(AllSent());
}

TEST_F(QueuedRunsGoOut, NotUnderAWithdrawnNameButOnceANameIsRegistered) {
    RegisterAfterWithdrawal(std::string("{\"player\":\"") + kTestScorePlayer + "\",\"name\":\"Kit\"}");
}

// The server's answer to the new name may also name the one it withdrew: the new name stands all
// the same.
TEST_F(QueuedRunsGoOut, ANewNameStandsThoughTheAnswerNamesTheWithdrawnOne) {
    RegisterAfterWithdrawal(std::string("{\"player\":\"") + kTestScorePlayer +
                            "\",\"name\":\"Kit\",\"withdrawn\":\"K1t\"}");
}

// --name proposes the name on the name screen when none is registered there; a registered one stands.
TEST_F(QueuedRunsGoOut, TheCommandLinesNameIsProposedOnTheNameScreen) {
    g_Settings.userName = u"Bea";
    ProposedOnlineName = u" Kit-Ann!";
    EXPECT_FALSE(EnsureOnlineName(3));
    EXPECT_EQ(Narrow(OnlineNameScreen.Text()), "Kit-Ann");
    ProposedOnlineName = CTString();
    CheckOnlineNameField();
    OpenOnlineNameScreen();
    EXPECT_EQ(Narrow(OnlineNameScreen.Text()), "Bea");
    ProposedOnlineName = u"Kit-Ann";
    Named(u"Joan");
    CheckOnlineNameField();
    OpenOnlineNameScreen();
    EXPECT_EQ(Narrow(OnlineNameScreen.Text()), "Joan");
    ProposedOnlineName = CTString();
    PendingOnlineAction = 0;
}

}  // namespace
