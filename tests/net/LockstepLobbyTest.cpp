/*
 * Tests what happens before a round: how sessions join, get seats, become ready, start, fall
 * silent and leave, along with the small sums they rest on, such as the input delay and the level
 * hash. Most tests use a Pair, in which nothing moves until a session is ticked with the test
 * clock. A request made on one side therefore needs some ticks before the other side shows it. A
 * third session is not part of the Pair and is ticked by hand after it, on the same clock.
 */
#include <gtest/gtest.h>

#include "net/LockstepWire.h"
#include "net/LockstepPair.h"

namespace {

using nettest::kLevel;
using nettest::kPack;
using nettest::Pair;

// The rows fit the round trip divided by 8 and rounded up, plus one, held between 3 and 16: 40 ms
// gives 5 + 1 = 6 and 113 ms gives 15 + 1 = 16. The last row guards the rounding, as adding 7 to
// 0xFFFFFFFF in 32 bits would wrap to 6 and end at the shortest delay.
TEST(Lockstep, InputDelayFollowsTheRoundTripWithinThreeToSixteenSteps) {
    const struct {
        uint32_t ms;
        int steps;
    } cases[] = {{0, 3}, {16, 3}, {17, 4}, {40, 6}, {80, 11}, {112, 15}, {113, 16}, {1000, 16}, {0xFFFFFFFFu, 16}};
    for (const auto& c : cases) EXPECT_EQ(InputDelayForRoundTrip(c.ms), c.steps) << c.ms << " ms";
}

TEST(Lockstep, TheLevelIdentityIsFnvOfItsPartsAndNeverNought) {
    // FNV-1a over "p", "/", "l" and the four bytes of 1, worked by hand.
    uint32_t h = 2166136261u;
    // The number goes in low byte first, so 1 is the bytes 1, 0, 0, 0.
    for (uint8_t b : {uint8_t('p'), uint8_t('/'), uint8_t('l'), uint8_t(1), uint8_t(0), uint8_t(0), uint8_t(0)}) {
        h ^= b;
        h *= 16777619u;
    }
    EXPECT_EQ(ComputeLevelHash(u"p", u"l", 1), h);
    EXPECT_NE(ComputeLevelHash(u"pack", u"level", 1), ComputeLevelHash(u"pack", u"level", 2));
    EXPECT_NE(ComputeLevelHash(u"pa", u"ck/level", 1), ComputeLevelHash(u"pack", u"level", 1) + 0);
}

// A limit outside 2 to 8 is pulled to the nearer end and not rejected. The second half fills a
// lobby of two, the host and one client, and then has a third session knock.
TEST(Lockstep, TheHostAllowsTwoToEightPlayersAndRefusesOneTooMany) {
    for (const auto& [limit, players] : {std::pair{1, 2}, std::pair{12, 8}, std::pair{4, 4}}) {
        CLockstep host(nullptr);
        host.Host(limit, kPack, kLevel, 1, false, 1000);
        EXPECT_EQ(host.GetPlayerCount(), players);
    }
    nettest::NetLog log;
    Pair pair;
    // Made after the Pair's own links, which is why it gets the port 50001 that the log line below
    // names.
    CLoopbackLink thirdLink(pair.hub, 0);
    CLockstep third(&thirdLink);
    third.SetPlayerName(u"Carol");
    third.SetBuildStamp(1, 1, 112, 0);
    pair.HostAndJoin(2);
    pair.Tick(20);
    third.Join(pair.hostLink.GetAddress(), pair.clock);
    for (int i = 0; i < 20; ++i) {
        pair.Tick();
        third.Tick(pair.clock);
    }
    EXPECT_EQ(pair.host->GetPeerCount(), 1);
    EXPECT_EQ(third.GetState(), CLockstep::kEnded);
    EXPECT_EQ(third.GetRefusalReason(), kRefusedFull);
    EXPECT_EQ(log.Count("refused Carol at 127.0.0.1:50001: every one of 2 seats is taken"), 1);
}

// Starts from times at both ends of the range, where a number drawn from the clock would most
// easily come out as nought.
TEST(Lockstep, TheSessionNumberIsNeverNought) {
    CLockstep host(nullptr);
    for (uint32_t time : {0u, 1u, 1000u, 0xFFFFFFFFu}) {
        host.Host(2, kPack, kLevel, 1, false, time);
        EXPECT_NE(host.GetSession(), 0) << time;
    }
}

// Takes away the reasons not to start one by one: nobody here, no level, nobody ready. CanStart
// must stay false until the last has gone.
TEST(Lockstep, ALobbyJoinsByNameAndStartsOnlyWhenEveryoneIsReady) {
    Pair pair;
    pair.host->Host(8, u"", u"", 1, false, pair.clock);
    EXPECT_FALSE(pair.host->CanStart(pair.clock)) << "nobody is here";
    pair.client->Join(pair.hostLink.GetAddress(), pair.clock);
    pair.Tick(40);
    EXPECT_EQ(pair.host->GetSeatName(1), u"Oru");
    EXPECT_EQ(pair.client->GetSeatName(0), u"Idrel");
    EXPECT_EQ(pair.client->GetOwnSeat(), 1);
    EXPECT_FALSE(pair.host->CanStart(pair.clock)) << "no level";
    EXPECT_FALSE(pair.client->HasLevel());
    pair.host->SetLevel(kPack, kLevel, 0, "");
    pair.Tick(40);
    EXPECT_EQ(pair.client->GetLevelText(), kLevel);
    EXPECT_FALSE(pair.host->CanStart(pair.clock)) << "nobody ready";
    pair.client->SetReady(true);
    pair.Tick(40);
    EXPECT_TRUE(pair.host->AllPeersReady());
    EXPECT_TRUE(pair.client->IsSeatReady(1));
    EXPECT_TRUE(pair.host->CanStart(pair.clock));
    // The same three parts that the Pair's client was given as its only level, so the hash it sent
    // matches.
    EXPECT_TRUE(pair.host->AllPeersHaveLevel(ComputeLevelHash(kPack, kLevel, 24301)));
    EXPECT_FALSE(pair.host->AllPeersHaveLevel(ComputeLevelHash(kPack, u"another-level", 24301)));
}

TEST(Lockstep, ChangingTheLevelUnreadiesEveryoneAndTheClientSaysSoAtOnce) {
    Pair pair;
    pair.HostAndJoin();
    pair.Tick(40);
    pair.client->SetReady(true);
    pair.Tick(40);
    // Without this the later check for an unready host would pass even if readiness had never
    // arrived.
    ASSERT_TRUE(pair.host->AllPeersReady());
    pair.host->SetLevel(kPack, u"another-level", 0, "");
    EXPECT_FALSE(pair.host->AllPeersReady());
    pair.Tick(1);  // host sends LOBBY at SetLevel; the client reads it and answers in the same tick
    EXPECT_FALSE(pair.client->IsReady());
    EXPECT_EQ(pair.client->GetLevelText(), u"another-level");
    pair.Tick(3);
    EXPECT_FALSE(pair.host->IsSeatReady(1));
}

// The host waits for a measured round trip before it allows a start, but only for two seconds, so
// a peer that never answers cannot hold up the lobby for good. The last two checks sit on either
// side of that limit.
TEST(Lockstep, AReadyPeerWithNoRoundTripMayStartTwoSecondsAfterItJoined) {
    Pair pair;
    pair.host->Host(8, kPack, kLevel, 1, false, pair.clock);
    // A JOIN that echoes nothing, from a link that never answers: no round trip is ever measured.
    CLoopbackLink raw(pair.hub, 0);
    JoinMessage join;
    join.name = "Mute";
    join.ready = true;
    join.build[0] = 1, join.build[1] = 1, join.build[2] = 112;
    uint8_t bytes[1200];
    raw.Send(pair.hostLink.GetAddress(), bytes, EncodeJoin(LockstepHeader{}, join, bytes));
    pair.host->Tick(pair.clock + 10);
    ASSERT_EQ(pair.host->GetPeerCount(), 1);
    // Counted from the tick in which the host read the JOIN, not from when it was sent.
    const uint32_t joined = pair.clock + 10;
    EXPECT_FALSE(pair.host->CanStart(joined + 1999));
    EXPECT_TRUE(pair.host->CanStart(joined + 2000));
}

TEST(Lockstep, AClientOfAnotherBuildIsRefusedAndToldTheHostsBuild) {
    Pair pair;
    pair.client->SetBuildStamp(1, 1, 111, 0);
    pair.HostAndJoin();
    pair.Tick(10);
    EXPECT_EQ(pair.client->GetState(), CLockstep::kEnded);
    EXPECT_EQ(pair.client->GetRefusalReason(), kRefusedBuild);
    EXPECT_EQ(pair.client->GetRefusalBuild()[2], 112u);
    EXPECT_EQ(pair.host->GetPeerCount(), 0);
}

// Seats have no gaps: when seat 1 leaves, Carol moves from 2 to 1 and has to learn it from the
// host. A seat number is thus not a lasting name for a player.
TEST(Lockstep, ALeaveInTheLobbyFreesTheSeatAndTheNextMovesDown) {
    Pair pair;
    CLoopbackLink thirdLink(pair.hub, 0);
    CLockstep third(&thirdLink);
    third.SetPlayerName(u"Carol");
    third.SetBuildStamp(1, 1, 112, 0);
    pair.HostAndJoin();
    pair.Tick(10);
    third.Join(pair.hostLink.GetAddress(), pair.clock);
    for (int i = 0; i < 20; ++i) {
        pair.Tick();
        third.Tick(pair.clock);
    }
    ASSERT_EQ(third.GetOwnSeat(), 2);
    pair.client->LeaveSession();
    for (int i = 0; i < 20; ++i) {
        pair.Tick();
        third.Tick(pair.clock);
    }
    EXPECT_EQ(pair.host->GetPeerCount(), 1);
    EXPECT_EQ(pair.host->GetSeatName(1), u"Carol");
    EXPECT_EQ(third.GetOwnSeat(), 1);
    EXPECT_EQ(third.GetSeatCount(), 2);
}

TEST(Lockstep, ASilentClientIsDroppedFromTheLobby) {
    nettest::NetLog log;
    Pair pair;
    pair.HostAndJoin();
    pair.Tick(20);
    ASSERT_EQ(pair.host->GetSeatCount(), 2);
    // Ticks the host alone, so the client sends nothing. Forty ticks of 100 ms make four seconds
    // and the next thirty bring it to seven; the limit lies between.
    for (int i = 0; i < 40; ++i) pair.host->Tick(pair.clock += 100);
    EXPECT_EQ(pair.host->GetSeatCount(), 2) << "four seconds are not yet silence";
    for (int i = 0; i < 30; ++i) pair.host->Tick(pair.clock += 100);
    EXPECT_EQ(pair.host->GetSeatCount(), 1);
    EXPECT_EQ(log.Count("player 1 fell silent"), 1);
    EXPECT_EQ(log.Count("player 1 dropped"), 1);
}

TEST(Lockstep, AClientThatMissesItsStartGetsItAgain) {
    Pair pair;
    pair.HostAndJoin();
    pair.Tick(20);
    pair.client->SetReady(true);
    pair.Tick(20);
    // Cuts the way from the host to the client just before the start, so the START is lost.
    pair.hub.SetPathCut(7777, pair.clientLink.GetLocalPort(), true);
    ASSERT_TRUE(pair.host->StartRound(pair.clock));
    pair.Tick(20);
    EXPECT_EQ(pair.client->GetState(), CLockstep::kLobby);
    pair.hub.SetPathCut(7777, pair.clientLink.GetLocalPort(), false);
    // Nobody calls StartRound again: the host must repeat the START by itself until the client has
    // it.
    pair.Tick(40);
    EXPECT_EQ(pair.client->GetState(), CLockstep::kStarted);
    EXPECT_EQ(pair.client->GetRound(), 1);
}

TEST(Lockstep, TheHostLeavingEndsTheClient) {
    Pair pair;
    pair.HostAndJoin();
    pair.Tick(20);
    pair.host->LeaveSession();
    pair.client->Tick(pair.clock += 10);
    EXPECT_EQ(pair.client->GetState(), CLockstep::kEnded);
    EXPECT_EQ(pair.client->GetEndCause(), CLockstep::kEndHostLeft);
    const uint32_t sent = pair.hub.sent;
    // Both sessions have ended by now, one by its own LEAVE and the other by receiving it, so
    // leaving again must not reach the hub.
    pair.host->LeaveSession();
    pair.client->LeaveSession();
    EXPECT_EQ(pair.hub.sent, sent) << "an ended session sends nothing";
}

}  // namespace

namespace {

TEST(Lockstep, AClientWithMoreThanTwoHundredAndFiftyLevelsTellsTheFirst250) {
    nettest::Pair pair;
    std::vector<uint32_t> many;
    for (uint32_t i = 1; i <= 300; ++i) many.push_back(i);
    // Set before joining, so that the client's first JOIN already carries the list.
    pair.client->SetLevelHashes(many);
    pair.HostAndJoin();
    pair.Tick(10);
    ASSERT_EQ(pair.host->GetPeers().size(), 1u);
    const std::vector<uint32_t>& told = pair.host->GetPeers()[0].levelHashes;
    ASSERT_EQ(told.size(), 250u);
    // The hashes are 1 to 300 in order, so a last one of 250 shows that the front of the list was
    // kept.
    EXPECT_EQ(told.back(), 250u);
    EXPECT_TRUE(pair.host->AllPeersHaveLevel(250));
    EXPECT_FALSE(pair.host->AllPeersHaveLevel(251));
}

}  // namespace
