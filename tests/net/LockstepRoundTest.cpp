#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "net/LockstepPair.h"

namespace {

using nettest::Pair;

// Counts every allocation of this test program while switched on.
bool g_countAllocations = false;
int g_allocations = 0;

}  // namespace

// The replacements pair malloc with free; the compiler cannot see that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (g_countAllocations) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (the standard library's temporary buffers use them): a sanitizer's own
// would otherwise be paired with the free above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_countAllocations) ++g_allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Two sessions over the hub with a round started and attached to stand-in worlds.
struct Round : ::testing::Test {
    void SetUp() override {
        pair.HostAndJoin();
        ASSERT_TRUE(pair.PumpUntilStarted());
        pair.Attach();
    }
    nettest::NetLog log;  // before the sessions, so that they open it
    Pair pair;
};

TEST_F(Round, TheFirstGateRecordsTheByteForStepDelayAndSendsIt) {
    EXPECT_EQ(pair.client->GetInputDelay(), 3);
    EXPECT_EQ(pair.client->GetNewestContiguous(1), 2) << "steps 0 to 2 start as nought";
    pair.client->SetLocalInput(6);
    const uint32_t sent = pair.hub.sent;
    pair.client->MayStep(0);
    EXPECT_EQ(pair.client->GetNewestContiguous(1), 3);
    EXPECT_EQ(pair.hub.sent, sent + 1);
    pair.host->Tick(pair.clock);
    EXPECT_EQ(pair.host->GetNewestContiguous(1), 3) << "the host heard it";
}

TEST_F(Round, BothWorldsRunEveryStepAlikeThroughHeavyLoss) {
    pair.hub.SetLoss(0.5, 7);
    pair.hub.reorderProbability = 0.3;
    ASSERT_TRUE(pair.RunBothTo(300, 40000));
    EXPECT_LT(pair.host->GetDesyncStep(), 0);
    EXPECT_LT(pair.client->GetDesyncStep(), 0);
    EXPECT_GT(pair.hub.dropped, 100u);
    pair.host->SetPaused(true);
    for (int i = 0; i < 200 && !pair.client->IsPaused(); ++i) pair.Tick(1, 4);
    EXPECT_TRUE(pair.client->IsPaused());
    EXPECT_EQ(pair.client->GetPauseWord(), 0);
    pair.client->SetPaused(false);
    for (int i = 0; i < 200 && pair.host->IsPaused(); ++i) pair.Tick(1, 4);
    EXPECT_FALSE(pair.host->IsPaused());
}

TEST_F(Round, ACutPathStallsTheHostUntilItIsBack) {
    ASSERT_TRUE(pair.RunBothTo(40));
    // The stand-in worlds may wait a frame at the start; only what the cut adds is counted.
    const uint32_t stalls = pair.host->GetStallCount();
    const int waitLines = log.Count("waiting for player 1 at step", "host");
    const int resumedLines = log.Count("resumed at step", "host");
    const uint16_t clientPort = static_cast<uint16_t>(pair.clientLink.GetLocalPort());
    pair.hub.SetPathCut(clientPort, 7777, true);
    const uint32_t cutAt = pair.clock;
    bool quietAtFirst = true;
    for (int i = 0; i < 100; ++i) {
        pair.Tick(1, 4);
        pair.hostWorld.TryStep(*pair.host);
        pair.clientWorld.TryStep(*pair.client);
        if (pair.host->IsWaiting() && pair.clock - cutAt < 100 && !pair.host->GetStatusText(pair.clock).IsEmpty())
            quietAtFirst = false;
    }
    ASSERT_TRUE(pair.host->IsWaiting());
    EXPECT_TRUE(quietAtFirst) << "nothing on the HUD before 150 ms of waiting";
    EXPECT_EQ(pair.host->GetWaitedPlayer(), 1);
    EXPECT_EQ(log.Count("waiting for player 1 at step", "host"), waitLines + 1) << "logged once";
    CTString want;
    want.Format(u"WAITING FOR PLAYER 2  (ROUND TRIP %u MS)", pair.host->GetLargestRoundTrip());
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), want);
    pair.hub.SetPathCut(clientPort, 7777, false);
    ASSERT_TRUE(pair.RunBothTo(200));
    EXPECT_FALSE(pair.host->IsWaiting());
    EXPECT_EQ(pair.host->GetStallCount(), stalls + 1);
    EXPECT_GE(pair.host->GetLongestWait(), 150u);
    EXPECT_EQ(log.Count("resumed at step", "host"), resumedLines + 1);
    EXPECT_LT(pair.host->GetDesyncStep(), 0);
}

