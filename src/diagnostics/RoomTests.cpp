/*
 * Checks the room protocol from the bytes up to whole games. The wire checks write a datagram,
 * look at single offsets and read it back, so a writer and reader that are wrong in the same way
 * still fail. Next come the simulated routers that the later meetings stand on, then a loaded
 * level for the two-game run, then refusals and closings on a hand-driven clock. The order matters
 * in one place: the level and its collision field must be ready before the two games start.
 */
#include "diagnostics/RoomTests.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/Catalogue.h"
#include "diagnostics/RoomMeetings.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/TestRoomServer.h"
#include "foundation/JsonLayer.h"
#include "net/LoopbackHub.h"
#include "net/RoomLink.h"
#include "net/RoomList.h"
#include "net/RoomWire.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Compares as uint8_t, so values of 0x80 and above match without any sign trouble.
bool At(const uint8_t* b, int offset, uint8_t value) { return b[offset] == value; }

// The numbers are chosen so that byte order shows. The nonce 0x0102030405060708 is little-endian:
// 0x08 at 6, 0x01 at 13. The candidate's IP address goes the other way, most significant byte
// first at 45, after the FF FF of an IPv4-mapped address, while its port 50123, or 0xC3CB, is
// little-endian again with 0xCB at 49.
void CheckRequestWire() {
    RoomRequest a;
    a.nonce = 0x0102030405060708ull;
    a.build.part[0] = 1;
    a.build.part[1] = 1;
    a.build.part[2] = 120;
    a.players = 4;
    std::strncpy(a.roomCode, "ABCDE", sizeof a.roomCode);
    a.candidates = {{kCandidateLan, 0x0A0A0250, 50123, true}};
    uint8_t b[1400];
    const int length = WriteRoomOpen(kRoomEnter, a, b, sizeof b);
    CheckNear("an ENTER is padded to 256 bytes", length, 256, 0);
    CheckFlag("its fields lie at the offsets roomwire reads",
              b[0] == 'F' && b[3] == '1' && At(b, 5, 2) && At(b, 6, 0x08) && At(b, 13, 0x01) && At(b, 14, 1) &&
                  At(b, 18, 120) && At(b, 22, 4) && b[23] == 'A' && b[27] == 'E' && At(b, 28, 0) && At(b, 31, 1) &&
                  At(b, 32, 0) && At(b, 43, 0xFF) && At(b, 44, 0xFF) && At(b, 45, 10) && At(b, 48, 80) &&
                  At(b, 49, 0xCB) && At(b, 50, 0xC3),
              1);
    RoomRequest back;
    // The comparison of six bytes below takes in the terminator, so a code that came back with
    // something after its fifth letter would fail.
    const bool read = ReadRoomOpen(b, 256, back);
    CheckFlag("and it decodes to what was said",
              read && back.nonce == a.nonce && back.build.part[2] == 120 && back.players == 4 &&
                  std::memcmp(back.roomCode, "ABCDE", 6) == 0 && back.candidates.size() == 1 &&
                  back.candidates[0].ip == 0x0A0A0250 && back.candidates[0].port == 50123 && back.candidates[0].valid,
              1);
    // These are the first 100 bytes of the datagram that was just accepted, so the length alone is
    // what turns it away.
    CheckFlag("one that is not padded is no registration", ReadRoomOpen(b, 100, back), 0);
}

