// Datagrams in the host's or the joiner's name that neither of them sent: from a stranger who has
// seen a LOBBY, or copies of what passed sent again. Two whole machines on real UDP sockets with
// the forging proxy between them, on a clock that moves a millisecond a turn, so that every
// time the sessions see is the same on every run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/RunRoster.h"
#include "net/ForgingProxy.h"
#include "net/Lockstep.h"
#include "net/LockstepWire.h"
#include "platform/Clock.h"
#include "support/TwoMachinesOverUdp.h"
#include "world/World.h"

namespace strangers {

using nettest::PassedDatagram;
using nettest::Way;

struct Machine {
    World world;
    RunRoster roster;
    uint32_t seed = 0;
};

std::string Words(const CTString& text) { return CTStringA(text).c_str(); }

class Strangers : public test_support::TwoMachinesOverUdpTest {
protected:
    void SetUp() override {
        TwoMachinesOverUdpTest::SetUp();
        if (HasFatalFailure()) return;
        plat::SetFixedClock(true);
        proxy.Open(hostUdp.GetLocalPort());
        host = std::make_unique<CLockstep>(&hostUdp);
        client = std::make_unique<CLockstep>(&clientUdp);
        host->SetPlayerName(u"Idrel");
        client->SetPlayerName(u"Oru");
        host->SetBuildStamp(1, 1, 0, 0);
        client->SetBuildStamp(1, 1, 0, 0);
        host->SetCountdown(0);
        host->Host(2, u"pack-id", u"level-id", 4242, false, Now());
        client->Join(proxy.Front(), Now());
    }
    void TearDown() override {
        for (auto [machine, session] : {std::pair{&hostMachine, host.get()}, std::pair{&clientMachine, client.get()}})
            if (session) session->Detach(&machine->world, machine->roster);
        hostMachine.world.Clear();
        clientMachine.world.Clear();
        client.reset();
        host.reset();
        plat::SetFixedClock(false);
        TwoMachinesOverUdpTest::TearDown();
    }

    static uint32_t Now() { return plat::TimeMs(); }
    // Lets the links' receive threads take what was sent: the clock stands still meanwhile.
    static void Settle() { std::this_thread::sleep_for(std::chrono::microseconds(150)); }

    // One millisecond: the host ticks and, up to its step, moves its world on; what it sent passes
    // the proxy; then the same for the client. A paused machine's world stands, as in the game.
    void Turn(uint32_t hostTo = 0, uint32_t clientTo = 0) {
        plat::AdvanceFixedClock(1'000'000);
        for (auto [machine, session, to] : {std::tuple{&hostMachine, host.get(), hostTo},
                                            std::tuple{&clientMachine, client.get(), clientTo}}) {
            session->Tick(Now());
            if (session->GetState() == CLockstep::kPlaying && machine->world.GetStep() < to && !session->IsPaused())
                Advance(*machine, *session, 0);
            Settle();
            proxy.Pump();
            Settle();
        }
    }
    void Turns(int n, uint32_t hostTo = 0, uint32_t clientTo = 0) {
        for (int i = 0; i < n; ++i) Turn(hostTo, clientTo);
    }
    // Turns until both worlds reach the step.
    bool Fly(uint32_t step) {
        for (int i = 0; i < 20000; ++i) {
            if (hostMachine.world.GetStep() >= step && clientMachine.world.GetStep() >= step) return true;
            Turn(step, step);
        }
        return false;
    }

    bool Seat() {
        for (int i = 0; i < 2000 && client->GetSeatCount() != 2; ++i) Turn();
        return client->GetSeatCount() == 2 && host->GetPeerCount() == 1;
    }
    // The lobby until the joiner has its START: it gets ready, the host starts once it may.
    bool ReachStart() {
        for (int i = 0; i < 5000 && client->GetState() != CLockstep::kStarted; ++i) {
            if (client->GetState() == CLockstep::kLobby && client->HasLevel() && !client->IsReady())
                client->SetReady(true);
            if (host->CanStart(Now())) host->StartRound(Now());
            Turn();
        }
        return host->GetState() == CLockstep::kStarted && client->GetState() == CLockstep::kStarted;
    }
    // The worlds of the round built from the level and attached, as each machine's game does.
    void Attach() {
        Build(hostMachine, *host, 0);
        Build(clientMachine, *client, 1);
    }
    bool StartRound() {
        if (!ReachStart()) return false;
        Attach();
        return true;
    }
    // Both machines back in the lobby, each having quit the run, their worlds let go; each one's
    // goodbye has passed the proxy.
    void BothQuit() {
        for (auto [machine, session, way] : {std::tuple{&clientMachine, client.get(), Way::ToHost},
                                             std::tuple{&hostMachine, host.get(), Way::ToClient}}) {
            session->Detach(&machine->world, machine->roster);
            machine->world.Clear();
            session->BackToLobby(true);
            EXPECT_TRUE(proxy.PumpUntilPassed(way, kLockstepQuit)) << "a goodbye never reached the proxy";
            Turns(5);
        }
    }