TEST_F(Round, APauseBehindACutArrivesLaterAndTheHigherSequenceWins) {
    ASSERT_TRUE(pair.RunBothTo(40));
    const uint16_t clientPort = static_cast<uint16_t>(pair.clientLink.GetLocalPort());
    pair.hub.SetPathCut(clientPort, 7777, true);
    for (int i = 0; i < 60; ++i) {
        pair.Tick(1, 4);
        pair.hostWorld.TryStep(*pair.host);
    }
    ASSERT_TRUE(pair.host->IsWaiting());
    const uint32_t stalls = pair.host->GetStallCount();
    const uint32_t waited = pair.host->GetWaitedMs();
    const int resumedLines = log.Count("resumed at step", "host");
    pair.client->SetPaused(true);
    pair.Tick(10, 4);
    EXPECT_FALSE(pair.host->IsPaused()) << "the pause cannot get through";
    pair.hub.SetPathCut(clientPort, 7777, false);
    pair.Tick(20, 4);
    EXPECT_TRUE(pair.host->IsPaused());
    EXPECT_EQ(pair.host->GetPauseWord(), 1);
    EXPECT_FALSE(pair.host->IsWaiting()) << "a wait during a pause is no wait";
    EXPECT_EQ(pair.host->GetStallCount(), stalls);
    EXPECT_EQ(pair.host->GetWaitedMs(), waited);
    EXPECT_EQ(log.Count("resumed at step", "host"), resumedLines);
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), u"");
}

TEST_F(Round, PausingDuringAWaitEndsItAndThePauseIsNotCountedAsWaiting) {
    ASSERT_TRUE(pair.RunBothTo(40));
    const uint32_t stalls = pair.host->GetStallCount();
    const uint32_t waitedBefore = pair.host->GetWaitedMs();
    const uint16_t clientPort = static_cast<uint16_t>(pair.clientLink.GetLocalPort());
    // The client's steps are held back until the host waits on them, for less than the HUD's 150 ms.
    pair.hub.SetPathCut(clientPort, 7777, true);
    for (int i = 0; i < 200 && !pair.host->IsWaiting(); ++i) {
        pair.Tick(1, 4);
        pair.hostWorld.TryStep(*pair.host);
        pair.clientWorld.TryStep(*pair.client);
    }
    ASSERT_TRUE(pair.host->IsWaiting());
    pair.Tick(20, 4);
    pair.host->SetPaused(true);
    EXPECT_FALSE(pair.host->IsWaiting()) << "the pause ends the wait";
    // Paused for 400 ms: the worlds stand; the held steps come through.
    pair.hub.SetPathCut(clientPort, 7777, false);
    pair.Tick(100, 4);
    ASSERT_TRUE(pair.host->IsPaused());
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), u"");
    pair.host->SetPaused(false);
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), u"") << "nothing on the HUD the moment the round resumes";
    ASSERT_TRUE(pair.RunBothTo(120));
    EXPECT_GE(pair.host->GetStallCount(), stalls + 1);
    EXPECT_LT(pair.host->GetWaitedMs() - waitedBefore, 150u) << "the pause is not a wait";
    EXPECT_LT(pair.host->GetLongestWait(), 150u);

    // A frame already under way when the round paused may still ask the gate, and wait there:
    // while the round is paused that wait is not shown.
    pair.hub.SetPathCut(clientPort, 7777, true);
    pair.Tick(10, 4);
    pair.host->SetPaused(true);
    pair.Tick(1, 4);
    for (int i = 0; i < 10; ++i) pair.hostWorld.TryStep(*pair.host);
    ASSERT_TRUE(pair.host->IsWaiting());
    pair.Tick(60, 4);
    ASSERT_TRUE(pair.host->IsPaused());
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), u"") << "no waiting text while paused";
}