// Sizes follow from the fields. A LEAVE is a 6-byte header and a 16-byte token, 22 in all. An
// echo's answer is the header, 8 bytes of nonce, 4 of time and 18 of address and port: 36.
void CheckFixedSizes() {
    uint8_t b[1400];
    const NetAddress seen{0xCB007101, 40000};
    RoomWelcome welcome;
    welcome.reflexive = seen;
    CheckNear("a WELCOME is 66 bytes", WriteRoomWelcome(welcome, b, sizeof b), 66, 0);
    CheckNear("a REFUSED is 23", WriteRoomRefused(RoomRefusal(), b, sizeof b), 23, 0);
    const uint8_t zeroToken[kRoomTokenBytes] = {};
    CheckNear("a PING is 30", WriteRoomPingOld(zeroToken, 0, 0, b, sizeof b), 30, 0);
    CheckNear("a PONG is 32", WriteRoomPong(1, 2, seen, b, sizeof b), 32, 0);
    RoomWriter leave(b, sizeof b);
    leave.WriteHeader(kRoomLeave);
    leave.WriteBlock(zeroToken, kRoomTokenBytes);
    CheckNear("a LEAVE is 22", leave.Length(), 22, 0);
    RoomProbe probe;
    CheckNear("a PROBE is 25", WriteRoomProbe(kRoomProbeType, probe, b, sizeof b), 25, 0);
    // The answer carries 22 bytes more than the probe: 18 for the address and port, from 25 to 42,
    // then the 4 of the wait, from 43 to 46. The wait's four bytes all differ, so its first and
    // last show both place and byte order.
    probe.wait = 0x0B0A0908;
    CheckNear("and its answer 47, with where it came from and how long it waited",
              WriteRoomProbe(kRoomProbeAnswer, probe, b, sizeof b), 47, 0);
    CheckFlag("the wait at 43, after the address", At(b, 43, 0x08) && At(b, 46, 0x0B), 1);
    RoomEcho echo;
    echo.nonce = 0x1112131415161718ull;
    echo.build.part[2] = 121;
    echo.sendTime = 0x04030201;
    CheckNear("an ECHO is padded to 64 bytes", WriteRoomEcho(echo, b, sizeof b), 64, 0);
    CheckFlag("its nonce at 6, its build at 14 and its time at 22, as roomwire reads them",
              At(b, 5, 13) && At(b, 6, 0x18) && At(b, 13, 0x11) && At(b, 18, 121) && At(b, 22, 0x01) &&
                  At(b, 25, 0x04),
              1);
    CheckNear("and its answer is 36", WriteRoomEchoAnswer(echo.nonce, echo.sendTime, seen, b, sizeof b), 36, 0);
}

