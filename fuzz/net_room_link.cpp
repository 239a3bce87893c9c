// A room link in a room on the in-process hub, fed a sequence of datagrams from the room server,
// from a member on its direct path, and from a stranger, while the game takes what it hands on.
// After each one: every inbox within its bound and the count true, nothing empty handed on, a
// stranger's datagram never queued, and the member table within its limits.
//
// Input: records of [control][length, 2 bytes little-endian][bytes]. Control bits 0-1 choose the
// sender (0 the server, 1 member 1's direct address, 2 a stranger, 3 the server relaying the bytes
// as from member 2); bit 2 repeats the datagram 600 times; bits 4-7 are how many datagrams the
// game takes afterwards (times 8), and the clock moves on by that many times 10 ms.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "net/LoopbackHub.h"
#include "net/RoomLink.h"

namespace {

constexpr uint32_t kServerIp = 0xC6336401;
constexpr uint16_t kServerPort = 8480;
constexpr uint32_t kHostIp = 0xC6336410;
constexpr uint32_t kMemberIp = 0xC6336420;
constexpr uint32_t kStrangerIp = 0xC6336442;

struct Scene {
    LoopbackHub hub;
    CLoopbackLink hostLink{hub, kHostIp, 5000, -1};
    CLoopbackLink serverLink{hub, kServerIp, kServerPort, -1};
    CLoopbackLink memberLink{hub, kMemberIp, 6000, -1};
    CLoopbackLink strangerLink{hub, kStrangerIp, 7000, -1};
    CRoomLink room{&hostLink};
    uint32_t clock = 1000;

    bool Enter() {
        room.homeAddresses = {hostLink.GetAddress()};
        room.OpenRoom({serverLink.GetAddress()}, 4, VersionNumber(1, 1, 0, 0), clock, 77);
        RoomWelcome welcome;
        welcome.nonce = room.request.nonce;
        std::memcpy(welcome.roomCode, "FUZZ", 5);
        welcome.capacity = 4;
        welcome.roomId = 99;
        uint8_t bytes[256];
        serverLink.Send(hostLink.GetAddress(), bytes, WriteRoomWelcome(welcome, bytes, sizeof bytes));
        room.Tick(clock);
        if (room.state != kRoomLinkInRoom) return false;
        // Member 1 answered on its direct path.
        RoomMember& member = room.members.emplace_back();
        member.member = 1;
        member.listed = true;
        member.settled = true;
        member.chosen = 0;
        PathCandidate& path = member.candidates.emplace_back();
        path.address = memberLink.GetAddress();
        path.kind = 1;
        path.answered = true;
        path.answers = 1;
        path.lastHeard = clock;
        return true;
    }
    void Deliver(const NetAddress& from, const uint8_t* bytes, int length) {
        if (LoopbackEndpoint* end = hub.FindEndpoint(kHostIp, 5000, -1)) hub.Enqueue(*end, from, bytes, length);
    }
    void DrainOthers() {
        uint8_t buffer[2048];
        for (CLoopbackLink* link : {&serverLink, &memberLink, &strangerLink})
            while (link->Receive(nullptr, buffer, sizeof buffer, nullptr) > 0) {
            }
    }
};

void CheckBounds(const CRoomLink& room) {
    std::size_t total = 0;
    for (const MemberInbox& inbox : room.inboxes) {
        if (inbox.datagrams.size() > CRoomLink::kMemberQueueLimit) fuzz::Broken("a member's inbox keeps to its share");
        for (const ReceivedRoomDatagram& d : inbox.datagrams)
            if (d.bytes.empty()) fuzz::Broken("nothing empty waits for the game");
        total += inbox.datagrams.size();
    }
    if (total != room.GetQueuedCount()) fuzz::Broken("the queued count is the inboxes' sum");
    if (total > CRoomLink::kQueueLimit) fuzz::Broken("the inboxes keep to the link's bound");
    if (room.inboxes.size() > 256) fuzz::Broken("one inbox per member at most");
    if (room.members.size() > 256) fuzz::Broken("at most one record per member");
    for (const RoomMember& m : room.members)
        if (m.candidates.size() > static_cast<std::size_t>(kMaxCandidatesPerMember))
            fuzz::Broken("a member has at most 32 candidate paths");
    if (room.state < kRoomLinkIdle || room.state > kRoomLinkClosed) fuzz::Broken("the link is in one of its states");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    auto scene = std::make_unique<Scene>();
    if (!scene->Enter()) fuzz::Broken("a welcome with the request's nonce enters the room");
    Scene& s = *scene;
    std::vector<uint8_t> bytes;
    uint8_t wrapped[4096];
    uint8_t buffer[2048];
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t control = data[at];
        size_t length = static_cast<size_t>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        length = std::min({length, size - at, static_cast<size_t>(2048)});
        bytes.assign(data + at, data + at + length);
        at += length;
        const int route = control & 3;
        const NetAddress from = route == 1 ? s.memberLink.GetAddress()
                                : route == 2 ? s.strangerLink.GetAddress()
                                             : s.serverLink.GetAddress();
        const uint8_t* payload = bytes.data();
        int payloadLength = static_cast<int>(bytes.size());
        if (route == 3) {
            payloadLength = WriteRoomRelayed(2, bytes.data(), payloadLength, wrapped, sizeof wrapped);
            payload = wrapped;
            if (payloadLength <= 0) continue;
        }
        const std::size_t queuedBefore = s.room.GetQueuedCount();
        const int times = (control & 4) ? 600 : 1;
        for (int i = 0; i < times; ++i) s.Deliver(from, payload, payloadLength);
        // Pumped without the game taking anything: a stranger's bytes must not be queued.
        s.room.Tick(s.clock);
        for (int i = 0; i < times / 256; ++i) s.room.Tick(s.clock);
        // A probe with the room's id can make the stranger's address a member's path; until then it is nobody's.
        bool known = false;
        for (const RoomMember& m : s.room.members)
            for (const PathCandidate& c : m.candidates) known = known || c.address == s.strangerLink.GetAddress();
        if (route == 2 && !known && s.room.GetQueuedCount() > queuedBefore)
            fuzz::Broken("a stranger's datagram is never queued");
        CheckBounds(s.room);
        for (int i = 0; i < 8 * (control >> 4); ++i) {
            NetAddress got;
            const int n = s.room.Receive(&got, buffer, sizeof buffer, nullptr);
            if (n == 0) break;
            if (n < 0 || n > static_cast<int>(sizeof buffer)) fuzz::Broken("a datagram handed on fits the buffer");
            if (s.room.MemberOfAddress(got) < 0) fuzz::Broken("a datagram handed on comes from a member");
        }
        s.clock += 10u * (control >> 4);
        s.hub.clockMs = static_cast<int32_t>(s.clock);
        s.DrainOthers();
        CheckBounds(s.room);
    }
    return 0;
}