TEST_F(Round, BetweenEqualSequencesTheLowerPausingSeatWins) {
    ASSERT_TRUE(pair.RunBothTo(10));
    // Both pause at once: each has sequence 1, and seat 0's word must win on both sides.
    pair.host->SetPaused(true);
    pair.client->SetPaused(true);
    pair.Tick(20, 4);
    EXPECT_EQ(pair.host->GetPauseWord(), 0);
    EXPECT_EQ(pair.client->GetPauseWord(), 0);
    EXPECT_EQ(pair.host->GetPauseSequence(), pair.client->GetPauseSequence());
}

TEST_F(Round, DuringTheCountdownOnlyTurnsGetThrough) {
    // A countdown set on the client alone is enough to read its input sources.
    pair.client->SetCountdown(375);
    pair.client->SetLocalInput(4 | 8 | 2);
    ASSERT_TRUE(pair.RunBothTo(10));
    IInputSource* own = pair.client->InputSource(1);
    pair.client->MayStep(5);
    EXPECT_EQ(own->NextInput(), 2);
    pair.client->SetCountdown(0);
    EXPECT_EQ(own->NextInput(), 4 | 8 | 2);
}

TEST_F(Round, ADifferentWorldIsReportedOnceAtItsCheckpoint) {
    pair.clientWorld.salt = 0;
    ASSERT_TRUE(pair.RunBothTo(100));
    pair.clientWorld.salt = 99;  // the client's world differs from step 100 on
    ASSERT_TRUE(pair.RunBothTo(300));
    EXPECT_EQ(pair.host->GetDesyncStep(), 128);
    EXPECT_EQ(pair.client->GetDesyncStep(), 128);
    EXPECT_EQ(pair.host->GetDesyncPlayer(), 1);
    EXPECT_EQ(pair.client->GetDesyncPlayer(), 0);
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), u"OUT OF SYNC WITH PLAYER 2 AT STEP 128");
    EXPECT_EQ(log.Count("OUT OF SYNC with player"), 2);
}

TEST_F(Round, ADecidedRunNeverStallsOrPauses) {
    ASSERT_TRUE(pair.RunBothTo(20));
    pair.host->MarkDecided();
    pair.hub.SetPathCut(static_cast<uint16_t>(pair.clientLink.GetLocalPort()), 7777, true);
    for (int i = 0; i < 100; ++i) {
        pair.Tick(1, 4);
        EXPECT_TRUE(pair.hostWorld.TryStep(*pair.host));
    }
    EXPECT_FALSE(pair.host->IsWaiting());
    pair.host->SetPaused(true);
    EXPECT_FALSE(pair.host->IsPaused());
}

TEST_F(Round, AClientQuittingIsNamedByTheHostAndReturnsUnready) {
    ASSERT_TRUE(pair.RunBothTo(40));
    pair.client->BackToLobby(true);
    pair.Tick(5);
    EXPECT_TRUE(pair.host->HasQuitter());
    EXPECT_EQ(pair.host->GetQuitter(), 1);
    EXPECT_TRUE(pair.host->HasRunEnded());
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), u"PLAYER 2 QUIT");
    EXPECT_EQ(pair.client->GetState(), CLockstep::kLobby);
    EXPECT_FALSE(pair.client->IsReady());
    EXPECT_EQ(pair.client->GetStep(), 0);
    pair.host->BackToLobby(false);
    pair.Tick(40);
    EXPECT_FALSE(pair.host->HasQuitter());
    EXPECT_EQ(pair.host->GetSeatCount(), 2);
    EXPECT_NE(pair.host->GetSeed(), 4242u);
    ASSERT_TRUE(pair.PumpUntilStarted());
    EXPECT_EQ(pair.client->GetSeed(), pair.host->GetSeed());
    EXPECT_EQ(pair.client->GetRound(), 2);
}

