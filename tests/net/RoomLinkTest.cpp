// The room link against the in-process room server on the loopback hub's simulated network:
// opening, entering, refusals, paths through simulated homes, the relay, and hostile datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <memory>
#include <string>

#include "diagnostics/TestRoomServer.h"
#include "net/LoopbackHub.h"
#include "net/RoomLink.h"

namespace {

constexpr uint32_t kServerIp = 0xC6336401;  // 198.51.100.1
constexpr uint16_t kServerPort = 8480;
// Host and guest both present this build unless a test passes another one, so a refusal over
// builds can only come from a value the test changed itself.
const VersionNumber kBuild(1, 1, 120, 0);

// Where one machine sits on the simulated network. With a home of 0 or more, ip and port are the
// inside address behind that simulated router; with -1 the machine is on the open network.
struct Place {
    uint32_t ip;
    uint16_t port;
    int home;  // index into the scene's homes, -1 for none
};

// A server, a host and a guest on one hub, ticked in rounds of 5 ms.
class RoomScene {
public:
    // Homes are added before the links because a Place names its home by index. The first number
    // of a pair sets how the router hands out ports and the second how it filters arrivals, as the
    // path cases label them. There are two public addresses, so homeKinds may hold at most two
    // entries.
    RoomScene(Place hostPlace, Place guestPlace, const std::vector<std::pair<int, int>>& homeKinds = {}) {
        const uint32_t publicIps[] = {0xCB007101, 0xCB007102};  // 203.0.113.1 and .2
        for (std::size_t i = 0; i < homeKinds.size(); ++i)
            hub.AddHome(publicIps[i], homeKinds[i].first, homeKinds[i].second);
        serverLink = std::make_unique<CLoopbackLink>(hub, kServerIp, kServerPort, -1);
        server.link = serverLink.get();
        // Each scene starts the server from the same random state, so a run can be repeated.
        server.randomState = 12345;
        hostLink = std::make_unique<CLoopbackLink>(hub, hostPlace.ip, hostPlace.port, hostPlace.home);
        guestLink = std::make_unique<CLoopbackLink>(hub, guestPlace.ip, guestPlace.port, guestPlace.home);
        host = std::make_unique<CRoomLink>(hostLink.get());
        guest = std::make_unique<CRoomLink>(guestLink.get());
        // The addresses a link offers as its own are set by hand to the simulated place; those of
        // the machine running the test would mean nothing on the hub.
        host->homeAddresses = {NetAddress{hostPlace.ip, hostPlace.port}};
        guest->homeAddresses = {NetAddress{guestPlace.ip, guestPlace.port}};
    }
    // Both room links go first, host before guest, while the loopback links, the server and the
    // hub they use still exist.
    ~RoomScene() {
        host.reset();
        guest.reset();
    }

    // The server is pumped after each side's tick, so with no delay on the hub a request from the
    // host is answered before the guest runs. What the guest sends directly is read by the host a
    // round later. The hub's clock is set before either side ticks, so all of them see the same
    // time.
    void Round() {
        clock += 5;
        hub.clockMs = static_cast<int32_t>(clock);
        host->Tick(clock);
        server.Pump();
        guest->Tick(clock);
        server.Pump();
    }
    // Time moves in whole rounds, so ms is rounded up to a multiple of 5: 50 gives 10 rounds, and
    // 7 would give 2 rounds, or 10 ms.
    void Advance(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 5) Round();
    }
    std::vector<NetAddress> Servers() const { return {NetAddress{kServerIp, kServerPort}}; }
    // On return the host is in the room but the guest has only asked to enter; a test must call
    // Advance or Settle before it relies on the guest. A failed ASSERT leaves this helper alone,
    // and the calling test runs on, marked as failed.
    void OpenAndEnter() {
        host->OpenRoom(Servers(), 4, kBuild, clock, 1111);
        Advance(50);
        ASSERT_EQ(host->state, kRoomLinkInRoom);
        guest->EnterRoom(Servers(), host->roomCode, kBuild, clock, 2222);
        enteredAt = clock;
    }
    // Rounds until both paths are settled, at most 3000; the time it took.
    uint32_t Settle() {
        // 3000 rounds are 15 s of simulated time. Running out is not reported here, so a test has
        // to check the paths or the time itself. The result counts from enteredAt, so any Advance
        // made between OpenAndEnter and this call is part of it.
        for (int i = 0; i < 3000 && !(host->PathsSettled() && guest->PathsSettled()); ++i) Round();
        return clock - enteredAt;
    }

    // Members are destroyed in reverse order, so the hub, declared first, outlives the links that
    // were built on it.
    LoopbackHub hub;
    std::unique_ptr<CLoopbackLink> serverLink;
    TestRoomServer server;
    std::unique_ptr<CLoopbackLink> hostLink;
    std::unique_ptr<CLoopbackLink> guestLink;
    std::unique_ptr<CRoomLink> host;
    std::unique_ptr<CRoomLink> guest;
    // Simulated milliseconds, moved on by Round alone; no test waits for real time through it.
    uint32_t clock = 1000;
    uint32_t enteredAt = 0;
};

