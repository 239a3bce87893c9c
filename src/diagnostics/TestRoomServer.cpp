/*
 * Plays a room server over one datagram link. Datagrams are sorted by their type byte; opening or
 * entering a room makes a member with a token, and later pings, relays, descriptions and leaves
 * find that member by the token. A room's revision rises when its membership changes or a ping
 * comes from a new address, and Broadcast then sends the new lists, so a client can tell by the
 * number that it missed one. The member with index 0 opened the room: relays and address lists run
 * between it and the others, and the room closes when it leaves.
 */
#include "diagnostics/TestRoomServer.h"

#include <algorithm>
#include <cstring>

#include "foundation/JsonLayer.h"

namespace {

// The length test comes first, so the loop stays inside both strings; b must end in a zero byte.
// Only ASCII letters are folded: 'a' (97) becomes 'A' (65).
bool SameCodeIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

}  // namespace

int ReceiveOnLink(INetLink& link, NetAddress* from, void* buffer, int capacity) {
    return link.Receive(from, buffer, capacity, nullptr);
}

// A linear congruential step that wraps at 32 bits, so the same starting state gives the same
// tokens in each run. Bits 16 to 23 are taken because the low bits of such a generator repeat
// quickly. From state 0 the next state is 2531011 and the byte is 38.
uint8_t TestRoomServer::NextRandomByte() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<uint8_t>((randomState >> 16) & 0xFF);
}

void TestRoomServer::Pump() {
    if (link == nullptr) return;
    uint8_t buffer[2048];
    // The bound ends the call even if the answers sent here keep bringing new datagrams; what is
    // left waits for the next Pump. A length of zero or less ends it early.
    for (int i = 0; i < 1024; ++i) {
        NetAddress from;
        const int length = ReceiveOnLink(*link, &from, buffer, sizeof buffer);
        if (length <= 0) break;
        HandleDatagram(from, buffer, length);
    }
}

void TestRoomServer::AddTicket(const uint8_t* ticket, int length, const CTString& name) {
    TestTicket entry;
    // A longer ticket is cut and a shorter one keeps the entry's zero bytes at its end, because
    // OpenOrEnter compares the full kRoomTicketBytes.
    std::memcpy(entry.ticket, ticket, static_cast<std::size_t>(std::clamp(length, 0, kRoomTicketBytes)));
    entry.name = name;
    tickets.push_back(entry);
}

void TestRoomServer::HandleDatagram(const NetAddress& from, const uint8_t* bytes, int length) {
    // Another version is answered before the type is looked at, since the type byte is read only
    // for kRoomVersion. A datagram shorter than a refusal gets no answer here.
    if (length >= kRoomRefusedBytes && std::memcmp(bytes, kRoomMagic, 4) == 0 && bytes[4] != kRoomVersion) {
        RoomRefusal refusal;
        RoomReader reader(bytes, length);
        refusal.nonce = reader.ReadU64();
        refusal.reason = bytes[4] == 0 ? 1 : 8;
        uint8_t answer[64];
        const int written = WriteRoomRefused(refusal, answer, sizeof answer);
        // The writer's version byte is overwritten with the sender's, so the refusal comes back in
        // the version the sender used.
        answer[4] = bytes[4];
        link->Send(from, answer, written);
        return;
    }
    const uint8_t type =
        (length >= kRoomHeaderBytes && std::memcmp(bytes, kRoomMagic, 4) == 0 && bytes[4] == kRoomVersion) ? bytes[5]
                                                                                                          : 0;
    switch (type) {
        case kRoomOpen: OpenOrEnter(from, bytes, length, false); break;
        case kRoomEnter: OpenOrEnter(from, bytes, length, true); break;
        case kRoomPing: HandlePing(from, bytes, length); break;
        case kRoomRelay: HandleRelay(from, bytes, length); break;
        case kRoomLeave: {
            uint8_t token[kRoomTokenBytes];
            TestRoom* room = nullptr;
            TestRoomMember* member = nullptr;
            // RemoveMember takes the index by value because it erases the member, and for index 0
            // the whole room; neither pointer may be used after it.
            if (ReadRoomLeave(bytes, length, token) && FindMember(token, &room, &member))
                RemoveMember(*room, member->index);
            break;
        }
        case kRoomEchoType: HandleEcho(from, bytes, length); break;
        case kRoomDescribe: HandleDescribe(bytes, length); break;
        default: break;
    }
}

