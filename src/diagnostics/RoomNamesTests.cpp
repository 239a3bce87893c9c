/*
 * Puts a host and its guests in one room and checks which name each screen ends up showing: the
 * one the server ties to a ticket, or a bare claim in brackets. The first test drives links,
 * lockstep sessions and an in-process server by hand on one simulated clock, so its time passes
 * only in turns. The second does the core of it over real sockets and the wall clock, with
 * deadlines in place of turn counts. In both, the room has to be open before its code can be
 * passed on, and the link with the bad ticket comes last.
 */
#include "diagnostics/RoomNamesTests.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/SelfTestReport.h"
#include "diagnostics/TestRoomServer.h"
#include "foundation/JsonLayer.h"
#include "net/Lockstep.h"
#include "net/LoopbackHub.h"
#include "net/RendezvousLookup.h"
#include "net/RoomLink.h"
#include "net/RoomList.h"
#include "net/UdpLink.h"
#include "online/HttpRequest.h"
#include "online/Identity.h"
#include "online/IdentityExchange.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Process.h"

namespace {

const uint8_t* TextBytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// A host and three more on one hub and one simulated clock, with a server that knows two tickets.
struct RoomScene {
    // Member initialisers run before this body, so the links already exist when the server is
    // handed its own. The second guest is given no ticket, which makes it the unvouched case.
    RoomScene() {
        server.link = &serverLink;
        server.randomState = 12345;
        server.AddTicket(TextBytes("USPCWK-HQDCYF-38429991325445"), 28, CTString(u"Idrel"));
        server.AddTicket(TextBytes("JVK-ZMNMRJ-838622793255286265"), 29, CTString(u"Sam"));
        host.homeAddresses = {NetAddress{kTestNet + 16, 5000}};
        first.homeAddresses = {NetAddress{kTestNet + 32, 6000}};
        second.homeAddresses = {NetAddress{kTestNet + 48, 6100}};
        static const char hostTicket[29] = "USPCWK-HQDCYF-38429991325445";
        host.SetTicket(TextBytes(hostTicket), 29);
        first.SetTicket(TextBytes("JVK-ZMNMRJ-838622793255286265"), 29);
    }
    // One turn is 5 ms of simulated time. The server is pumped after each party, so what the host
    // sends is handled before the first guest ticks, and the run comes out in the same order every
    // time. A session ticks right after the link it sits on; the forger has no session and ticks
    // alone.
    void Turn() {
        clock += 5;
        host.Tick(clock);
        hostSession.Tick(clock);
        server.Pump();
        first.Tick(clock);
        firstSession.Tick(clock);
        server.Pump();
        second.Tick(clock);
        secondSession.Tick(clock);
        server.Pump();
        forger.Tick(clock);
        server.Pump();
    }
    // Rounds up to whole turns: 50 ms gives 49 / 5 + 1 = 10 turns, 51 ms gives 11. Zero has to
    // return early, because -1 / 5 is 0 in C++ and the formula would still run one turn.
    void Advance(int ms) {
        if (ms <= 0) return;
        for (int i = 0; i < (ms - 1) / 5 + 1; ++i) Turn();
    }
    std::vector<NetAddress> Servers() const { return {NetAddress{kTestNet + 1, 8480}}; }

    // Declaration order matters from here on: the links hold the hub, the room links hold pointers
    // to those links, and the sessions point at the room links. Members are built in this order
    // and destroyed in reverse, so nothing outlives what it points to.
    LoopbackHub hub;
    CLoopbackLink serverLink{hub, kTestNet + 1, 8480, -1};
    CLoopbackLink hostLink{hub, kTestNet + 16, 5000, -1};
    CLoopbackLink firstLink{hub, kTestNet + 32, 6000, -1};
    CLoopbackLink secondLink{hub, kTestNet + 48, 6100, -1};
    CLoopbackLink forgerLink{hub, kTestNet + 64, 6200, -1};
    TestRoomServer server;
    CRoomLink host{&hostLink};
    CRoomLink first{&firstLink};
    CRoomLink second{&secondLink};
    CRoomLink forger{&forgerLink};
    CLockstep hostSession{&host};
    CLockstep firstSession{&first};
    CLockstep secondSession{&second};
    uint32_t clock = 1000;
};

}  // namespace