const Place kHostOpen{0xC6336410, 5000, -1};   // 198.51.100.16
const Place kGuestOpen{0xC6336420, 6000, -1};  // 198.51.100.32

TEST(RoomLink, ACodeTypedInLowerCaseWithADashEntersTheRoom) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.host->OpenRoom(scene.Servers(), 2, kBuild, scene.clock, 10);
    scene.Advance(50);
    ASSERT_EQ(scene.host->state, kRoomLinkInRoom);
    EXPECT_EQ(scene.host->roomCode, CTString(u"TESTA"));
    // The code mixes cases and carries a dash and a trailing space. The guest must still end up
    // holding the same code as the host, not the text as typed.
    scene.guest->EnterRoom(scene.Servers(), CTString(u"te-stA "), kBuild, scene.clock, 11);
    scene.Advance(50);
    EXPECT_EQ(scene.guest->state, kRoomLinkInRoom);
    EXPECT_EQ(scene.guest->roomCode, scene.host->roomCode);
    // The member index follows the order of entry: the host that opened the room is 0 and the
    // first guest is 1.
    EXPECT_EQ(scene.guest->GetOwnMember(), 1);
    EXPECT_EQ(scene.host->GetOwnMember(), 0);
}

TEST(RoomLink, RefusalsEndTheRequestWithTheirReasonAndASentence) {
    struct Case {
        const char* name;
        // Null stands for the code the server really gave the host, which the table can't know in
        // advance.
        const char16_t* code;
        VersionNumber build;
        bool minimum;
        int reason;
        // The build that comes back with the refusal depends on the reason: none for an unknown
        // room, the host's for a mismatch, and the server's minimum for a build that is too old.
        VersionNumber refusalBuild;
        const char16_t* text;
    };
    const Case cases[] = {
        {"no such room", u"nope1", kBuild, false, 3, VersionNumber(), u"There is no room with that code"},
        {"another build", nullptr, VersionNumber(1, 1, 121, 0), false, 2, kBuild,
         u"The host is running version 1.1.120, and both players need the same build"},
        {"below the minimum", nullptr, kBuild, true, 1, VersionNumber(1, 1, 200, 0),
         u"Online play needs version 1.1.200 or later - update from the main menu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoomScene scene(kHostOpen, kGuestOpen);
        scene.host->OpenRoom(scene.Servers(), 2, kBuild, scene.clock, 10);
        scene.Advance(50);
        // The minimum is raised only once the host is in its room. Raised earlier, it would meet
        // the host's own request too, since both use kBuild in this case.
        if (c.minimum) scene.server.minimumBuild = WireBuildOf(VersionNumber(1, 1, 200, 0));
        scene.guest->EnterRoom(scene.Servers(), c.code ? CTString(c.code) : scene.host->roomCode, c.build, scene.clock,
                               11);
        scene.Advance(50);
        EXPECT_EQ(scene.guest->state, kRoomLinkRefused);
        EXPECT_EQ(scene.guest->refusalReason, c.reason);
        EXPECT_TRUE(scene.guest->refusalBuild == c.refusalBuild);
        EXPECT_EQ(RoomRefusalText(c.reason, scene.guest->refusalBuild), CTString(c.text));
    }
}

TEST(RoomLink, ASilentServerIsAskedEvery250MsAndGivenUpAfterSixSeconds) {
    RoomScene scene(kHostOpen, kGuestOpen);
    const uint32_t sentBefore = scene.hub.sent;
    // No endpoint of the scene has this address, so the requests are counted as sent by the hub
    // but nobody answers.
    scene.host->OpenRoom({NetAddress{0xC6336499, 8480}}, 2, kBuild, scene.clock, 21);
    // This stops two rounds short of six seconds. The last request went out at 5750, which makes
    // 5750 / 250 + 1 = 24, and the link must still be waiting; the next 10 ms reach 6000 and end
    // it.
    scene.Advance(5990);
    EXPECT_EQ(scene.host->state, kRoomLinkAsking);
    EXPECT_EQ(scene.hub.sent - sentBefore, 24u);  // at 0, 250, ..., 5750
    scene.Advance(10);
    EXPECT_EQ(scene.host->state, kRoomLinkNoAnswer);
}

TEST(RoomLink, TheHostLeavingClosesTheRoomUnderItsGuest) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.OpenAndEnter();
    scene.Advance(50);
    ASSERT_EQ(scene.guest->state, kRoomLinkInRoom);
    // Leaving takes effect for the guest only through the server, so rounds are needed before its
    // state changes. The member count of 0 afterwards shows that the guest was removed along with
    // the host.
    scene.host->Leave();
    scene.Advance(50);
    EXPECT_EQ(scene.guest->state, kRoomLinkClosed);
    EXPECT_EQ(scene.server.MemberCount("TESTA"), 0u);
}