    // A STEP as the one given was written, with the pause word and the entries given.
    static std::vector<uint8_t> StepLike(const std::vector<uint8_t>& seen, const StepPause& pause,
                                         const StepEntry* entries, int count) {
        LockstepHeader header;
        EXPECT_TRUE(ReadLockstepHeader(seen.data(), static_cast<int>(seen.size()), header));
        std::vector<uint8_t> bytes(kMaxDatagramBytes);
        bytes.resize(static_cast<std::size_t>(
            EncodeStepPacket(header, header.echo, header.held, pause, entries, count, bytes.data())));
        return bytes;
    }

    nettest::ForgingProxy proxy;
    std::unique_ptr<CLockstep> host, client;
    Machine hostMachine, clientMachine;
};

TEST_F(Strangers, ALobbyShowingNoSeatsAndAJoinOfAnotherBuildInTheJoinersNameLeaveTheJoinerSeated) {
    ASSERT_TRUE(Seat());
    // A LOBBY in the host's name as the last one was, but showing no seats.
    std::vector<uint8_t> lobby = proxy.Last(Way::ToClient, kLockstepLobby);
    ASSERT_EQ(lobby.size(), static_cast<std::size_t>(kLobbyBytes));
    lobby[22] = 0;
    proxy.Send(Way::ToClient, lobby);
    Turns(20);
    EXPECT_EQ(client->GetSeatCount(), 2) << "the joiner is still seated";
    EXPECT_EQ(Words(client->GetSeatName(0)), "Idrel");

    // A JOIN in the joiner's name as its last one was, but of build 0.0.0.0.
    std::vector<uint8_t> join = proxy.Last(Way::ToHost, kLockstepJoin);
    ASSERT_GE(join.size(), static_cast<std::size_t>(kJoinFixedBytes));
    std::fill(join.begin() + 57, join.begin() + 65, 0);
    proxy.Send(Way::ToHost, join);
    Turns(20);
    EXPECT_EQ(proxy.Count(Way::ToClient, kLockstepRefused), 0) << "the host refuses nobody it has seated";
    EXPECT_EQ(host->GetPeerCount(), 1);
    EXPECT_EQ(Words(host->GetSeatName(1)), "Oru");

    Turns(600);
    EXPECT_EQ(client->GetState(), CLockstep::kLobby);
    EXPECT_EQ(client->GetRefusalReason(), kRefusedNone);
    EXPECT_EQ(client->GetSeatCount(), 2);
    ASSERT_TRUE(StartRound()) << "and the two still play";
    EXPECT_TRUE(Fly(40));
}

TEST_F(Strangers, AStartInTheHostsNameThatAnswersNoJoinOfTheJoinersStartsNothing) {
    ASSERT_TRUE(Seat());
    client->SetReady(true);
    // The word passes the links' receive threads, which a busy machine may keep waiting.
    for (int i = 0; i < 2000 && !host->AllPeersReady(); ++i) Turn();
    ASSERT_TRUE(host->AllPeersReady());
    // What a stranger who once joined knows: the session number from a LOBBY, the level's names.
    const std::vector<uint8_t> lobby = proxy.Last(Way::ToClient, kLockstepLobby);
    LockstepHeader seen;
    ASSERT_TRUE(ReadLockstepHeader(lobby.data(), static_cast<int>(lobby.size()), seen));
    const struct {
        const char* what;
        uint32_t echo;
    } cases[] = {{"echoing nothing", 0}, {"echoing a time the joiner never sent a JOIN at", seen.echo + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LockstepHeader header = seen;
        header.sentAt = Now();
        header.echo = c.echo;
        header.held = 0;
        StartMessage start;
        start.players = 2;
        start.seat = 1;
        start.delay = 3;
        start.interval = kHashIntervalSteps;
        start.round = 1;
        start.seed = 77;
        start.pack = "pack-id";
        start.level = "level-id";
        std::vector<uint8_t> bytes(kMaxDatagramBytes);
        bytes.resize(static_cast<std::size_t>(EncodeStart(header, start, bytes.data())));
        proxy.Send(Way::ToClient, bytes);
        Turns(400);
        EXPECT_EQ(client->GetState(), CLockstep::kLobby);
        EXPECT_EQ(client->GetRound(), 0);
        EXPECT_EQ(Words(client->GetStatusText(Now())), "");
    }
    EXPECT_EQ(host->GetState(), CLockstep::kLobby);
    EXPECT_EQ(host->GetPeerCount(), 1) << "the joiner still answers its host";
    // The host's own START still starts the round, with the host's seed.
    ASSERT_TRUE(StartRound());
    EXPECT_EQ(client->GetRound(), 1);
    EXPECT_EQ(client->GetSeed(), host->GetSeed());
    EXPECT_TRUE(Fly(40));
}

TEST_F(Strangers, APauseSequenceFarAheadInTheHostsNameSplitsNoPause) {
    ASSERT_TRUE(StartRound());
    ASSERT_TRUE(Fly(40));
    const StepPause jump{static_cast<uint16_t>(client->GetPauseSequence() + 32767), 1, 0};
    proxy.Send(Way::ToClient, StepLike(proxy.Last(Way::ToClient, kLockstepStep), jump, nullptr, 0));
    ASSERT_TRUE(Fly(80)) << "nobody is paused";
    EXPECT_FALSE(client->IsPaused());
    EXPECT_FALSE(host->IsPaused());

    // The host's own pause reaches the joiner and stands until somebody resumes.
    host->SetPaused(true);
    for (int i = 0; i < 500 && !client->IsPaused(); ++i) Turn(200, 200);
    EXPECT_TRUE(client->IsPaused());
    EXPECT_EQ(client->GetPauseWord(), 0);
    Turns(100, 200, 200);
    EXPECT_TRUE(host->IsPaused()) << "the host's pause is not undone";
    EXPECT_TRUE(client->IsPaused());
    client->SetPaused(false);
    for (int i = 0; i < 500 && host->IsPaused(); ++i) Turn(200, 200);
    EXPECT_FALSE(host->IsPaused());
    EXPECT_FALSE(client->IsPaused());
    EXPECT_TRUE(Fly(120));
}

TEST_F(Strangers, GoodbyesOfTheLastRoundSentAgainAtTheNextStartEndNothingOnEitherSide) {
    ASSERT_TRUE(StartRound());
    ASSERT_TRUE(Fly(40));
    BothQuit();
    std::vector<std::vector<uint8_t>> joinerQuits, hostQuits;
    for (const PassedDatagram& d : proxy.passed)
        if (d.Type() == kLockstepQuit) (d.way == Way::ToHost ? joinerQuits : hostQuits).push_back(d.bytes);
    ASSERT_FALSE(joinerQuits.empty());
    ASSERT_FALSE(hostQuits.empty());

    // The second round: the host has started it and the joiner has its START, and neither has yet
    // had a STEP of the other's when the old goodbyes come again.
    ASSERT_TRUE(ReachStart());
    ASSERT_EQ(host->GetRound(), 2);
    for (const auto& quit : joinerQuits) proxy.Send(Way::ToHost, quit);
    for (const auto& quit : hostQuits) proxy.Send(Way::ToClient, quit);
    Turns(10);
    EXPECT_FALSE(host->HasQuitter()) << Words(host->GetStatusText(Now()));
    EXPECT_FALSE(client->HasQuitter()) << Words(client->GetStatusText(Now()));
    Attach();
    ASSERT_TRUE(Fly(40));
    // And again in the middle of the round.
    for (const auto& quit : hostQuits) proxy.Send(Way::ToClient, quit);
    for (const auto& quit : joinerQuits) proxy.Send(Way::ToHost, quit);
    ASSERT_TRUE(Fly(80));
    EXPECT_FALSE(host->HasQuitter()) << Words(host->GetStatusText(Now()));
    EXPECT_FALSE(client->HasQuitter()) << Words(client->GetStatusText(Now()));
    EXPECT_EQ(host->GetState(), CLockstep::kPlaying);
    EXPECT_EQ(client->GetState(), CLockstep::kPlaying);
}

TEST_F(Strangers, AWorldHashClaimedBeyondTheHostsOwnInputInTheJoinersNameHidesNoDesync) {
    // The longest input delay: the joiner may run furthest behind the host.
    host->SetInputDelay(16);
    ASSERT_TRUE(StartRound());
    ASSERT_EQ(client->GetInputDelay(), 16);
    ASSERT_TRUE(Fly(10));
    // The joiner's world moves apart from here: the hashes after step 32 differ.
    CShipSprite* ship = clientMachine.roster.Seat(1).ship;
    ASSERT_NE(ship, nullptr);
    ship->x += 3.0;
    // The joiner held at step 24 while the host runs as far as the joiner's inputs let it.
    Turns(400, 200, 24);
    ASSERT_LT(clientMachine.world.GetStep(), 32u) << "the joiner has not hashed step 32 yet";
    const int given = host->GetNewestContiguous(0);
    constexpr int kForged = 64;
    ASSERT_GT(kForged, given) << "a hash of a step the host has not given its input for";
    ASSERT_LE(kForged, given + host->GetInputDelay()) << "but within one input delay of it";
    StepEntry entry;
    entry.seat = 1;
    entry.newest = host->GetNewestContiguous(1);
    entry.count = 0;
    entry.hashStep = kForged;
    entry.hash = 0x5EEDF00Du;
    const StepPause pause{host->GetPauseSequence(), 0, static_cast<uint8_t>(host->GetPauseWord())};
    proxy.Send(Way::ToHost, StepLike(proxy.Last(Way::ToHost, kLockstepStep), pause, &entry, 1));
    ASSERT_TRUE(Fly(160));
    EXPECT_EQ(host->GetDesyncStep(), 32);
    EXPECT_EQ(Words(host->GetStatusText(Now())), "OUT OF SYNC WITH PLAYER 2 AT STEP 32");
    EXPECT_EQ(client->GetDesyncStep(), 32);
}

TEST_F(Strangers, CopiesSentAgainALittleLaterInTheLobbyStretchNeitherTheRoundTripNorTheInputDelay) {
    // Every datagram of the lobby, either way, comes a second time 300 ms after it passed: a quarter
    // of that is more than a busy machine's own round trip, so a late copy taken as a sample stands
    // out from it.
    constexpr uint32_t kLate = 300;
    std::deque<std::pair<uint32_t, PassedDatagram>> again;
    proxy.letThrough = [&again](const PassedDatagram& d) {
        again.emplace_back(Now() + kLate, d);
        return true;
    };
    int sentAgain = 0;
    for (int i = 0; i < 3000; ++i) {
        while (!again.empty() && static_cast<int32_t>(Now() - again.front().first) >= 0) {
            proxy.Send(again.front().second.way, again.front().second.bytes);
            again.pop_front();
            ++sentAgain;
        }
        if (client->GetSeatCount() == 2 && !client->IsReady()) client->SetReady(true);
        Turn();
    }
    ASSERT_GT(sentAgain, 20);
    ASSERT_TRUE(host->AllPeersReady());
    // A late copy taken as a sample would lift the smoothed round trip by a quarter of its lateness.
    EXPECT_LT(host->GetSeatRoundTrip(1), kLate / 4);
    EXPECT_LT(host->GetLargestRoundTrip(), kLate / 4);
    EXPECT_LT(client->GetLargestRoundTrip(), kLate / 4);
    proxy.letThrough = nullptr;
    ASSERT_TRUE(StartRound());
    EXPECT_LE(client->GetInputDelay(), InputDelayForRoundTrip(kLate / 4));
}

TEST_F(Strangers, AJoinInTheJoinersNameStampedFarAheadOfItsClockHoldsNothingUp) {
    ASSERT_TRUE(Seat());
    // Its last JOIN again, as if sent a minute from now: the host's echoes must not stick to it.
    std::vector<uint8_t> join = proxy.Last(Way::ToHost, kLockstepJoin);
    ASSERT_GE(join.size(), static_cast<std::size_t>(kJoinFixedBytes));
    LockstepHeader header;
    ASSERT_TRUE(ReadLockstepHeader(join.data(), static_cast<int>(join.size()), header));
    header.sentAt += 60000;
    WriteLockstepHeader(join.data(), header);
    proxy.Send(Way::ToHost, join);
    Turns(20);
    ASSERT_TRUE(StartRound()) << "the host's START still answers the joiner's JOIN";
    EXPECT_TRUE(Fly(40));
    EXPECT_TRUE(host->GetPeers()[0].roundTripKnown);
}

}  // namespace strangers