// Ticks the host alone for the given milliseconds, 10 at a time.
void TickHostFor(Pair& pair, uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
        pair.clock += 10;
        pair.hub.clockMs = static_cast<int32_t>(pair.clock);
        pair.host->Tick(pair.clock);
    }
}

TEST_F(Round, AClientWhoseGoodbyeIsLostLeavesTheRoundAfterTheLobbysSilence) {
    pair.hub.SetLoss(0.3, 9);
    ASSERT_TRUE(pair.RunBothTo(400, 40000));
    EXPECT_FALSE(pair.host->HasQuitter()) << "a lossy link is no reason to drop anyone";
    EXPECT_FALSE(pair.client->HasQuitter());
    // Both goodbyes are lost.
    pair.hub.SetPathCut(pair.clientLink.GetLocalPort(), pair.hostLink.GetLocalPort(), true);
    pair.client->LeaveSession();
    TickHostFor(pair, 4500);
    EXPECT_FALSE(pair.host->HasQuitter()) << "not before the lobby would drop it";
    TickHostFor(pair, 1000);
    EXPECT_EQ(pair.host->GetQuitter(), 1);
    EXPECT_FALSE(pair.host->HasRunEnded()) << "it left, it did not quit";
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), u"PLAYER 2 LEFT");
    EXPECT_EQ(log.Count("player 1 fell silent", "host"), 1);
    EXPECT_EQ(log.Count("player 1 left", "host"), 1);
    TickHostFor(pair, 6000);
    EXPECT_EQ(log.Count("player 1 left", "host"), 1) << "once";
    pair.host->BackToLobby(false);
    EXPECT_EQ(pair.host->GetPeerCount(), 0) << "and the lobby has no seat for it";
}

TEST_F(Round, AClientWhoseHostFallsSilentEndsAsIfTheHostLeft) {
    ASSERT_TRUE(pair.RunBothTo(100));
    pair.hub.SetPathCut(pair.hostLink.GetLocalPort(), pair.clientLink.GetLocalPort(), true);
    pair.Tick(450, 10);
    EXPECT_EQ(pair.client->GetState(), CLockstep::kPlaying);
    pair.Tick(100, 10);
    EXPECT_EQ(pair.client->GetState(), CLockstep::kEnded);
    EXPECT_EQ(pair.client->GetQuitter(), 0);
    EXPECT_EQ(pair.client->GetEndCause(), CLockstep::kEndHostSilent) << "nothing said the host left";
    EXPECT_EQ(log.Count("the host left", "client"), 1);
    EXPECT_FALSE(pair.host->HasQuitter()) << "the host still hears the client";
}

// A client silent for longer than the host waits is dropped, and the host tells it so: once the
// client listens again it knows that it was dropped, not that the host left, though the host is
// back in its lobby and says nothing more to it.
TEST_F(Round, AClientDroppedForItsSilenceIsToldSo) {
    ASSERT_TRUE(pair.RunBothTo(100));
    TickHostFor(pair, 5500);
    ASSERT_EQ(pair.host->GetQuitter(), 1) << "the host never dropped the client";
    pair.host->BackToLobby(false);
    // What came meanwhile is read 64 datagrams a tick.
    for (int i = 0; i < 50 && pair.client->GetState() != CLockstep::kEnded; ++i) pair.client->Tick(pair.clock += 10);
    EXPECT_EQ(pair.client->GetState(), CLockstep::kEnded);
    EXPECT_EQ(pair.client->GetEndCause(), CLockstep::kEndDropped);
    EXPECT_EQ(pair.client->GetQuitter(), 1) << "its own seat is the one that left";
    EXPECT_EQ(log.Count("dropped by the host", "client"), 1);
    EXPECT_EQ(log.Count("the host left", "client"), 0);
    EXPECT_EQ(pair.host->GetState(), CLockstep::kLobby);
}