// The host claims one name while its ticket stands for another, the first guest's claim and ticket
// agree, and the second guest has a claim alone. That gives the three cases a screen has to tell
// apart, read once from the server's list, once from a client and once from the host.
void CheckNamesVouchedForInARoom() {
    const VersionNumber build(1, 1, 130, 0);
    const CTString pack(u"pack-id");
    const CTString level(u"level-id");
    RoomScene s;
    s.hostSession.SetPlayerName(CTString(u"Mallory"));
    s.firstSession.SetPlayerName(CTString(u"Sam"));
    s.secondSession.SetPlayerName(CTString(u"Jo"));
    const uint32_t levelHash = ComputeLevelHash(pack, level, 9);
    s.firstSession.SetLevelHashes({levelHash});
    s.secondSession.SetLevelHashes({levelHash});
    s.host.OpenRoom(s.Servers(), 4, build, s.clock, 701);
    // These 50 ms let the server answer the host; the room code read further down for the guests
    // is filled in by that answer.
    for (int i = 0; i < 10; ++i) s.Turn();
    s.hostSession.Host(3, pack, level, 11, false, s.clock);
    RoomDescription description;
    description.flags = kRoomListed;
    description.players = 1;
    description.hostName = CTString(u"Mallory");
    s.host.Describe(description);
    s.first.EnterRoom(s.Servers(), s.host.roomCode, build, s.clock, 702);
    s.second.EnterRoom(s.Servers(), s.host.roomCode, build, s.clock, 703);
    // The guests need to be members before they join the game, since the sessions reach the host
    // by its member address, not by its network address.
    for (int i = 0; i < 20; ++i) s.Turn();
    s.firstSession.Join(MemberAddress(0), s.clock);
    s.secondSession.Join(MemberAddress(0), s.clock);
    for (int i = 0; i < 500; ++i) s.Turn();

    const std::vector<RoomEntry> list = s.server.ListRooms();
    CheckFlag("a host with a ticket is listed under the name it stands for, not the one it claims",
              list.size() == 1 && list[0].host == CTString(u"Idrel") && list[0].hostVerified, 1);
    CLockstep& client = s.firstSession;
    CLockstep& hostSession = s.hostSession;
    // Seats 1 and 2 are expected to go to the first and second guest, in the order they entered
    // and joined. Comparing both screens with the guests' own member numbers catches a seat table
    // that agrees with itself but points at the wrong member.
    const int seat0 = client.GetSeatMember(0);
    CheckFlag("every seat's member of the room is on every screen",
              hostSession.GetSeatCount() == 3 && client.GetSeatCount() == 3 && hostSession.GetSeatMember(0) == 0 &&
                  seat0 == 0 && hostSession.GetSeatMember(1) == client.GetSeatMember(1) &&
                  client.GetSeatMember(1) == s.first.GetOwnMember() &&
                  s.second.GetOwnMember() == client.GetSeatMember(2),
              1);

    CTString shown[3];
    // Each flag starts as the opposite of what is expected, so a lookup that fails to write its
    // result shows up as a wrong answer instead of passing by luck.
    bool vouched[3] = {false, false, true};
    for (int seat = 0; seat < 3; ++seat)
        shown[seat] =
            CRoomLink::GetMemberName(&s.first, client.GetSeatMember(seat), client.GetSeatName(seat), &vouched[seat]);
    ReportPrintf("       the client's lobby: %S, %S, %S; the host's claim: %S\n", shown[0].c_str(), shown[1].c_str(),
                 shown[2].c_str(), client.GetSeatName(0).c_str());
    CheckFlag("a client shows the host as the server vouches for it, whatever the host claims",
              shown[0] == CTString(u"Idrel") && vouched[0] && client.GetSeatName(0) == CTString(u"Mallory"), 1);
    CheckFlag("another vouched for, and one from before names in brackets",
              shown[1] == CTString(u"Sam") && vouched[1] && shown[2] == CTString(u"[Jo]") && !vouched[2], 1);
    const char16_t* want[3] = {u"Idrel", u"Sam", u"[Jo]"};
    bool allThree = true;
    for (int seat = 0; seat < 3; ++seat) {
        // The host asks about itself with the name it claimed, so the vouched name has to win over
        // its own claim too. For the other seats it passes what the guests told its session.
        const int member = seat == 0 ? s.host.GetOwnMember() : hostSession.GetSeatMember(seat);
        const CTString name = seat == 0 ? CTString(u"Mallory") : hostSession.GetSeatName(seat);
        allThree = allThree && CRoomLink::GetMemberName(&s.host, member, name, nullptr) == want[seat];
    }
    CheckFlag("and the host's screen says the same of all three", allThree, 1);
    // With no room link there is no server behind the name, so it comes back without the brackets
    // that mark an unvouched one in a room.
    CheckFlag("on this network there is nobody to vouch, and a name is as given",
              CRoomLink::GetMemberName(nullptr, -1, CTString(u"Jo"), nullptr) == CTString(u"Jo"), 1);

    s.forger.SetTicket(TextBytes("UJMNJQ-DNYFZA-369847827818176"), 29);
    // The ticket count must be exactly 1 after these ten turns, so a link that went on asking
    // after its refusal, and was refused again, would fail here.
    s.forger.EnterRoom(s.Servers(), s.host.roomCode, build, s.clock, 704);
    s.Advance(50);
    CheckFlag("a ticket the server did not make is refused, with a reason of its own",
              s.forger.state == kRoomLinkRefused && s.forger.refusalReason == 9 && s.server.ticketsRefused == 1 &&
                  !RoomRefusalText(9, build).IsEmpty(),
              1);
    s.secondSession.LeaveSession();
    s.firstSession.LeaveSession();
    s.hostSession.LeaveSession();
}