void TestRoomServer::HandlePing(const NetAddress& from, const uint8_t* bytes, int length) {
    RoomPingFields ping;
    if (!ReadRoomPing(bytes, length, ping)) return;
    TestRoom* room = nullptr;
    TestRoomMember* member = nullptr;
    if (!FindMember(ping.token, &room, &member)) {
        SendRefused(from, 0, 6, nullptr);
        return;
    }
    // The address is stored and the revision raised before the pong is written, so the pong
    // carries the new number. At revision 3, a ping from a new address makes Broadcast send lists
    // marked 4, the pong says 4, and if the ping named 3 the list is sent to it once more.
    if (member->seen != from) {
        member->seen = from;
        ++room->revision;
        Broadcast(*room);
    }
    uint8_t pong[64];
    link->Send(from, pong, WriteRoomPong(ping.sendTime, room->revision, from, pong, sizeof pong));
    if (ping.addressesRevision != room->revision) SendMembers(*room, *member);
    if (ping.asksMembers) {
        member->asksNames = true;
        if (ping.membersRevision != room->revision) SendNames(*room, *member);
    }
}

void TestRoomServer::HandleRelay(const NetAddress& from, const uint8_t* bytes, int length) {
    uint8_t token[kRoomTokenBytes];
    uint8_t target = 0;
    const uint8_t* payload = nullptr;
    int payloadLength = 0;
    TestRoom* room = nullptr;
    TestRoomMember* sender = nullptr;
    if (!ReadRoomRelay(bytes, length, token, target, &payload, &payloadLength) || !FindMember(token, &room, &sender)) {
        ++relaysRefused;
        return;
    }
    const TestRoomMember* addressee = nullptr;
    for (const TestRoomMember& m : room->members)
        if (m.index == target && &m != sender) addressee = &m;
    // One end must be member 0: 2 to 0 and 0 to 2 pass, 1 to 2 is refused. A target that has left,
    // or the sender itself, leaves addressee null and is refused too.
    if (addressee == nullptr || (sender->index != 0 && addressee->index != 0)) {
        ++relaysRefused;
        return;
    }
    if (sender->seen != from) sender->seen = from;
    ++relayed;
    uint8_t out[kRoomMaxDatagram];
    const int written =
        WriteRoomRelayed(static_cast<uint8_t>(sender->index), payload, payloadLength, out, sizeof out);
    if (written > 0) link->Send(addressee->seen, out, written);
}

void TestRoomServer::HandleEcho(const NetAddress& from, const uint8_t* bytes, int length) {
    RoomEcho echo;
    if (!ReadRoomEcho(bytes, length, echo)) return;
    ++echoes;
    if (BelowMinimum(echo.build)) {
        SendRefused(from, echo.nonce, 1, &minimumBuild);
        return;
    }
    uint8_t answer[64];
    link->Send(from, answer, WriteRoomEchoAnswer(echo.nonce, echo.sendTime, from, answer, sizeof answer));
}

void TestRoomServer::HandleDescribe(const uint8_t* bytes, int length) {
    uint8_t token[kRoomTokenBytes];
    RoomDescription description;
    TestRoom* room = nullptr;
    TestRoomMember* member = nullptr;
    // Descriptions are taken from member 0 alone; others are dropped without an answer. Once one
    // is stored, OpenOrEnter judges fullness by its player count and ListRooms may show the room.
    if (!ReadRoomDescribe(bytes, length, token, description) || !FindMember(token, &room, &member) ||
        member->index != 0)
        return;
    room->description = description;
    room->described = true;
}