// A client whose run was already decided (its result in, its time on the board) and which then
// fell silent, as a machine does while it writes the result and the ghost, is dropped and told so
// like any other; but its round is over all the same, and it goes back to its lobby rather than
// ending, where its JOINs seat it again.
TEST_F(Round, AClientWhoseRunWasDecidedGoesBackToItsLobbyWhenDropped) {
    ASSERT_TRUE(pair.RunBothTo(100));
    pair.host->MarkDecided();
    pair.client->MarkDecided();
    TickHostFor(pair, 5500);
    ASSERT_EQ(pair.host->GetQuitter(), 1) << "the host never dropped the client";
    pair.host->BackToLobby(false);
    for (int i = 0; i < 50; ++i) pair.client->Tick(pair.clock += 10);
    EXPECT_EQ(pair.client->GetState(), CLockstep::kPlaying) << "dropped after its run was decided, it ended";
    EXPECT_EQ(pair.client->GetEndCause(), CLockstep::kEndNone);
    EXPECT_EQ(log.Count("dropped by the host", "client"), 0);
    pair.client->BackToLobby(false);
    for (int i = 0; i < 100 && pair.host->GetSeatCount() < 2; ++i) pair.Tick();
    EXPECT_EQ(pair.client->GetState(), CLockstep::kLobby);
    EXPECT_EQ(pair.host->GetSeatCount(), 2) << "the host never seated it again";
    EXPECT_EQ(pair.client->GetOwnSeat(), 1);
    EXPECT_EQ(pair.client->GetSeatCount(), 2);
}

// One machine alone ticks and flies (or waits) for the given milliseconds while the other loads.
void FlyAloneFor(Pair& pair, CLockstep& session, nettest::StandInWorld& world, uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
        pair.clock += 10;
        pair.hub.clockMs = static_cast<int32_t>(pair.clock);
        session.Tick(pair.clock);
        world.TryStep(session);
    }
}

// A busy or slow machine takes seconds to load a round's level, and says nothing meanwhile: the time
// its own load took is nobody's silence, and a peer that has sent no STEP of the round yet is still
// loading, however much longer than this machine it takes. Once both fly, neither is dropped.
struct SlowLoad {
    const char* name;
    bool hostSlower;  // else the client is
};

class LockstepSlowLoad : public ::testing::TestWithParam<SlowLoad> {};

TEST_P(LockstepSlowLoad, TheTimeALevelTakesToLoadIsNobodysSilence) {
    nettest::NetLog log;
    Pair pair;
    pair.HostAndJoin();
    ASSERT_TRUE(pair.PumpUntilStarted());
    // Both load with the session's clock standing still; the faster one's load takes 4 s.
    pair.clock += 4000;
    pair.hub.clockMs = static_cast<int32_t>(pair.clock);
    CLockstep& fast = GetParam().hostSlower ? *pair.client : *pair.host;
    nettest::StandInWorld& fastWorld = GetParam().hostSlower ? pair.clientWorld : pair.hostWorld;
    fast.Attach(&fastWorld.world, fastWorld.roster);
    // It flies (and waits) for 40 s more while the other is still loading.
    FlyAloneFor(pair, fast, fastWorld, 40000);
    EXPECT_FALSE(fast.HasQuitter()) << "the slower machine was dropped while it loaded";
    EXPECT_EQ(fast.GetState(), CLockstep::kPlaying);
    if (GetParam().hostSlower) pair.host->Attach(&pair.hostWorld.world, pair.hostWorld.roster);
    else pair.client->Attach(&pair.clientWorld.world, pair.clientWorld.roster);
    ASSERT_TRUE(pair.RunBothTo(200));
    EXPECT_FALSE(pair.host->HasQuitter());
    EXPECT_FALSE(pair.client->HasQuitter());
    EXPECT_EQ(log.Count("fell silent"), 0);
}

