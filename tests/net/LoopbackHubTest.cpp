/*
 * Sends datagrams between links attached to one hub and checks what arrives, in which order, and
 * what the hub counted for the rest. Each test makes its own hub first and the links after it, so
 * the links are gone before the hub they refer to. Loss, delay, cuts and homes are set on the hub,
 * whose clock is a field moved by hand, so no test waits on real time. Send reports true even for
 * a datagram that gets lost; its fate shows in dropped, undeliverable or an empty Take.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/LoopbackHub.h"

namespace {

constexpr uint32_t kHomeIp = 0xC6336401;    // 198.51.100.1
constexpr uint32_t kServerA = 0xC6336464;   // 198.51.100.100
constexpr uint32_t kServerB = 0xC6336465;   // 198.51.100.101

// One datagram taken from a link, or an empty text.
std::string Take(CLoopbackLink& link, NetAddress* from = nullptr, uint32_t* at = nullptr) {
    char buffer[64];
    const int got = link.Receive(from, buffer, sizeof buffer, at);
    // Nothing waiting gives a count of 0 and so the empty text; it cannot be mistaken for a
    // datagram, since the hub refuses to send zero bytes.
    return std::string(buffer, static_cast<std::size_t>(got));
}

bool SendText(CLoopbackLink& link, const NetAddress& to, const std::string& text) {
    return link.Send(to, text.data(), static_cast<int>(text.size()));
}

TEST(LoopbackHub, DeliversOnceWithTheSenderAndNumbersAutomaticPorts) {
    LoopbackHub hub;
    // Port 0 asks for an automatic number, handed out from 50000 in the order the links are made;
    // the test of cuts below relies on its links being 50000 and 50001.
    CLoopbackLink first(hub, 0), second(hub, 0), server(hub, 7777);
    EXPECT_EQ(first.GetLocalPort(), 50000);
    EXPECT_EQ(second.GetLocalPort(), 50001);
    ASSERT_TRUE(SendText(first, server.GetAddress(), "hello"));
    NetAddress from;
    EXPECT_EQ(Take(server, &from), "hello");
    EXPECT_EQ(from, (NetAddress{kLoopbackIp, 50000}));
    EXPECT_EQ(Take(server), "");
    EXPECT_EQ(hub.sent, 1u);
}

TEST(LoopbackHub, SendsOnlyOneToTwelveHundredBytesAndTruncatesToTheBuffer) {
    LoopbackHub hub;
    CLoopbackLink a(hub, 0), b(hub, 0);
    std::vector<uint8_t> bytes(1201, 7);
    EXPECT_FALSE(a.Send(b.GetAddress(), bytes.data(), 0));
    EXPECT_FALSE(a.Send(b.GetAddress(), bytes.data(), 1201));
    EXPECT_TRUE(a.Send(b.GetAddress(), bytes.data(), 1200));
    uint8_t small[10];
    EXPECT_EQ(b.Receive(nullptr, small, sizeof small, nullptr), 10);
    EXPECT_EQ(b.Receive(nullptr, small, sizeof small, nullptr), 0) << "the rest is gone";
}

// Sends the numbers 0 to 19 at a loss of one half and returns those that were lost. The drop is
// decided inside Send, so a counter that moved across one call names the lost number; draining the
// other link then proves that lost and received make 20.
std::vector<int> LostOfTwenty(int seed) {
    LoopbackHub hub;
    hub.SetLoss(0.5, seed);
    CLoopbackLink a(hub, 0), b(hub, 0);
    std::vector<int> lost;
    for (int i = 0; i < 20; ++i) {
        const uint32_t before = hub.dropped;
        EXPECT_TRUE(a.Send(b.GetAddress(), &i, sizeof i));
        if (hub.dropped != before) lost.push_back(i);
    }
    int got = 0, count = 0;
    while (b.Receive(nullptr, &got, sizeof got, nullptr) > 0) ++count;
    EXPECT_EQ(count + static_cast<int>(lost.size()), 20);
    EXPECT_EQ(hub.GetDroppedCount(), lost.size());
    return lost;
}

TEST(LoopbackHub, LossWithOneSeedLosesTheSameDatagramsEveryRun) {
    const std::vector<int> first = LostOfTwenty(7);
    EXPECT_FALSE(first.empty());
    EXPECT_LT(first.size(), 20u);
    EXPECT_EQ(LostOfTwenty(7), first);
    EXPECT_NE(LostOfTwenty(8), first);
}

TEST(LoopbackHub, ReorderingSwapsTheLastTwoWhole) {
    LoopbackHub hub;
    hub.reorderProbability = 1.0;
    CLoopbackLink a(hub, 0), b(hub, 0);
    SendText(a, b.GetAddress(), "1");
    SendText(a, b.GetAddress(), "2");
    SendText(a, b.GetAddress(), "3");
    // 1; then 2 swaps behind 1 -> 2 1; then 3 swaps with 1 -> 2 3 1.
    EXPECT_EQ(Take(b), "2");
    EXPECT_EQ(Take(b), "3");
    EXPECT_EQ(Take(b), "1");
}

TEST(LoopbackHub, ACutDropsOneDirectionUntilCleared) {
    LoopbackHub hub;
    CLoopbackLink a(hub, 0), b(hub, 0);
    hub.SetPathCut(50000, 50001, true);
    // Cutting the same direction twice keeps one entry, so the single clearing below is enough to
    // open it again.
    hub.SetPathCut(50000, 50001, true);
    EXPECT_EQ(hub.cutPaths.size(), 1u);
    EXPECT_TRUE(SendText(a, b.GetAddress(), "lost"));
    EXPECT_EQ(hub.dropped, 1u);
    EXPECT_EQ(Take(b), "");
    EXPECT_TRUE(SendText(b, a.GetAddress(), "back"));
    EXPECT_EQ(Take(a), "back");
    hub.SetPathCut(50000, 50001, false);
    SendText(a, b.GetAddress(), "again");
    EXPECT_EQ(Take(b), "again");
}

TEST(LoopbackHub, ADelayHoldsDatagramsUntilTheClockReachesThem) {
    LoopbackHub hub;
    // Sent at 0 with a delay of 100, the datagram is due at 100: still held at 99, handed over at
    // exactly 100.
    hub.delayMs = 100;
    CLoopbackLink a(hub, 0), b(hub, 0);
    SendText(a, b.GetAddress(), "late");
    hub.clockMs = 99;
    EXPECT_EQ(Take(b), "");
    hub.clockMs = 100;
    // 77 is neither 0 nor the due time, so the 0 below shows that the stamp was written and not
    // left alone.
    uint32_t at = 77;
    EXPECT_EQ(Take(b, nullptr, &at), "late");
    EXPECT_EQ(at, 0u) << "arrival stamps are off at creation";
    hub.stampArrivals = true;
    SendText(a, b.GetAddress(), "stamped");
    // Sent at 100 and due at 200, it is picked up only at 250; the stamp must be the due time, not
    // the time of reading.
    hub.clockMs = 250;
    EXPECT_EQ(Take(b, nullptr, &at), "stamped");
    EXPECT_EQ(at, 200u);
}

TEST(LoopbackHub, ADatagramToNobodyIsUndeliverableYetSent) {
    LoopbackHub hub;
    CLoopbackLink a(hub, 0);
    EXPECT_TRUE(SendText(a, NetAddress{kLoopbackIp, 9}, "void"));
    EXPECT_EQ(hub.undeliverable, 1u);
}

TEST(LoopbackHub, AGoneLinkSendsNothingAndItsQueueGoesWithIt) {
    LoopbackHub hub;
    CLoopbackLink a(hub, 0);
    {
        CLoopbackLink b(hub, 0);
        SendText(a, b.GetAddress(), "x");
    }
    EXPECT_EQ(hub.endpoints.size(), 1u);
}

TEST(LoopbackHub, AHomeMapsOnePortPerInnerAddressOrPerDestination) {
    // Kind 0 reuses one public port for both destinations, so each server sees 40000; kind 1 opens
    // one per destination, so the second server sees 40001.
    for (int kind : {0, 1}) {
        LoopbackHub hub;
        const int home = hub.AddHome(kHomeIp, kind, 0);
        CLoopbackLink inner(hub, 0xC0A80002, 5000, home);
        CLoopbackLink serverA(hub, kServerA, 9000, -1), serverB(hub, kServerB, 9000, -1);
        SendText(inner, serverA.GetAddress(), "a");
        SendText(inner, serverB.GetAddress(), "b");
        NetAddress fromA, fromB;
        EXPECT_EQ(Take(serverA, &fromA), "a");
        EXPECT_EQ(Take(serverB, &fromB), "b");
        EXPECT_EQ(fromA, (NetAddress{kHomeIp, 40000}));
        EXPECT_EQ(fromB, (NetAddress{kHomeIp, static_cast<uint16_t>(kind == 0 ? 40000 : 40001)}));
    }
}

TEST(LoopbackHub, FilteringLetsInRepliesByAddressOrByIp) {
    // The first datagram out opens the way back. Kind 1 then lets in other ports of the IP that
    // was written to, kind 2 only the exact address, so the datagram from port 9001 gets in under
    // 1 and counts as undeliverable under 2.
    for (int kind : {1, 2}) {
        LoopbackHub hub;
        const int home = hub.AddHome(kHomeIp, 0, kind);
        CLoopbackLink inner(hub, 0xC0A80002, 5000, home);
        CLoopbackLink server(hub, kServerA, 9000, -1), otherPort(hub, kServerA, 9001, -1);
        SendText(inner, server.GetAddress(), "out");
        NetAddress mapped;
        Take(server, &mapped);
        SendText(server, mapped, "reply");
        NetAddress from;
        EXPECT_EQ(Take(inner, &from), "reply");
        EXPECT_EQ(from, server.GetAddress());
        SendText(otherPort, mapped, "stranger");
        if (kind == 1) {
            EXPECT_EQ(Take(inner), "stranger");
            EXPECT_EQ(hub.undeliverable, 0u);
        } else {
            EXPECT_EQ(Take(inner), "");
            EXPECT_EQ(hub.undeliverable, 1u);
        }
    }
}

TEST(LoopbackHub, NeighboursInOneHomeMeetInsideAndItsOwnPublicAddressGoesNowhere) {
    LoopbackHub hub;
    const int home = hub.AddHome(kHomeIp, 0, 2);
    CLoopbackLink left(hub, 0xC0A80002, 5000, home), right(hub, 0xC0A80003, 5000, home);
    SendText(left, right.GetAddress(), "next door");
    NetAddress from;
    EXPECT_EQ(Take(right, &from), "next door");
    EXPECT_EQ(from, left.GetAddress());
    SendText(left, NetAddress{kHomeIp, 40000}, "hairpin");
    EXPECT_EQ(hub.undeliverable, 1u);
    EXPECT_TRUE(hub.homes[0].mappings.empty());
}

TEST(LoopbackHub, NoMappingForThePortIsUndeliverable) {
    LoopbackHub hub;
    hub.AddHome(kHomeIp, 0, 0);
    CLoopbackLink server(hub, kServerA, 9000, -1);
    SendText(server, NetAddress{kHomeIp, 40000}, "knock");
    EXPECT_EQ(hub.undeliverable, 1u);
}

TEST(LoopbackHub, OnlyTheOldestDatagramIsLookedAt) {
    LoopbackHub hub;
    CLoopbackLink a(hub, 0), b(hub, 0);
    hub.delayMs = 50;
    // Due at 50, while the next one is due at once; the queue is not searched past its first
    // entry, so both are held.
    SendText(a, b.GetAddress(), "slow");
    hub.delayMs = 0;
    SendText(a, b.GetAddress(), "fast");
    EXPECT_EQ(Take(b), "") << "the due one waits behind the held one";
    hub.clockMs = 50;
    EXPECT_EQ(Take(b), "slow");
    EXPECT_EQ(Take(b), "fast");
}

TEST(LoopbackHub, ASteadyExchangeKeepsItsQueueSlots) {
    LoopbackHub hub;
    CLoopbackLink a(hub, 0), b(hub, 0);
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 5; ++i) SendText(a, b.GetAddress(), std::to_string(round * 5 + i));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Take(b), std::to_string(round * 5 + i));
    }
    // b was made second, so its queue is entry 1.
    EXPECT_TRUE(hub.endpoints[1].queue.empty());
}

}  // namespace