// One network layout and the outcome expected from it. The settling time is in ms from the guest's
// request, with settleAtLeast included and settleBelow excluded.
struct PathCase {
    const char* name;
    Place host;
    Place guest;
    std::vector<std::pair<int, int>> homes;
    bool relayForced;
    uint32_t hostPath;   // 2 direct, 1 relayed
    uint32_t guestPath;
    // Tells by which of the host's addresses the guest reached it, which is what sets apart the
    // cases that all end in a direct path.
    int guestKind;       // the guest's candidate kind when direct, else -1 to skip
    uint32_t settleAtLeast;
    uint32_t settleBelow;
};

TEST(RoomLink, PathsSettleDirectWhereAPunchWorksAndOnTheRelayWhereNoneCan) {
    const Place hostHome{0x0A000002, 5000, 0};
    const Place guestHome{0xC0A80102, 6000, 1};
    const Place guestOnHostLan{0x0A000003, 6000, 0};
    // A router that hands out a port per destination sends the host's probes from a port the
    // server never saw. A guest's router that filters by address alone lets them in, because the
    // guest has already sent to that address, and the guest learns the new port from the arrival.
    // If it filters by port as well, neither side gets through and the relay is chosen, after
    // about 5 s instead of 2.
    const std::vector<PathCase> cases = {
        {"one LAN", hostHome, guestOnHostLan, {{0, 2}}, false, 2, 2, kCandidateLan, 2000, 2051},
        {"two routers that keep ports", hostHome, guestHome, {{0, 2}, {0, 2}}, false, 2, 2, kCandidateSeen, 2000,
         2051},
        {"per destination against filter by address", hostHome, guestHome, {{1, 2}, {0, 1}}, false, 2, 2,
         kCandidateReflexive, 2000, 2051},
        {"per destination against filter by address and port", hostHome, guestHome, {{1, 2}, {0, 2}}, false, 1, 1,
         -1, 5000, 5100},
        {"told to use the relay", kHostOpen, kGuestOpen, {}, true, 1, 1, -1, 2000, 2051},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoomScene scene(c.host, c.guest, c.homes);
        // Both ends are told, since each link chooses its path for itself and the case expects a
        // relayed path in both reports.
        scene.host->relayForced = scene.guest->relayForced = c.relayForced;
        scene.OpenAndEnter();
        // The time is taken from the guest's request, so it includes the few rounds spent on
        // entering the room. That is why the upper limits lie a little above the round figures of
        // 2000 and 5000.
        const uint32_t took = scene.Settle();
        MemberPathReport h;
        MemberPathReport g;
        ASSERT_TRUE(scene.host->GetMemberPath(1, &h));
        ASSERT_TRUE(scene.guest->GetMemberPath(0, &g));
        EXPECT_TRUE(h.valid && g.valid);
        EXPECT_EQ(h.path, c.hostPath);
        EXPECT_EQ(g.path, c.guestPath);
        if (c.guestKind >= 0) {
            EXPECT_EQ(g.kind, c.guestKind);
        }
        EXPECT_GE(took, c.settleAtLeast);
        EXPECT_LT(took, c.settleBelow);
        // The same choice is read again through the member address the game uses, where it appears
        // as a path kind and not as the 1 or 2 of the report.
        uint32_t kind = 0;
        uint32_t trip = 0;
        EXPECT_TRUE(scene.guest->GetPathInfo(MemberAddress(0), &kind, &trip));
        EXPECT_EQ(kind, c.guestPath == 2 ? kPathKindDirect : kPathKindRelayed);
    }
}

TEST(RoomLink, GameDatagramsTakeTheChosenPathAndArriveAsTheMember) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.OpenAndEnter();
    scene.Advance(50);
    // Before the paths settle, a datagram to the host goes by the relay.
    const uint8_t early[] = {'F', 'Y', 'Q', '1', 1};
    // The guest is in the room but has not settled on a path, so the relay must carry this; the
    // datagram is not refused or held until a path is chosen.
    EXPECT_TRUE(scene.guest->Send(MemberAddress(0), early, sizeof early));
    EXPECT_EQ(scene.guest->sentRelayed, 1u);
    scene.Settle();
    const uint8_t late[] = {'F', 'Y', 'Q', '1', 2};
    EXPECT_TRUE(scene.guest->Send(MemberAddress(0), late, sizeof late));
    EXPECT_EQ(scene.guest->sentDirect, 1u);
    scene.server.Pump();
    NetAddress from;
    uint8_t buffer[16];
    // The early datagram has waited at the host through all the rounds of Settle, so it comes out
    // first and the direct one second. Both carry the guest's member address, whichever way they
    // travelled.
    EXPECT_EQ(scene.host->Receive(&from, buffer, sizeof buffer, nullptr), 5);
    EXPECT_EQ(from, MemberAddress(1));
    EXPECT_EQ(buffer[4], 1);
    EXPECT_EQ(scene.host->Receive(&from, buffer, sizeof buffer, nullptr), 5);
    EXPECT_EQ(buffer[4], 2);
    // Member addresses only.
    EXPECT_FALSE(scene.guest->Send(NetAddress{kServerIp, kServerPort}, late, sizeof late));
    // A member address is kMemberAddressBase plus the index, with port 1; any other port is
    // refused. MemberOfAddress works from the address alone: it gives 3 for base + 3 although this
    // room has no member 3.
    EXPECT_FALSE(scene.guest->Send(NetAddress{kMemberAddressBase, 2}, late, sizeof late));
    EXPECT_EQ(scene.guest->MemberOfAddress(NetAddress{kMemberAddressBase + 3, 1}), 3);
    EXPECT_EQ(scene.guest->MemberOfAddress(NetAddress{kMemberAddressBase + 3, 2}), -1);
    EXPECT_EQ(scene.guest->MemberOfAddress(NetAddress{kServerIp, 1}), -1);
}