// A machine that never flies the round's first step is waited for as long as a level may take to
// load, and no longer: the host drops such a client, and a client ends as if such a host left.
TEST_P(LockstepSlowLoad, APeerThatNeverFliesIsGivenUpOnceALoadWouldHaveEnded) {
    nettest::NetLog log;
    Pair pair;
    pair.HostAndJoin();
    ASSERT_TRUE(pair.PumpUntilStarted());
    const bool hostWaits = !GetParam().hostSlower;
    CLockstep& fast = hostWaits ? *pair.host : *pair.client;
    nettest::StandInWorld& fastWorld = hostWaits ? pair.hostWorld : pair.clientWorld;
    fast.Attach(&fastWorld.world, fastWorld.roster);
    const auto gaveUp = [&] {
        return hostWaits ? fast.GetQuitter() == 1
                         : fast.GetState() == CLockstep::kEnded && fast.GetEndCause() == CLockstep::kEndHostSilent;
    };
    FlyAloneFor(pair, fast, fastWorld, CLockstep::kLoadSilenceMs - 500);
    EXPECT_FALSE(gaveUp()) << "given up before a load would have ended";
    FlyAloneFor(pair, fast, fastWorld, 1000);
    EXPECT_TRUE(gaveUp());
    EXPECT_EQ(log.Count(hostWaits ? "player 1 fell silent" : "the host fell silent"), 1);
}

INSTANTIATE_TEST_SUITE_P(Round, LockstepSlowLoad,
                         ::testing::Values(SlowLoad{"ClientSlower", false}, SlowLoad{"HostSlower", true}),
                         [](const ::testing::TestParamInfo<SlowLoad>& info) { return std::string(info.param.name); });

// The pair and a third machine in seat 2, with a round started.
// On a busy machine a frame may take a second or more between the tick that read the clock and the
// step that sends: that STEP goes out stamped as long before as that. The client's prompt
// datagrams after it are no silence to the host.
TEST(LockstepSlowFrame, AStepSentLongAfterItsTickLeavesNobodyForSilent) {
    nettest::NetLog log;
    Pair pair;
    pair.HostAndJoin();
    ASSERT_TRUE(pair.PumpUntilStarted());
    pair.Attach();
    ASSERT_TRUE(pair.RunBothTo(50));
    // The host takes what is on the way and answers, the client takes that: the slow frame's tick
    // has nothing left to send, and its step's STEP is the first to go.
    pair.host->Tick(pair.clock);
    pair.client->Tick(pair.clock);
    const uint32_t tickedAt = pair.clock;
    pair.client->Tick(tickedAt);
    pair.clock += 1500;
    pair.hub.clockMs = static_cast<int32_t>(pair.clock);
    pair.clientWorld.TryStep(*pair.client);
    pair.host->Tick(pair.clock);
    ASSERT_EQ(pair.host->GetPeers()[0].lastSentAt, tickedAt) << "the slow frame's step did not come as the latest";
    // Twice the silence a flying peer is allowed, at a step every 4 ms.
    EXPECT_TRUE(pair.RunBothTo(50 + 2 * CLockstep::kSilenceMs / 4));
    EXPECT_FALSE(pair.host->HasQuitter());
    EXPECT_EQ(pair.client->GetState(), CLockstep::kPlaying);
    EXPECT_EQ(log.Count("fell silent"), 0);
}

struct Three {
    Pair pair;
    CLoopbackLink thirdLink{pair.hub, 0};
    CLockstep third{&thirdLink};
    nettest::StandInWorld thirdWorld;