namespace {

// The vouched name of a member in a link's list, or empty.
CTString VouchedName(const CRoomLink& link, int member) {
    // An entry that is present but not vouched for counts as no answer, so a caller can poll until
    // the result is non-empty.
    for (const MemberName& entry : link.memberNames)
        if (entry.member == member && entry.vouched && !entry.name.IsEmpty()) return entry.name;
    return CTString();
}

void WaitForLookUp(const CRendezvousLookup& lookup) {
    // Gives up after 1000 sleeps of 5 ms, about five seconds, without reporting it. The caller
    // then goes on with whatever addresses the lookup has.
    for (int i = 0; i < 1000 && !lookup.IsDone(); ++i) plat::SleepMs(5);
}

// Keeps the given links serviced while the caller waits for something else; a plain sleep would
// leave their datagrams unread and their own timers standing still.
void TickFor(uint32_t ms, std::initializer_list<CRoomLink*> links) {
    const uint32_t start = plat::TimeMs();
    while (plat::TimeMs() - start < ms) {
        for (CRoomLink* link : links) link->Tick(plat::TimeMs());
        plat::SleepMs(2);
    }
}

}  // namespace

void RunRealServerRoomNames(const CTString& server, const CTString& rendezvous, const CTString& firstName,
                            const CTString& secondName, const IdentityAnswer& t1, const IdentityAnswer& t2) {
    const VersionNumber build(1, 1, 130, 0);
    CRendezvousLookup lookup;
    lookup.Start(server, rendezvous);
    WaitForLookUp(lookup);
    const std::vector<NetAddress> servers = lookup.GetAddresses();
    CUdpLink sockets[3];
    CTString error;
    bool open = true;
    // The && stops at the first socket that fails, so the later ones are not tried. Port 0 leaves
    // the choice to the system, which is why the home addresses below are listed with the port
    // read back from the socket.
    for (CUdpLink& socket : sockets) open = open && socket.Open(0, error);
    CheckFlag("three sockets open", open, 1);
    CRoomLink host(&sockets[0]);
    CRoomLink guest(&sockets[1]);
    CRoomLink forger(&sockets[2]);
    host.homeAddresses = ListHomeAddresses(static_cast<uint16_t>(sockets[0].GetLocalPort()));
    guest.homeAddresses = ListHomeAddresses(static_cast<uint16_t>(sockets[1].GetLocalPort()));
    host.SetTicket(t1.ticket.data(), static_cast<int>(t1.ticket.size()));
    guest.SetTicket(t2.ticket.data(), static_cast<int>(t2.ticket.size()));
    const uint32_t start = plat::TimeMs();
    host.OpenRoom(servers, 2, build, start, 0);
    while (host.state == kRoomLinkAsking && plat::TimeMs() - start < 8000) {
        host.Tick(plat::TimeMs());
        plat::SleepMs(1);
    }
    CheckFlag("a room opened with a ticket", host.state == kRoomLinkInRoom, 1);
    if (host.state == kRoomLinkInRoom) {
        RoomDescription description;
        description.flags = kRoomListed;
        description.players = 1;
        description.hostName = CTString(u"Mallory");
        description.levelName = CTString(u"Rock Garden");
        host.Describe(description);
        guest.EnterRoom(servers, host.roomCode, build, plat::TimeMs(), 0);
        CTString heard[4];
        // This deadline counts from the opening of the room, not from the guest's entry: if
        // opening took 3 s, 9 s are left for the names. The four strings outlive the loop, so a
        // timeout still reports which of them was missing.
        while (plat::TimeMs() - start < 12000) {
            host.Tick(plat::TimeMs());
            guest.Tick(plat::TimeMs());
            heard[0] = VouchedName(host, 0);
            heard[1] = VouchedName(host, 1);
            heard[2] = VouchedName(guest, 0);
            heard[3] = VouchedName(guest, 1);
            if (!heard[0].IsEmpty() && !heard[1].IsEmpty() && !heard[2].IsEmpty() && !heard[3].IsEmpty()) break;
            plat::SleepMs(2);
        }
        ReportPrintf("       MEMBERS: the host hears %S and %S, the client %S and %S\n", heard[0].c_str(),
                     heard[1].c_str(), heard[2].c_str(), heard[3].c_str());
        CheckFlag("both hear from the server who both of them are",
                  heard[0] == firstName && heard[1] == secondName && heard[2] == firstName && heard[3] == secondName,
                  1);
        bool listed = false;
        // The list may lag behind the room, so it is asked for up to 20 times, with 150 ms of
        // ticking before each request. The links are not ticked while a request is under way.
        for (int attempt = 0; attempt < 20 && !listed; ++attempt) {
            TickFor(150, {&host, &guest});
            std::string answer;
            uint32_t status = 0;
            CTString requestError;
            std::vector<RoomEntry> rooms;
            if (HttpGet(ServicePath(server, u"/api/v1/rooms"), &answer, nullptr, 262144, 5000, nullptr, nullptr,
                        &status, requestError) &&
                ParseRoomList(answer, rooms, requestError)) {
                // A real server can list other people's rooms as well, so the room is found by its
                // code before its name is judged.
                for (const RoomEntry& room : rooms)
                    if (room.code == host.roomCode) listed = room.host == firstName && room.hostVerified;
            }
        }
        CheckFlag("the real list names the host as its key is registered, not as it claims", listed, 1);
        std::vector<uint8_t> forged = t1.ticket;
        // Inverting one byte in the middle of a valid ticket keeps its length and the rest of its
        // content, so the refusal has to come from checking what it says. The size test keeps the
        // write inside the vector.
        if (forged.size() > 20) forged[20] = static_cast<uint8_t>(~forged[20]);
        forger.SetTicket(forged.data(), static_cast<int>(forged.size()));
        const uint32_t forgedAt = plat::TimeMs();
        forger.EnterRoom(servers, host.roomCode, build, forgedAt, 0);
        while (forger.state == kRoomLinkAsking && plat::TimeMs() - forgedAt < 5000) {
            forger.Tick(plat::TimeMs());
            // The host is ticked along with the forger so that its room stays served while the
            // answer is awaited.
            host.Tick(plat::TimeMs());
            plat::SleepMs(2);
        }
        CheckFlag("and a ticket changed by one byte refused by it",
                  forger.state == kRoomLinkRefused && forger.refusalReason == 9, 1);
    }
    // Reached whether or not the room opened, so Leave is also called on links that never got in.
    // The guest goes first, while the host's room still stands.
    guest.Leave();
    host.Leave();
    lookup.Stop();
}