TEST(RoomLink, ProbesGoTwentyTimesASecondThenFourThenOnceSettled) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.host->relayForced = true;  // the relay answers, so settling waits for nothing else
    scene.OpenAndEnter();
    scene.Advance(20);
    const RoomMember* member = nullptr;
    // The pointer leads into the host's member list and is kept through many rounds. That holds
    // because nobody enters or leaves during this test.
    for (const RoomMember& m : scene.host->members) member = m.member == 1 ? &m : member;
    ASSERT_NE(member, nullptr);
    // The probe rate depends on the time since the member was listed, so the seconds are counted
    // from there and not from the start of the scene.
    const uint32_t listedAt = member->timeListed;
    while (scene.clock - listedAt < 1000) scene.Round();
    const uint32_t firstSecond = member->relay.sent;
    // Twenty a second is one every 50 ms. The limits leave one probe either way for where the 5 ms
    // rounds fall.
    EXPECT_GE(firstSecond, 19u);
    EXPECT_LE(firstSecond, 21u);
    while (scene.clock - listedAt < 2000) scene.Round();
    const uint32_t secondSecond = member->relay.sent - firstSecond;
    EXPECT_GE(secondSecond, 3u);
    EXPECT_LE(secondSecond, 5u);
    ASSERT_TRUE(member->settled);
    const uint32_t settledSent = member->relay.sent;
    scene.Advance(10000);
    // Once settled, ten seconds bring about ten probes on the relay, one a second.
    EXPECT_GE(member->relay.sent - settledSent, 9u);
    EXPECT_LE(member->relay.sent - settledSent, 11u);
    // Direct candidates stop being probed once the relay is settled on. The first two seconds
    // allow about 20 + 4 probes, and ten more seconds at one each would go well past 25.
    for (const PathCandidate& c : member->candidates) EXPECT_LE(c.sent, 25u);
}

TEST(RoomLink, ADirectPathThatGoesQuietFallsBackToTheRelayForGood) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.OpenAndEnter();
    scene.Settle();
    MemberPathReport g;
    scene.guest->GetMemberPath(0, &g);
    ASSERT_EQ(g.path, 2u);
    // A cut works in one direction between two ports, so it takes two calls to silence the pair.
    // The relay runs through the server's port and stays open.
    scene.hub.SetPathCut(kHostOpen.port, kGuestOpen.port, true);
    scene.hub.SetPathCut(kGuestOpen.port, kHostOpen.port, true);
    const uint32_t cutAt = scene.clock;
    while (scene.clock - cutAt < 4000) {
        scene.Round();
        scene.guest->GetMemberPath(0, &g);
        if (g.path == 1) break;
    }
    EXPECT_EQ(g.path, 1u);
    // Quiet for more than 2 s: the last thing heard on the path came before the cut.
    const RoomMember& host = scene.guest->members[0];
    ASSERT_FALSE(host.candidates.empty());
    uint32_t lastHeard = 0;
    for (const PathCandidate& c : host.candidates) lastHeard = std::max(lastHeard, c.lastHeard);
    EXPECT_GT(scene.clock - lastHeard, 2000u);
    // The path is checked each round, so the change must come in the first round past 2000 ms of
    // silence, at most 5 ms late.
    EXPECT_LE(scene.clock - lastHeard, 2005u);
    EXPECT_LT(scene.clock - cutAt, 3100u);
    scene.hub.SetPathCut(kHostOpen.port, kGuestOpen.port, false);
    scene.hub.SetPathCut(kGuestOpen.port, kHostOpen.port, false);
    // The direct way is open again for five seconds, and the guest must still stay on the relay.
    scene.Advance(5000);
    scene.guest->GetMemberPath(0, &g);
    EXPECT_EQ(g.path, 1u);
}