void TestRoomServer::OpenOrEnter(const NetAddress& from, const uint8_t* bytes, int length, bool enter) {
    RoomRequest request;
    if (!ReadRoomOpen(bytes, length, request)) return;
    // A repeated request is known by its nonce and gets the same member and token back instead of
    // a second seat. This stands before the checks below, so a repeat still succeeds when the room
    // has since filled up.
    for (const TestRoom& room : rooms)
        for (const TestRoomMember& member : room.members)
            if (member.nonce == request.nonce) {
                SendWelcome(room, member, from);
                return;
            }
    if (BelowMinimum(request.build)) {
        SendRefused(from, request.nonce, 1, &minimumBuild);
        return;
    }
    CTString vouched;
    if (request.ticketLength > 0) {
        const TestTicket* match = nullptr;
        for (const TestTicket& t : tickets)
            if (std::memcmp(t.ticket, request.ticket, kRoomTicketBytes) == 0) match = &t;
        if (match == nullptr) {
            ++ticketsRefused;
            SendRefused(from, request.nonce, 9, nullptr);
            return;
        }
        vouched = match->name;
    }
    TestRoom* room = nullptr;
    if (enter) {
        for (TestRoom& r : rooms)
            if (room == nullptr && SameCodeIgnoringCase(r.code, request.roomCode)) room = &r;
        if (room == nullptr) {
            SendRefused(from, request.nonce, 3, nullptr);
            return;
        }
        if (!(request.build == room->hostBuild)) {
            SendRefused(from, request.nonce, 2, &room->hostBuild);
            return;
        }
        const int count = static_cast<int>(room->members.size());
        // Before the host describes the room, members are counted against the seats. Afterwards
        // the host's player count decides, with four members to spare: with 4 seats and 3 players
        // a sixth member still gets in, but a room already holding 8 members is full.
        const bool full = room->described ? (room->description.players >= room->seats || count >= room->seats + 4)
                                          : count >= room->seats;
        if (full) {
            SendRefused(from, request.nonce, 4, nullptr);
            return;
        }
    } else {
        TestRoom made;
        made.code = "TEST";
        made.code += static_cast<char>('A' + rooms.size() % 26);
        for (uint8_t& b : made.roomToken) b = NextRandomByte();
        made.hostBuild = request.build;
        made.seats = std::clamp<int>(request.players, 2, 8);
        rooms.push_back(made);
        // Taken after push_back, which copies the room and may move the vector's storage.
        room = &rooms.back();
    }
    TestRoomMember member;
    // The counter starts at 0 and never goes back, so the opener is member 0 and the number of
    // someone who left is not reused in this room.
    member.index = room->nextMemberIndex++;
    for (uint8_t& b : member.token) b = NextRandomByte();
    member.nonce = request.nonce;
    member.seen = from;
    member.name = vouched;
    for (const WireCandidate& c : request.candidates)
        if (c.valid && c.ip != 0 && c.port != 0) member.ownCandidates.push_back({kCandidateLan, c.ip, c.port, true});
    room->members.push_back(member);
    ++room->revision;
    SendWelcome(*room, room->members.back(), from);
    Broadcast(*room);
}

// The pointers lead into the vectors, so they hold only until a room or member is added or erased.
// On false they are left as they were.
bool TestRoomServer::FindMember(const uint8_t token[kRoomTokenBytes], TestRoom** room, TestRoomMember** member) {
    for (TestRoom& r : rooms)
        for (TestRoomMember& m : r.members)
            if (std::memcmp(m.token, token, kRoomTokenBytes) == 0) {
                *room = &r;
                *member = &m;
                return true;
            }
    return false;
}

void TestRoomServer::SendRefused(const NetAddress& to, uint64_t nonce, uint8_t reason, const WireBuild* build) {
    RoomRefusal refusal;
    refusal.nonce = nonce;
    refusal.reason = reason;
    if (build) refusal.build = *build;
    uint8_t out[kRoomRefusedBytes];
    link->Send(to, out, WriteRoomRefused(refusal, out, sizeof out));
}

void TestRoomServer::SendWelcome(const TestRoom& room, const TestRoomMember& member, const NetAddress& to) {
    RoomWelcome welcome;
    welcome.nonce = member.nonce;
    std::strncpy(welcome.roomCode, room.code.c_str(), kRoomCodeBytes);
    welcome.member = static_cast<uint8_t>(member.index);
    welcome.capacity = static_cast<uint8_t>(room.seats);
    std::memcpy(welcome.token, member.token, kRoomTokenBytes);
    // The first token byte becomes the lowest byte of the id: 1, 2 and six zeros give 0x0201. The
    // ORs need roomId to start at zero.
    for (int i = 0; i < 8; ++i) welcome.roomId |= static_cast<uint64_t>(room.roomToken[i]) << (8 * i);
    welcome.reflexive = to;
    uint8_t out[128];
    link->Send(to, out, WriteRoomWelcome(welcome, out, sizeof out));
}

