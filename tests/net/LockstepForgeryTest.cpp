// Datagrams in a peer's name that the peer never sent: replays of its own and altered copies.
// Whatever cannot be the peer's is dropped before it touches the round, and what still makes the
// worlds differ is found by both machines.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "net/LockstepPair.h"

namespace lockstep_forgery {

using nettest::Pair;

// Sends in the client's name: the hub takes any link on the client's port as the client.
struct Impostor {
    Pair& pair;
    CLoopbackLink link;
    explicit Impostor(Pair& p) : pair(p), link(p.hub, p.clientLink.GetLocalPort()) {}

    void SendToHost(const std::vector<uint8_t>& bytes) {
        link.Send(pair.hostLink.GetAddress(), bytes.data(), static_cast<int>(bytes.size()));
    }
    // A STEP of the client's seat with inputs of nought up to newest and the given world hash.
    std::vector<uint8_t> Step(int newest, uint32_t hashStep, uint32_t hash) const {
        StepEntry entry;
        entry.seat = 1;
        entry.newest = newest;
        entry.count = static_cast<uint8_t>(std::min(newest + 1, kMaxStepInputs));
        entry.hashStep = hashStep;
        entry.hash = hash;
        LockstepHeader header;
        header.session = pair.host->GetSession();
        header.seat = 1;
        header.sentAt = pair.clock;
        std::vector<uint8_t> bytes(1200);
        bytes.resize(static_cast<std::size_t>(EncodeStepPacket(header, 0, 0, StepPause{}, &entry, 1, bytes.data())));
        return bytes;
    }
};

Pair& InRound(Pair& pair, uint32_t step) {
    pair.HostAndJoin();
    EXPECT_TRUE(pair.PumpUntilStarted());
    pair.Attach();
    EXPECT_TRUE(pair.RunBothTo(step));
    return pair;
}

// The furthest step of its own the client can hold: one past the host's newest input and the delay.
int ClientReach(const Pair& pair) { return pair.host->GetNewestContiguous(0) + 1 + pair.host->GetInputDelay(); }

TEST(LockstepForgery, AHashStepFarAheadCannotSilenceTheSyncCheck) {
    Pair pair;
    InRound(pair, 20);
    Impostor(pair).SendToHost(Impostor(pair).Step(ClientReach(pair), 0x00100000u, 0));
    pair.Tick();
    pair.clientWorld.salt = 1;  // the worlds differ from here on
    ASSERT_TRUE(pair.RunBothTo(200));
    EXPECT_EQ(pair.host->GetDesyncStep(), 32);
    EXPECT_EQ(pair.client->GetDesyncStep(), 32);
    EXPECT_EQ(pair.host->GetStatusText(pair.clock), u"OUT OF SYNC WITH PLAYER 2 AT STEP 32");
    EXPECT_EQ(pair.client->GetStatusText(pair.clock), u"OUT OF SYNC WITH PLAYER 1 AT STEP 32");
}

TEST(LockstepForgery, OneAlteredHashRaisesNoAlarmAndHidesNoTrueOne) {
    struct Case {
        const char* what;
        uint32_t forgedHash;
        uint32_t clientSalt;  // from step 30 on
        int expectedDesync;
    };
    const uint32_t agreeing = World().Hash(0);  // what the host's stand-in world hashes to
    const Case cases[] = {
        {"a hash that is not the client's, on one datagram, is not an alarm", agreeing ^ 0x00010000u, 0, -1},
        {"a hash that agrees, on one datagram, does not hide the client's own that does not", agreeing, 1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair pair;
        InRound(pair, 30);
        ASSERT_GE(ClientReach(pair), 32) << "the host has given its input for step 32";
        pair.clientWorld.salt = c.clientSalt;
        Impostor(pair).SendToHost(Impostor(pair).Step(pair.host->GetNewestContiguous(1), 32, c.forgedHash));
        ASSERT_TRUE(pair.RunBothTo(120));
        EXPECT_EQ(pair.host->GetDesyncStep(), c.expectedDesync);
        EXPECT_EQ(pair.client->GetDesyncStep(), c.expectedDesync);
    }
}

TEST(LockstepForgery, ReplaysFromThePeersAddressDoNotStretchTheRoundTrip) {
    Pair pair;
    InRound(pair, 10);
    Impostor impostor(pair);
    // What the client sent, as the host's queue held it, with the time it was sent.
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> sent;
    LoopbackEndpoint* hostEnd = nullptr;
    for (LoopbackEndpoint& end : pair.hub.endpoints)
        if (end.port == pair.hostLink.GetLocalPort()) hostEnd = &end;
    ASSERT_NE(hostEnd, nullptr);
    int replayed = 0;
    for (int round = 0; round < 2000; ++round) {
        for (std::size_t i = 0; i < hostEnd->queue.size(); ++i)
            if (hostEnd->queue.at(i).from == pair.clientLink.GetAddress())
                sent.emplace_back(pair.clock, hostEnd->queue.at(i).bytes);
        // Every 20 ms, the oldest copy at least 1.5 s old again, word for word.
        if (round % 5 == 0 && !sent.empty() && pair.clock - sent.front().first >= 1500) {
            impostor.SendToHost(sent.front().second);
            sent.pop_front();
            ++replayed;
        }
        pair.clock += 4;
        pair.hub.clockMs = static_cast<int32_t>(pair.clock);
        pair.host->Tick(pair.clock);
        pair.hostWorld.TryStep(*pair.host);
        pair.client->Tick(pair.clock);
        pair.clientWorld.TryStep(*pair.client);
    }
    ASSERT_GT(replayed, 300);
    EXPECT_GT(pair.hostWorld.world.stepCount, 1500u) << "and the round ran on";
    // The hub delivers at once: the true round trip is a frame or two of this loop.
    EXPECT_LE(pair.host->GetSeatRoundTrip(1), 12u);
    EXPECT_LE(pair.host->GetLargestRoundTrip(), 12u);
    EXPECT_LT(pair.host->GetDesyncStep(), 0);
}

// The newest datagram the host had from the client, sent again 300 ms later while the client is
// silent: its echo is the one the host last timed, and the time it spent on the way again is not
// the path's. On the test clock, a copy taken as a sample would move the round trip by a quarter
// of its lateness.
TEST(LockstepForgery, ACopyOfTheNewestDatagramSentAgainLaterIsNoRoundTripSample) {
    for (const bool inRound : {false, true}) {
        SCOPED_TRACE(inRound ? "in a round" : "in the lobby");
        Pair pair;
        if (inRound) {
            InRound(pair, 40);
        } else {
            pair.HostAndJoin();
            pair.Tick(100);
        }
        // The host's queue on the hub (found again each time: the hub's endpoints move as links come).
        const auto hostQueue = [&pair]() -> LoopbackQueue& {
            for (LoopbackEndpoint& end : pair.hub.endpoints)
                if (end.port == pair.hostLink.GetLocalPort()) return end.queue;
            ADD_FAILURE() << "the host has no endpoint";
            static LoopbackQueue none;
            return none;
        };
        // What the client sends on, as the host's queue holds it, until the host has taken it all.
        std::vector<uint8_t> newest;
        const auto keepNewest = [&] {
            LoopbackQueue& queue = hostQueue();
            for (std::size_t i = 0; i < queue.size(); ++i)
                if (queue.at(i).from == pair.clientLink.GetAddress()) newest = queue.at(i).bytes;
        };
        for (int i = 0; i < 100; ++i) {
            keepNewest();
            pair.clock += 4;
            pair.hub.clockMs = static_cast<int32_t>(pair.clock);
            pair.host->Tick(pair.clock);
            if (inRound) pair.hostWorld.TryStep(*pair.host);
            pair.client->Tick(pair.clock);
            if (inRound) pair.clientWorld.TryStep(*pair.client);
        }
        keepNewest();
        pair.host->Tick(pair.clock);
        LockstepHeader header;
        ASSERT_TRUE(ReadLockstepHeader(newest.data(), static_cast<int>(newest.size()), header));
        ASSERT_EQ(pair.host->GetPeers().size(), 1u);
        const Peer& peer = pair.host->GetPeers()[0];
        ASSERT_TRUE(peer.roundTripKnown);
        ASSERT_EQ(header.echo, peer.lastEchoMeasured) << "the copy's echo is the one the host last timed";
        const uint32_t before = pair.host->GetSeatRoundTrip(1);
        ASSERT_LE(before, 12u) << "the hub delivers at once";

        // The client falls silent; the host goes on alone, then has the copy.
        for (int i = 0; i < 75; ++i) {
            pair.clock += 4;
            pair.hub.clockMs = static_cast<int32_t>(pair.clock);
            pair.host->Tick(pair.clock);
            if (inRound) pair.hostWorld.TryStep(*pair.host);
        }
        Impostor(pair).SendToHost(newest);
        ASSERT_FALSE(hostQueue().empty());
        pair.host->Tick(pair.clock);
        EXPECT_TRUE(hostQueue().empty()) << "the host did not take the copy";
        EXPECT_EQ(pair.host->GetSeatRoundTrip(1), before);
        EXPECT_EQ(pair.host->GetLargestRoundTrip(), before);
    }
}

TEST(LockstepForgery, AGoodbyeFromAnEarlierRoundDoesNotEndThisOne) {
    Pair pair;
    InRound(pair, 20);
    // The client's QUIT of round 1, kept by whoever listened.
    LockstepHeader header;
    header.session = pair.host->GetSession();
    header.type = kLockstepQuit;
    header.seat = 1;
    header.sentAt = pair.clock;
    std::vector<uint8_t> quit(kLockstepHeaderBytes);
    WriteLockstepHeader(quit.data(), header);
    pair.client->Detach(&pair.clientWorld.world, pair.clientWorld.roster);
    pair.host->Detach(&pair.hostWorld.world, pair.hostWorld.roster);
    pair.client->BackToLobby(true);
    pair.Tick(5);
    pair.host->BackToLobby(false);
    pair.hostWorld.world.stepCount = pair.clientWorld.world.stepCount = 0;
    pair.Tick(30);
    ASSERT_TRUE(pair.PumpUntilStarted());
    pair.Attach();
    ASSERT_TRUE(pair.RunBothTo(20));
    Impostor(pair).SendToHost(quit);
    pair.Tick();
    EXPECT_FALSE(pair.host->HasQuitter());
    EXPECT_TRUE(pair.RunBothTo(60));
}

}  // namespace lockstep_forgery