// Hostile datagrams at the room link: nothing from a stranger reaches the game.
TEST(RoomLink, StrangersProbesOfOtherRoomsAndUnknownTokensNeverReachTheGame) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.OpenAndEnter();
    scene.Settle();
    CLoopbackLink stranger(scene.hub, 0xC6336442, 7000, -1);
    const NetAddress hostAt{kHostOpen.ip, kHostOpen.port};
    const uint64_t roomId = scene.host->roomId;

    // Builds a probe with chosen fields, cut to the length actually written. The send time is the
    // clock at the moment of the call; the whole table is built before the first case is sent.
    auto probe = [&](uint8_t type, uint64_t id, uint8_t from, uint8_t to) {
        RoomProbe p;
        p.roomId = id;
        p.from = from;
        p.to = to;
        p.sendTime = scene.clock;
        std::vector<uint8_t> bytes(64);
        bytes.resize(static_cast<std::size_t>(WriteRoomProbe(type, p, bytes.data(), 64)));
        return bytes;
    };
    const uint8_t game[] = {'F', 'Y', 'Q', '1', 6, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Except for the game bytes and the welcome, each entry is a well-formed probe with one thing
    // wrong, so a drop can be put down to that field.
    const std::vector<Case> cases = {
        {"a game datagram from an address no member is at", {game, game + sizeof game}},
        {"a probe with another room id", probe(kRoomProbeType, roomId + 1, 1, 0)},
        {"a probe answer with another room id", probe(kRoomProbeAnswer, roomId + 1, 1, 0)},
        {"a probe addressed to another member", probe(kRoomProbeType, roomId, 1, 2)},
        {"a probe claiming to come from this machine", probe(kRoomProbeType, roomId, 0, 0)},
        {"a welcome from a stranger", std::vector<uint8_t>(66, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        // The table holds 66 zero bytes to reserve the size; the real welcome is written over them
        // here and cut to its length.
        if (std::string(c.name) == "a welcome from a stranger") {
            RoomWelcome w;
            bytes.resize(static_cast<std::size_t>(WriteRoomWelcome(w, bytes.data(), 66)));
        }
        const uint32_t before = scene.host->strangersDropped;
        // A probe can teach the link a new address for a member, so the candidate count must stay
        // as it was as well as the queue staying empty.
        const std::size_t candidatesBefore = scene.host->members[0].candidates.size();
        stranger.Send(hostAt, bytes.data(), static_cast<int>(bytes.size()));
        scene.Round();
        NetAddress from;
        uint8_t buffer[64];
        EXPECT_EQ(scene.host->Receive(&from, buffer, sizeof buffer, nullptr), 0);
        // The counter going up by exactly one shows that the datagram did arrive and was turned
        // away, where an empty queue alone could also mean it got lost.
        EXPECT_EQ(scene.host->strangersDropped, before + 1);
        EXPECT_EQ(scene.host->members[0].candidates.size(), candidatesBefore);
    }
    // A relay for a token that is nobody's passes nothing on.
    uint8_t token[kRoomTokenBytes];
    std::memset(token, 0x5A, sizeof token);
    uint8_t relay[64];
    const int length = WriteRoomRelay(token, 0, game, sizeof game, relay, sizeof relay);
    stranger.Send(NetAddress{kServerIp, kServerPort}, relay, length);
    scene.Round();
    // The server turns the datagram down itself, so the host is sent nothing and its own drop
    // counter plays no part here.
    EXPECT_EQ(scene.server.relaysRefused, 1);
    NetAddress from;
    uint8_t buffer[64];
    EXPECT_EQ(scene.host->Receive(&from, buffer, sizeof buffer, nullptr), 0);
}

TEST(RoomLink, ARelayedProbeMustComeFromTheMemberThatRelayedIt) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.OpenAndEnter();
    scene.Settle();
    RoomProbe p;
    p.roomId = scene.host->roomId;
    p.from = 2;  // claims member 2, relayed as member 1
    p.to = 0;
    p.sendTime = scene.clock;
    uint8_t inner[32];
    const int innerLength = WriteRoomProbe(kRoomProbeType, p, inner, sizeof inner);
    uint8_t relayed[64];
    const int length = WriteRoomRelayed(1, inner, innerLength, relayed, sizeof relayed);
    const uint32_t before = scene.host->strangersDropped;
    // Sent from the server's own link, so the source is right and the only thing wrong is that the
    // inner sender, 2, differs from the relayed one, 1.
    scene.serverLink->Send(NetAddress{kHostOpen.ip, kHostOpen.port}, relayed, length);
    scene.Round();
    EXPECT_EQ(scene.host->strangersDropped, before + 1);
    // The false claim must not add member 2 to the list either.
    EXPECT_EQ(scene.host->members.size(), 1u);

    // The same relayed bytes from anywhere but the room server are a stranger's.
    CLoopbackLink stranger(scene.hub, 0xC6336442, 7000, -1);
    const uint8_t game[] = {'F', 'Y', 'Q', '1', 6};
    // Member 7 is not in the room's list, but that is not why this is dropped: the next test sends
    // the same kind of datagram from the server's link and it is delivered.
    const int gameLength = WriteRoomRelayed(7, game, sizeof game, relayed, sizeof relayed);
    stranger.Send(NetAddress{kHostOpen.ip, kHostOpen.port}, relayed, gameLength);
    scene.Round();
    NetAddress from;
    uint8_t buffer[64];
    EXPECT_EQ(scene.host->Receive(&from, buffer, sizeof buffer, nullptr), 0);
    EXPECT_EQ(scene.host->strangersDropped, before + 2);
}

TEST(RoomLink, ARelayedDatagramFromAMemberNotYetListedIsThatMembersAndNobodyElses) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.OpenAndEnter();
    scene.Settle();
    const uint8_t game[] = {'F', 'Y', 'Q', '1', 9};
    uint8_t relayed[64];
    const int length = WriteRoomRelayed(7, game, sizeof game, relayed, sizeof relayed);
    scene.serverLink->Send(NetAddress{kHostOpen.ip, kHostOpen.port}, relayed, length);
    scene.Round();
    NetAddress from;
    uint8_t buffer[64];
    ASSERT_EQ(scene.host->Receive(&from, buffer, sizeof buffer, nullptr), 5);
    EXPECT_EQ(from, MemberAddress(7));
    // It is not listed, so it is never probed, and it takes no path of another member.
    MemberPathReport report;
    // The call succeeds because the link now knows of member 7, but the report is marked not
    // valid, as no path has been measured for it.
    ASSERT_TRUE(scene.host->GetMemberPath(7, &report));
    EXPECT_FALSE(report.valid);
    scene.Advance(3000);
    for (const RoomMember& m : scene.host->members) {
        if (m.member == 7) {
            EXPECT_EQ(m.relay.sent, 0u);
        }
    }
    // One from this machine's own index is dropped.
    const int own = WriteRoomRelayed(0, game, sizeof game, relayed, sizeof relayed);
    scene.serverLink->Send(NetAddress{kHostOpen.ip, kHostOpen.port}, relayed, own);
    scene.Round();
    EXPECT_EQ(scene.host->Receive(&from, buffer, sizeof buffer, nullptr), 0);
}

