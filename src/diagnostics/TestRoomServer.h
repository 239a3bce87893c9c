// The online server's datagram side (rooms, rendezvous and relay) inside the test process,
// over one datagram link. No thread and no clock: everything happens in the test's Pump calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/TString.h"
#include "net/NetLink.h"
#include "net/RoomList.h"
#include "net/RoomWire.h"

// The documentation network the tests' simulated homes and servers are given addresses in.
inline constexpr uint32_t kTestNet = 0xC6336400;  // 198.51.100.0

struct TestRoomMember {
    int index = 0;
    uint8_t token[kRoomTokenBytes] = {};
    uint64_t nonce = 0;
    NetAddress seen;
    std::vector<WireCandidate> ownCandidates;
    CTString name;  // vouched for by the member's ticket; empty without one
    bool asksNames = false;
};

struct TestRoom {
    std::string code;
    uint8_t roomToken[8] = {};
    WireBuild hostBuild;
    int seats = 2;
    int nextMemberIndex = 0;
    uint32_t revision = 0;
    std::vector<TestRoomMember> members;
    bool described = false;
    RoomDescription description;
};

struct TestTicket {
    uint8_t ticket[kRoomTicketBytes] = {};
    CTString name;
};

struct TestRoomServer {
    INetLink* link = nullptr;
    std::vector<TestRoom> rooms;
    std::vector<TestTicket> tickets;
    WireBuild minimumBuild;  // no minimum while the first number is 0
    uint32_t randomState = 0;
    int relayed = 0;
    int relaysRefused = 0;
    int echoes = 0;
    int ticketsRefused = 0;

    void Pump();
    void HandleDatagram(const NetAddress& from, const uint8_t* bytes, int length);
    void AddTicket(const uint8_t* ticket, int length, const CTString& name);
    std::vector<RoomEntry> ListRooms() const;
    unsigned MemberCount(const std::string& code) const;
    // The member with the token and its room; false when nobody has it.
    bool FindMember(const uint8_t token[kRoomTokenBytes], TestRoom** room, TestRoomMember** member);
    void SendRefused(const NetAddress& to, uint64_t nonce, uint8_t reason, const WireBuild* build);
    void SendWelcome(const TestRoom& room, const TestRoomMember& member, const NetAddress& to);
    void SendMembers(const TestRoom& room, const TestRoomMember& member);
    void SendNames(const TestRoom& room, const TestRoomMember& member);
    void Broadcast(const TestRoom& room);
    void RemoveMember(TestRoom& room, int index);
    void OpenOrEnter(const NetAddress& from, const uint8_t* bytes, int length, bool enter);

private:
    uint8_t NextRandomByte();
    void HandlePing(const NetAddress& from, const uint8_t* bytes, int length);
    void HandleRelay(const NetAddress& from, const uint8_t* bytes, int length);
    void HandleEcho(const NetAddress& from, const uint8_t* bytes, int length);
    void HandleDescribe(const uint8_t* bytes, int length);
    bool BelowMinimum(const WireBuild& build) const { return minimumBuild.part[0] != 0 && build < minimumBuild; }
};

// A link's Receive without the arrival time, as the server's pump calls it.
int ReceiveOnLink(INetLink& link, NetAddress* from, void* buffer, int capacity);