void TestRoomServer::SendMembers(const TestRoom& room, const TestRoomMember& receiver) {
    std::vector<AddressesEntry> entries;
    for (const TestRoomMember& m : room.members) {
        // Member 0 hears of all the others, and they of member 0 alone, which matches the pairs
        // HandleRelay lets through.
        if (&m == &receiver || (m.index != 0 && receiver.index != 0)) continue;
        AddressesEntry entry;
        entry.member = static_cast<uint8_t>(m.index);
        entry.candidates = m.ownCandidates;
        // The address the server sees is added only when the member has not listed it itself, so
        // it is not sent twice.
        bool announced = false;
        for (const WireCandidate& c : m.ownCandidates) announced = announced || (c.ip == m.seen.ip && c.port == m.seen.port);
        if (!announced) entry.candidates.push_back({kCandidateSeen, m.seen.ip, m.seen.port, true});
        entries.push_back(entry);
    }
    uint8_t out[kRoomMaxDatagram];
    const int written = WriteRoomAddresses(room.revision, entries, out, sizeof out);
    if (written > 0) link->Send(receiver.seen, out, written);
}

void TestRoomServer::SendNames(const TestRoom& room, const TestRoomMember& receiver) {
    std::vector<MemberName> names;
    for (const TestRoomMember& m : room.members) {
        MemberName name;
        name.member = static_cast<uint8_t>(m.index);
        name.vouched = !m.name.IsEmpty();
        name.name = m.name;
        names.push_back(name);
    }
    uint8_t out[kRoomMaxDatagram];
    const int written = WriteRoomMemberNames(room.revision, names, out, sizeof out);
    if (written > 0) link->Send(receiver.seen, out, written);
}

void TestRoomServer::Broadcast(const TestRoom& room) {
    for (const TestRoomMember& m : room.members) {
        SendMembers(room, m);
        if (m.asksNames) SendNames(room, m);
    }
}

void TestRoomServer::RemoveMember(TestRoom& room, int index) {
    auto it = std::find_if(room.members.begin(), room.members.end(),
                           [index](const TestRoomMember& m) { return m.index == index; });
    if (it == room.members.end()) return;
    room.members.erase(it);
    if (index != 0) {
        ++room.revision;
        Broadcast(room);
        return;
    }
    // Member 0 is already erased, so the closing notice goes to those who remain, with the same
    // reason 6 that a ping with an unknown token gets.
    for (const TestRoomMember& m : room.members) SendRefused(m.seen, 0, 6, nullptr);
    // The position comes from the room's address, so room must be an element of rooms and not a
    // copy; the third room gives 2. The reference is dead after this.
    rooms.erase(rooms.begin() + (&room - rooms.data()));
}

std::vector<RoomEntry> TestRoomServer::ListRooms() const {
    std::vector<RoomEntry> list;
    for (const TestRoom& room : rooms) {
        // members[0] is the opener while it is present, as members are appended in order and
        // erasing one keeps the order of the rest.
        if (!room.described || (room.description.flags & kRoomListed) == 0 || room.members.empty() ||
            room.members[0].index != 0)
            continue;
        RoomEntry entry;
        entry.code = Utf8ToWide(room.code);
        entry.host = room.description.hostName;
        entry.level = room.description.levelName;
        entry.pack = room.description.packTitle;
        entry.levelHash = room.description.levelHash;
        entry.players = room.description.players;
        entry.hostRoundTrip = room.description.hostTrip;
        entry.inRound = (room.description.flags & kRoomInRound) != 0;
        entry.seats = room.seats;
        entry.build = VersionOfWireBuild(room.hostBuild);
        // A name vouched for by a ticket replaces the one the host wrote in its description, and
        // only then is the host marked verified.
        if (!room.members[0].name.IsEmpty()) {
            entry.host = room.members[0].name;
            entry.hostVerified = true;
        }
        list.push_back(entry);
    }
    return list;
}

unsigned TestRoomServer::MemberCount(const std::string& code) const {
    for (const TestRoom& room : rooms)
        if (room.code == code) return static_cast<unsigned>(room.members.size());
    return 0;
}