TEST(RoomLink, HomeAddressesAreThisMachinesOwnAndNonceAreRandom) {
    // This asks the real machine and not the hub, so the list may be empty and the checks in the
    // loop then pass without running.
    const std::vector<NetAddress> homes = ListHomeAddresses(4321);
    EXPECT_LE(homes.size(), 6u);
    for (const NetAddress& a : homes) {
        EXPECT_EQ(a.port, 4321);
        // Loopback, link-local and unset addresses are left out, since another machine could not
        // use them to reach this one.
        EXPECT_NE(a.ip >> 24, 127u);
        EXPECT_NE(a.ip >> 16, 0xA9FEu);
        EXPECT_NE(a.ip, 0u);
    }
    const uint64_t a = MakeNonce();
    const uint64_t b = MakeNonce();
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
}

TEST(RoomLink, APumpTakesAtMost256DatagramsAtATime) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.host->OpenRoom(scene.Servers(), 2, kBuild, scene.clock, 10);
    scene.Advance(50);
    CLoopbackLink stranger(scene.hub, 0xC6336442, 7000, -1);
    const uint8_t junk[] = {1, 2, 3};
    // The datagrams are sent with no round in between, so all 300 are waiting when the host ticks.
    for (int i = 0; i < 300; ++i) stranger.Send(NetAddress{kHostOpen.ip, kHostOpen.port}, junk, sizeof junk);
    const uint32_t before = scene.host->strangersDropped;
    scene.host->Tick(scene.clock);
    EXPECT_EQ(scene.host->strangersDropped - before, 256u);
    // The clock has not moved, which shows that the limit applies to each tick and not to a
    // stretch of time. The second tick takes the remaining 300 - 256 = 44.
    scene.host->Tick(scene.clock);
    EXPECT_EQ(scene.host->strangersDropped - before, 300u);
}

TEST(RoomLink, AnEmptyDatagramFromAMemberIsDroppedAndHoldsNothingBack) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.OpenAndEnter();
    scene.Settle();
    LoopbackEndpoint* hostEnd = scene.hub.FindEndpoint(kHostOpen.ip, kHostOpen.port, -1);
    ASSERT_NE(hostEnd, nullptr);
    // They are put straight into the host's endpoint under the guest's address, so they count as a
    // member's and not a stranger's.
    for (int i = 0; i < 3; ++i) scene.hub.Enqueue(*hostEnd, NetAddress{kGuestOpen.ip, kGuestOpen.port}, nullptr, 0);
    const uint8_t game[] = {'F', 'Y', 'Q', '1', 7};
    ASSERT_TRUE(scene.guestLink->Send(NetAddress{kHostOpen.ip, kHostOpen.port}, game, sizeof game));
    NetAddress from;
    uint8_t buffer[64];
    // Receive returns 0 when nothing is waiting. An empty datagram handed on as 0 would look the
    // same, and the caller would stop with the real one still behind it.
    EXPECT_EQ(scene.host->Receive(&from, buffer, sizeof buffer, nullptr), 5) << "the first taken is the real one";
    EXPECT_EQ(from, MemberAddress(1));
    EXPECT_EQ(scene.host->GetQueuedCount(), 0u);
}