    bool Start() {
        third.SetBuildStamp(1, 1, 112, 0);
        pair.HostAndJoin();
        pair.Tick(5);
        third.Join(pair.hostLink.GetAddress(), pair.clock);
        for (int i = 0; i < 300 && third.GetState() != CLockstep::kStarted; ++i) {
            pair.Tick();
            third.Tick(pair.clock);
            if (!pair.client->IsReady()) pair.client->SetReady(true);
            if (!third.IsReady()) third.SetReady(true);
            if (pair.host->CanStart(pair.clock)) pair.host->StartRound(pair.clock);
        }
        return third.GetState() == CLockstep::kStarted && third.GetOwnSeat() == 2;
    }
};

TEST(LockstepThree, ASilentPlayerLeavesTheRoundForEveryoneInThePartsWords) {
    nettest::NetLog log;
    Three three;
    ASSERT_TRUE(three.Start());
    Pair& pair = three.pair;
    pair.Attach();
    three.third.Attach(&three.thirdWorld.world, three.thirdWorld.roster);
    for (int i = 0; i < 200; ++i) {
        pair.Tick(1, 4);
        three.third.Tick(pair.clock);
        pair.hostWorld.TryStep(*pair.host);
        pair.clientWorld.TryStep(*pair.client);
        three.thirdWorld.TryStep(three.third);
    }
    ASSERT_GT(pair.clientWorld.world.stepCount, 100u);
    // The third machine goes dark without a word.
    pair.Tick(600, 10);
    EXPECT_EQ(pair.host->GetQuitter(), 2);
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), u"PLAYER 3 LEFT");
    EXPECT_EQ(pair.client->GetQuitter(), 2) << "the host passed it on";
    EXPECT_EQ(pair.client->GetStatusText(pair.clock), u"PLAYER 3 LEFT");
    EXPECT_EQ(pair.client->GetState(), CLockstep::kPlaying) << "the client still hears its host";
    EXPECT_EQ(log.Count("player 2 left", "client"), 1);
    three.third.Detach(&three.thirdWorld.world, three.thirdWorld.roster);
}

TEST(LockstepThree, TheHostTakesFromAClientOnlyThatClientsSeat) {
    Three three;
    ASSERT_TRUE(three.Start());
    Pair& pair = three.pair;
    CLoopbackLink& thirdLink = three.thirdLink;
    pair.Tick(5);
    const int before = pair.host->GetNewestContiguous(2);
    // Client 1 claims player 2's inputs, as far as player 2 can have them: the host must not believe it.
    const int reach = pair.host->GetNewestContiguous(0) + 1 + pair.host->GetInputDelay();
    StepEntry forged;
    forged.seat = 2;
    forged.newest = reach;
    forged.count = static_cast<uint8_t>(reach + 1);
    uint8_t bytes[1200];
    LockstepHeader header;
    header.session = pair.host->GetSession();
    header.seat = 1;
    const int length = EncodeStepPacket(header, 0, 0, StepPause{}, &forged, 1, bytes);
    ASSERT_TRUE(pair.clientLink.Send(pair.hostLink.GetAddress(), bytes, length));
    pair.host->Tick(pair.clock += 1);
    EXPECT_EQ(pair.host->GetNewestContiguous(2), before);
    // The same from the third's own address is taken.
    header.seat = 2;
    ASSERT_TRUE(thirdLink.Send(pair.hostLink.GetAddress(), bytes,
                               EncodeStepPacket(header, 0, 0, StepPause{}, &forged, 1, bytes)));
    pair.host->Tick(pair.clock += 1);
    EXPECT_EQ(pair.host->GetNewestContiguous(2), reach);
}

TEST(LockstepQuiet, RecordingAndReadingInputsAllocatesNothing) {
    Pair pair;  // no log: its lines are formatted texts
    pair.HostAndJoin();
    ASSERT_TRUE(pair.PumpUntilStarted());
    pair.Attach();
    ASSERT_TRUE(pair.RunBothTo(64));  // the hash history has its snapshots by now
    g_allocations = 0;
    g_countAllocations = true;
    const bool ran = pair.RunBothTo(600);
    g_countAllocations = false;
    ASSERT_TRUE(ran);
    EXPECT_EQ(g_allocations, 0);
}

}  // namespace