// The three names have fixed fields of 32, 48 and 32 bytes after a 30-byte front, which makes 142.
// The host's trip of 258 is 0x0102, so its low byte 2 stands at 24.
void CheckDescribeWire() {
    RoomDescription d;
    d.flags = 3;
    d.players = 3;
    d.hostTrip = 258;
    d.levelHash = 0xA1B2C3D4;
    d.hostName = CTString(u"Nol\u00e9");
    d.levelName = CTString(u"Rock Garden");
    // Thirty-one letters fill 110 to 140, and the accented one needs two bytes in UTF-8 where a
    // single one is left. Half a character would not decode, so the writer drops it whole: byte
    // 141 is zero and 31 characters come back.
    d.packTitle = CTString(u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u00e9");
    uint8_t token[kRoomTokenBytes];
    std::memset(token, 0xAB, sizeof token);
    uint8_t b[1400];
    const int length = WriteRoomDescribe(token, d, b, sizeof b);
    CheckNear("a DESCRIBE is 142 bytes", length, 142, 0);
    CheckFlag("its token at 6, flags at 22, players 23, the host's trip 24, the level at 26, the names at 30, 62, 110",
              At(b, 5, 15) && At(b, 6, 0xAB) && At(b, 22, 3) && At(b, 23, 3) && At(b, 24, 2) && At(b, 26, 0xD4) &&
                  At(b, 29, 0xA1) && b[30] == 'N' && At(b, 33, 0xC3) && At(b, 34, 0xA9) && b[62] == 'R' &&
                  b[110] == 'x',
              1);
    CheckFlag("a name cut at a whole character, not through one", At(b, 141, 0), 1);
    uint8_t readToken[kRoomTokenBytes];
    RoomDescription back;
    const bool read = ReadRoomDescribe(b, length, readToken, back);
    CheckFlag("and it decodes to what was said, the accent and all",
              read && readToken[0] == 0xAB && back.players == 3 && back.levelHash == 0xA1B2C3D4 &&
                  back.hostName == CTString(u"Nol\u00e9") && back.levelName == CTString(u"Rock Garden") &&
                  back.packTitle.GetLength() == 31,
              1);

    RoomRefusal refusal;
    refusal.reason = 8;
    const int refusedLength = WriteRoomRefused(refusal, b, sizeof b);
    // Byte 4 holds the version. A refusal has to be readable across versions, or a player with a
    // different one would be turned away without learning why; the other datagrams get no such
    // exception.
    b[4] = 2;
    // Too short for the refusal rule, the same bytes are no room datagram at all.
    CheckFlag("a REFUSED on another version is not an ordinary packet of ours", RoomDatagramType(b, 22) == 0, 1);
    RoomRefusal heard;
    CheckFlag("but is read as a refusal all the same",
              refusedLength > 22 && std::memcmp(b, kRoomMagic, 4) == 0 && At(b, 5, 4) &&
                  ReadRoomRefused(b, refusedLength, heard) && heard.reason == 8,
              1);
}

// The list carries a hash of 4000000000, more than a signed 32-bit number can hold, and a second
// room without a code, which the reader leaves out while keeping the good one.
void CheckRoomListAndMembers() {
    const std::string list =
        "{\"rooms\":[{\"code\":\"ABCDE\",\"host\":\"Nol\xC3\xA9\",\"level\":\"Rock Garden\",\"pack\":\"Classic\","
        "\"level_hash\":4000000000,\"players\":2,\"seats\":8,\"in_round\":true,\"build\":\"1.1.121.0\","
        "\"host_rtt_ms\":12,\"open_s\":340},{\"host\":\"no code\"}]}";
    std::vector<RoomEntry> rooms;
    CTString error;
    const bool read = ParseRoomList(list, rooms, error);
    CheckFlag("the server's list of rooms reads",
              read && rooms.size() == 1 && rooms[0].code == CTString(u"ABCDE") &&
                  rooms[0].host == CTString(u"Nol\u00e9") && rooms[0].levelHash == 4000000000u &&
                  rooms[0].players == 2 && rooms[0].seats == 8 && rooms[0].inRound &&
                  rooms[0].build == VersionNumber(1, 1, 121, 0) && rooms[0].hostRoundTrip == 12,
              1);
    // What is no JSON at all, such as an error page, must fail and also fill in the error.
    const bool html = ParseRoomList("<html>", rooms, error);
    CheckFlag("and something that is not one is refused, saying so", !html && !error.IsEmpty(), 1);

    std::vector<AddressesEntry> entries(2);
    // The two members have gaps in their numbers and different counts of candidates, so a reader
    // that took the position for the member number, or assumed one candidate each, would be
    // caught.
    entries[0].member = 1;
    entries[0].candidates = {{kCandidateLan, 0xC0A80102, 6000, true}, {kCandidateSeen, 0xCB007102, 40000, true}};
    entries[1].member = 3;
    entries[1].candidates = {{kCandidateHome, 0x08080404, 50123, true}};
    uint8_t b[1400];
    const int length = WriteRoomAddresses(77, entries, b, sizeof b);
    uint32_t revision = 0;
    std::vector<AddressesEntry> back;
    const bool members = ReadRoomAddresses(b, length, revision, back);
    CheckFlag("a member list round-trips",
              members && revision == 77 && back.size() == 2 && back[0].candidates.size() == 2 &&
                  back[0].candidates[0].ip == 0xC0A80102 && back[0].candidates[0].port == 6000 &&
                  back[1].member == 3 && back[1].candidates[0].kind == kCandidateHome,
              1);
    // A room datagram also has F as its first byte and 1 as its fourth, so a check of those two
    // alone would mistake this game packet for one.
    const uint8_t lockstep[24] = {'F', 'Y', 'Q', '1', 9, 2};
    CheckFlag("a lockstep packet is not a room packet", RoomDatagramType(lockstep, sizeof lockstep) == 0, 1);
    // Turning members into addresses and back needs no socket, hence the null link. The port
    // counts as well: the same IP address with another port belongs to no member and gives -1.
    const CRoomLink link(nullptr);
    CheckFlag("a member is an address, and the address says which member",
              link.MemberOfAddress(MemberAddress(3)) == 3 &&
                  link.MemberOfAddress(NetAddress{MemberAddress(3).ip, 2}) == -1,
              1);
}

// Both homes use the same private address and port inside, as real homes often do, so the hub has
// to tell them apart by home. Each sends to two servers, and the source address each server sees
// shows how that home's router maps ports.
void CheckSimulatedHomes() {
    LoopbackHub hub;
    hub.AddHome(0xCB007101, 0, 2);
    hub.AddHome(0xCB007102, 1, 2);
    CLoopbackLink a(hub, 0x0A000002, 5000, 0);
    CLoopbackLink b(hub, 0x0A000002, 5000, 1);
    CLoopbackLink s1(hub, kTestNet + 1, 8480, -1);
    CLoopbackLink s2(hub, kTestNet + 2, 8480, -1);
    CLoopbackLink s3(hub, kTestNet + 3, 8480, -1);
    const uint8_t one = 1;
    uint8_t buffer[16];
    NetAddress aAtS1;
    NetAddress aAtS2;
    NetAddress bAtS1;
    NetAddress bAtS2;
    a.Send(NetAddress{kTestNet + 1, 8480}, &one, 1);
    a.Send(NetAddress{kTestNet + 2, 8480}, &one, 1);
    ReceiveOnLink(s1, &aAtS1, buffer, sizeof buffer);
    ReceiveOnLink(s2, &aAtS2, buffer, sizeof buffer);
    b.Send(NetAddress{kTestNet + 1, 8480}, &one, 1);
    b.Send(NetAddress{kTestNet + 2, 8480}, &one, 1);
    ReceiveOnLink(s1, &bAtS1, buffer, sizeof buffer);
    ReceiveOnLink(s2, &bAtS2, buffer, sizeof buffer);
    // The third server has the right public address but was never written to from inside, so its
    // datagram must be dropped. It is sent and looked for before the first server answers;
    // otherwise the permitted datagram could be taken for it.
    s3.Send(aAtS1, &one, 1);
    NetAddress from;
    const int stranger = ReceiveOnLink(a, &from, buffer, sizeof buffer);
    s1.Send(aAtS1, &one, 1);
    const int answer = ReceiveOnLink(a, &from, buffer, sizeof buffer);
    CheckFlag("a router that keeps ports shows two servers one public port", aAtS1 == aAtS2 && aAtS1.ip == 0xCB007101,
              1);
    CheckFlag("one that maps per destination shows each its own", bAtS1.ip == bAtS2.ip && bAtS1.port != bAtS2.port, 1);
    CheckFlag("a stranger is not let in", stranger > 0, 0);
    CheckFlag("an answer is", answer == 1 && from == NetAddress{kTestNet + 1, 8480}, 1);
}

// Test 35's room refusals and closings as a player meets them.
struct RefusalScene {
    // The server can be given its link here because the members below are built before this body
    // runs.
    RefusalScene() {
        server.link = &serverLink;
        server.randomState = 12345;
    }
    // A round is 5 ms. The server is pumped after either side, so the host's news is already
    // handled when the guest ticks.
    void Round() {
        clock += 5;
        host.Tick(clock);
        server.Pump();
        guest.Tick(clock);
        server.Pump();
    }
    void Rounds(int n) {
        for (int i = 0; i < n; ++i) Round();
    }
    std::vector<NetAddress> Servers() const { return {NetAddress{kTestNet + 1, 8480}}; }

    LoopbackHub hub;
    CLoopbackLink serverLink{hub, kTestNet + 1, 8480, -1};
    CLoopbackLink hostLink{hub, kTestNet + 16, 5000, -1};
    CLoopbackLink guestLink{hub, kTestNet + 32, 6000, -1};
    CLoopbackLink strangerLink{hub, kTestNet + 66, 7000, -1};
    TestRoomServer server;
    CRoomLink host{&hostLink};
    CRoomLink guest{&guestLink};
    uint32_t clock = 1000;
};

// Mimics a player's typing: capitals go to lower case, digits stay, and a dash follows the second
// character, so ABCDE becomes ab-cde. The link has to undo both to find the room.
CTString TypedCode(const CTString& code) {
    std::u16string typed;
    for (uint32_t i = 0; i < code.GetLength(); ++i) {
        char16_t c = code.View()[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        typed.push_back(c);
        if (i == 1) typed.push_back(u'-');
    }
    return CTString(typed);
}

// The same two links are used throughout, so each new OpenRoom or EnterRoom also shows that a link
// recovers from the refusal or closing before it.
void CheckRefusalsAndStrangers() {
    const VersionNumber build(1, 1, 120, 0);
    RefusalScene s;
    s.host.OpenRoom(s.Servers(), 2, build, s.clock, 10);
    s.Rounds(10);
    s.guest.EnterRoom(s.Servers(), CTString(u"nope1"), build, s.clock, 11);
    s.Rounds(10);
    CheckFlag("a code no room has is refused, saying so",
              s.guest.state == kRoomLinkRefused && s.guest.refusalReason == 3, 1);
    // The code is right this time and the build differs by one in its third part. The refusal has
    // to name the host's build, as that is what the player needs to match.
    s.guest.EnterRoom(s.Servers(), s.host.roomCode, VersionNumber(1, 1, 121, 0), s.clock, 12);
    s.Rounds(10);
    CheckFlag("another build than the host's is refused before any lobby, naming the host's",
              s.guest.state == kRoomLinkRefused && s.guest.refusalReason == 2 && s.guest.refusalBuild == build, 1);
    s.guest.EnterRoom(s.Servers(), TypedCode(s.host.roomCode), build, s.clock, 13);
    // 600 rounds are 3 s of simulated time. The guest's own copy of the code must end up in the
    // host's spelling, not as it was typed.
    s.Rounds(600);
    CheckFlag("the code typed in lower case with a dash enters the room",
              s.guest.state == kRoomLinkInRoom && s.guest.roomCode == s.host.roomCode && s.guest.ownMember == 1, 1);

    uint8_t game[8] = {'F', 'Y', 'Q', '1', 6, 0, 0, 0};
    // The stranger tries both ways in: straight to the host's socket with a game packet, and
    // through the server's relay with a token that belongs to no member.
    s.strangerLink.Send(NetAddress{kTestNet + 16, 5000}, game, sizeof game);
    uint8_t token[kRoomTokenBytes];
    std::memset(token, 0x5A, sizeof token);
    uint8_t relay[64];
    // WriteRoomRelay fills the buffer while the arguments are being evaluated, before Send itself
    // runs, so the bytes are in place when they go out.
    s.strangerLink.Send(NetAddress{kTestNet + 1, 8480}, relay,
                        WriteRoomRelay(token, 0, game, sizeof game, relay, sizeof relay));
    s.Rounds(4);
    NetAddress from;
    uint8_t buffer[1400];
    // Receive is where the game takes its packets from, so 0 here together with the drop count
    // shows the datagram did arrive and was held back.
    const int handed = s.host.Receive(&from, buffer, sizeof buffer, nullptr);
    CheckFlag("a stranger's datagram never reaches the game", handed == 0 && s.host.strangersDropped >= 1, 1);
    CheckFlag("and the relay passes nothing on for a token that is nobody's", s.server.relaysRefused == 1, 1);

    s.host.Leave();
    s.Rounds(10);
    CheckFlag("the host leaving closes the room under the member left in it", s.guest.state == kRoomLinkClosed, 1);
    // The minimum is raised after the earlier rooms, which needed build 1.1.120 to be accepted.
    // The refusal now names the minimum instead of a host's build.
    s.server.minimumBuild = WireBuildOf(VersionNumber(1, 1, 200, 0));
    s.host.OpenRoom(s.Servers(), 2, build, s.clock, 20);
    s.Rounds(10);
    CheckFlag("a build below the minimum is refused, naming the minimum",
              s.host.state == kRoomLinkRefused && s.host.refusalReason == 1 &&
                  s.host.refusalBuild == VersionNumber(1, 1, 200, 0),
              1);
    // No link on the hub has this address, so nothing answers. The 1220 rounds are 6.1 s, by which
    // time the link has to have stopped asking and say so.
    s.host.OpenRoom({NetAddress{kTestNet + 153, 8480}}, 2, build, s.clock, 21);
    s.Rounds(1220);
    CheckFlag("a server that never answers is given up on", s.host.state == kRoomLinkNoAnswer, 1);
}

}  // namespace

// The checks that need no level come first. The sheet is then released and loaded afresh, since
// the level's collision field is built from the atlas plane's mask. The && chain keeps the field
// from being built for a level that failed to load, and the two games are skipped in that case
// while the other tests still run.
void RunRoomSelfTest() {
    ReportPrintf("\n35. across two homes: a room by code, the hole punch, and the relay\n");
    CheckRequestWire();
    CheckFixedSizes();
    CheckDescribeWire();
    CheckRoomListAndMembers();
    CheckSimulatedHomes();
    g_AtlasPlane().Release();
    ReloadRealSheet();
    std::unique_ptr<Catalogue> catalogue(new Catalogue);
    const auto* first = static_cast<const CLevelObject*>(catalogue->levels.GetHead());
    const bool loaded = first && catalogue->LoadLevel(first) &&
                        BuildLevelCollisionField(catalogue.get(), PlaneMask());
    CheckFlag("a level loads, with its field", loaded, 1);
    if (loaded) RunTwoGamesAcrossHomes(catalogue.get());
    CheckRefusalsAndStrangers();
    RunPolledRoomTest();
    RunRoomListAndVisitsTest();
    RunRealServerRoomTest();
    g_AtlasPlane().Release();
}