// A third member in the scene's room, its paths settled with the host's.
struct ThirdMember {
    CLoopbackLink link;
    // Built from the address of link, so link has to stay declared before it; the same order makes
    // room go first on destruction.
    CRoomLink room{&link};
    // The scene's Round doesn't know this member, so it is ticked and the server pumped again
    // after each round. The loop may end unsettled after 3000 rounds, so a test should check
    // PathsSettled. It uses the scene's hub and must not outlive the scene.
    explicit ThirdMember(RoomScene& scene) : link(scene.hub, 0xC6336430, 7000, -1) {
        room.homeAddresses = {NetAddress{0xC6336430, 7000}};
        room.EnterRoom(scene.Servers(), scene.host->roomCode, kBuild, scene.clock, 3333);
        for (int i = 0; i < 3000 && !(room.PathsSettled() && scene.host->PathsSettled()); ++i) {
            scene.Round();
            room.Tick(scene.clock);
            scene.server.Pump();
        }
    }
};

TEST(RoomLink, AMemberFloodingItsPathFillsOnlyItsShareAndOthersAreHeardAtOnce) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.OpenAndEnter();
    scene.Settle();
    ThirdMember third(scene);
    ASSERT_TRUE(third.room.PathsSettled());
    const int thirdMember = third.room.GetOwnMember();
    const NetAddress hostAt{kHostOpen.ip, kHostOpen.port};
    std::vector<uint8_t> junk(1200, 0x33);
    const int flood = 6000;
    // Sent on the guest's raw link to skip its room link. With no rounds in between, all 6000 lie
    // ahead of the third member's datagram.
    for (int i = 0; i < flood; ++i) ASSERT_TRUE(scene.guestLink->Send(hostAt, junk.data(), 1200));
    const uint8_t real[] = {'F', 'Y', 'Q', '1', 3};
    ASSERT_TRUE(third.room.Send(MemberAddress(0), real, sizeof real));
    scene.server.Pump();  // in case it went through the relay
    // One tick of a session takes at most 64 datagrams: the third member's must be among them.
    NetAddress from;
    std::vector<uint8_t> buffer(2048);
    int taken = 0;
    bool heard = false;
    std::size_t mostQueued = 0;
    for (; taken < 64 && !heard; ++taken) {
        const int n = scene.host->Receive(&from, buffer.data(), static_cast<int>(buffer.size()), nullptr);
        ASSERT_GT(n, 0);
        // The real datagram is known by its sender and its length of 5; the flood's are 1200 bytes
        // long.
        heard = from == MemberAddress(thirdMember) && n == 5;
        mostQueued = std::max(mostQueued, scene.host->GetQueuedCount());
    }
    EXPECT_TRUE(heard) << "after " << taken << " datagrams";
    // Everything of the flood is read off the link: what did not fit was thrown away and counted.
    for (int i = 0; i < 100; ++i) scene.host->Tick(scene.clock);
    mostQueued = std::max(mostQueued, scene.host->GetQueuedCount());
    EXPECT_LE(mostQueued, CRoomLink::kMemberQueueLimit);
    EXPECT_GT(scene.host->queueOverflow, 0u);
    // Each flood datagram was either thrown away, is still queued, or was taken above. The one
    // taken last was the third member's, hence the - 1: if it came second, taken is 2 and one of
    // the flood was received.
    EXPECT_EQ(scene.host->queueOverflow + scene.host->GetQueuedCount() + static_cast<std::size_t>(taken) - 1,
              static_cast<std::size_t>(flood));
}

TEST(RoomLink, AGameInNoRoomMeasuresTheServerQuicklyFiveTimesThenEveryTwoSeconds) {
    RoomScene scene(kHostOpen, kGuestOpen);
    // Seven each way makes 14. The rounds are 5 ms apart, so 14 can only be measured if the
    // arrival stamps are used; the time of the tick would give a multiple of 5.
    scene.hub.delayMs = 7;
    scene.hub.stampArrivals = true;
    scene.guest->MeasureServers(scene.Servers(), kBuild, scene.clock);
    scene.Advance(1000);
    EXPECT_EQ(scene.guest->echoCount, 5u);
    EXPECT_EQ(scene.guest->serverRoundTrip, 14u);
    scene.Advance(2000);
    EXPECT_EQ(scene.guest->echoCount, 6u);
    EXPECT_EQ(scene.server.echoes, 6);

    // The minimum rises while measuring is under way. The next echo request, due within two
    // seconds, is refused with reason 1, and the link stops asking.
    scene.server.minimumBuild = WireBuildOf(VersionNumber(1, 1, 200, 0));
    scene.Advance(2000);
    EXPECT_FALSE(scene.guest->measuring);
    EXPECT_EQ(scene.guest->echoRefusalReason, 1);
    EXPECT_TRUE(scene.guest->echoRefusalBuild == VersionNumber(1, 1, 200, 0));
}

TEST(RoomLink, ADescriptionIsSentWhenItChangesAndRepeatedWithEveryPing) {
    RoomScene scene(kHostOpen, kGuestOpen);
    scene.host->OpenRoom(scene.Servers(), 4, kBuild, scene.clock, 10);
    scene.Advance(50);
    RoomDescription d;
    d.flags = kRoomListed;
    d.players = 1;
    d.hostName = CTString(u"Host");
    scene.host->Describe(d);
    scene.server.Pump();
    ASSERT_EQ(scene.server.ListRooms().size(), 1u);
    EXPECT_EQ(scene.server.ListRooms()[0].host, CTString(u"Host"));
    const uint32_t sent = scene.hub.sent;
    // No round runs between the counts, so a ping can't add to them: the same description sends
    // nothing, and a changed one sends exactly one datagram.
    scene.host->Describe(d);
    EXPECT_EQ(scene.hub.sent, sent);
    // Clearing kRoomListed takes the room off the list while the room itself stays open.
    d.flags = 0;
    scene.host->Describe(d);
    EXPECT_EQ(scene.hub.sent, sent + 1);
    scene.server.Pump();
    EXPECT_TRUE(scene.server.ListRooms().empty());
}

TEST(RoomLink, NamesShownAreTheOnesTheServerVouchesFor) {
    RoomScene scene(kHostOpen, kGuestOpen);
    const char ticket[] = "USPCWK-HQDCYF-38429991325445";
    scene.server.AddTicket(reinterpret_cast<const uint8_t*>(ticket), 28, CTString(u"Idrel"));
    // The length of 29 takes in the closing zero after the 28 characters, while the server was
    // given 28; the two must still match. It is set before the room is opened so that it is there
    // when the host asks.
    scene.host->SetTicket(reinterpret_cast<const uint8_t*>(ticket), 29);
    scene.OpenAndEnter();
    scene.Advance(2000);
    bool vouched = false;
    // The third argument is the name the player claims. A vouched name replaces it, an unvouched
    // one is shown in brackets, and with no link at all it is shown as it is. An empty claim stays
    // empty and gets no brackets.
    EXPECT_EQ(CRoomLink::GetMemberName(scene.guest.get(), 0, CTString(u"Mallory"), &vouched), CTString(u"Idrel"));
    EXPECT_TRUE(vouched);
    EXPECT_EQ(CRoomLink::GetMemberName(scene.host.get(), 1, CTString(u"Jo"), &vouched), CTString(u"[Jo]"));
    EXPECT_FALSE(vouched);
    EXPECT_EQ(CRoomLink::GetMemberName(nullptr, 1, CTString(u"Jo"), &vouched), CTString(u"Jo"));
    EXPECT_TRUE(CRoomLink::GetMemberName(scene.host.get(), 1, CTString(), &vouched).IsEmpty());

    CLoopbackLink forgerLink(scene.hub, 0xC6336440, 6200, -1);
    CRoomLink forger(&forgerLink);
    const char forged[] = "UJMNJQ-DNYFZA-369847827818176";
    forger.SetTicket(reinterpret_cast<const uint8_t*>(forged), 29);
    forger.EnterRoom(scene.Servers(), scene.host->roomCode, kBuild, scene.clock, 704);
    // The forger is not part of the scene's Round, so it is ticked here, with a pump after it to
    // carry its request to the server.
    for (int i = 0; i < 10; ++i) {
        scene.Round();
        forger.Tick(scene.clock);
        scene.server.Pump();
    }
    EXPECT_EQ(forger.state, kRoomLinkRefused);
    EXPECT_EQ(forger.refusalReason, 9);
    EXPECT_EQ(scene.server.ticketsRefused, 1);
}

TEST(RoomLink, TheNetworkLogSaysWhichPathWasChosenAndWhy) {
    const char* tmp = std::getenv("FYQ_TEST_TMP");
    // The process id keeps test runs side by side from writing to the same file, and a file left
    // from an earlier run is removed before the scene starts.
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fyq-roomlog-" + std::to_string(::getpid());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::remove(path.c_str());
    ::setenv("FYQ_NETLOG", path.c_str(), 1);
    {
        // The scene lives in its own block so that both links are destroyed, and have written
        // their closing lines, before the file is read.
        RoomScene scene(kHostOpen, kGuestOpen);
        scene.host->relayForced = scene.guest->relayForced = true;
        scene.OpenAndEnter();
        scene.Settle();
    }
    ::unsetenv("FYQ_NETLOG");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file is deleted before the checks, so a failing one leaves nothing behind.
    std::remove(path.c_str());
    const std::string log = text.str();
    EXPECT_NE(log.find("[room TESTA member 1 "), std::string::npos);
    EXPECT_NE(log.find("path to member 0: relayed, "), std::string::npos);
    EXPECT_NE(log.find(" (forced)\n"), std::string::npos);
    EXPECT_NE(log.find("  relay     198.51.100.1:8480"), std::string::npos);
    EXPECT_NE(log.find("left: "), std::string::npos);
}

TEST(RoomLink, MedianRoundTripTakesTheUpperMiddle) {
    EXPECT_EQ(MedianRoundTrip({}), 0u);
    EXPECT_EQ(MedianRoundTrip({7}), 7u);
    // Sorted this is 1, 3, 5, 9; with an even count the higher of the two middle values is taken,
    // 5, and not their average of 4. An empty list gives 0.
    EXPECT_EQ(MedianRoundTrip({9, 1, 5, 3}), 5u);
    EXPECT_EQ(MedianRoundTrip({9, 1, 5}), 5u);
}

}  // namespace
