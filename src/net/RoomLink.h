// The datagram link of an online session. It wraps another link, talks to the server's room
// service (opening or entering a room, keeping membership alive, hearing names) and gives the
// lockstep session one address per member of the room, reached directly when a probed path
// answered, else through the server's relay. Window thread only; nothing here blocks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <vector>

#include "foundation/TString.h"
#include "foundation/VersionNumber.h"
#include "net/NetLink.h"
#include "net/RoomWire.h"
#include "platform/CheckedFormat.h"

// Member nn of the room stands before the game as 240.0.0.nn port 1.
constexpr uint32_t kMemberAddressBase = 0xF0000000;
constexpr uint16_t kMemberAddressPort = 1;
NetAddress MemberAddress(int member);

enum RoomLinkState {
    kRoomLinkIdle = 0,
    kRoomLinkAsking = 1,
    kRoomLinkInRoom = 2,
    kRoomLinkRefused = 3,
    kRoomLinkNoAnswer = 4,
    kRoomLinkClosed = 5,
};

// Path kinds as the link reports them to the session.
constexpr uint32_t kPathKindDirect = 2;
constexpr uint32_t kPathKindRelayed = 3;
constexpr uint32_t kPathKindNone = 4;

constexpr int kMaxCandidatesPerMember = 32;
constexpr std::size_t kMaxPathSamples = 16;

struct PathCandidate {
    NetAddress address;
    uint8_t kind = 0;
    bool answered = false;
    uint32_t sent = 0;
    uint32_t answers = 0;
    uint32_t lastHeard = 0;  // 0: never
    std::vector<uint32_t> samples;  // oldest first, at most 16
};

// The upper middle of the sorted samples; 0 when there are none.
uint32_t MedianRoundTrip(const std::vector<uint32_t>& samples);

struct RoomMember {
    int member = 0;
    bool listed = false;
    uint32_t timeListed = 0;
    std::vector<PathCandidate> candidates;
    PathCandidate relay;
    bool settled = false;
    int chosen = -1;  // -1: the relay
    uint32_t lastProbeRound = 0;
    uint32_t probeSequence = 0;
};

struct ReceivedRoomDatagram {
    NetAddress from;
    uint32_t arrival = 0;
    std::vector<uint8_t> bytes;
};

// The datagrams of one member waiting for the session, oldest first.
struct MemberInbox {
    int member = 0;
    std::deque<ReceivedRoomDatagram> datagrams;
};

struct MemberPathReport {
    uint32_t path = 0;  // 0 none yet, 1 relayed, 2 direct
    uint8_t kind = 0;
    NetAddress address;
    uint32_t roundTrip = 0;
    bool valid = false;
};

// This machine's IPv4 adapter addresses (at most 6) with the given port.
std::vector<NetAddress> ListHomeAddresses(uint16_t port);
// A fresh request nonce from the system's random source; never 0.
uint64_t MakeNonce();
// The player's sentence for a server's refusal.
CTString RoomRefusalText(int reason, const VersionNumber& build);
// The player's sentence for a room link that got no room: refused, never answered, or closed.
// Empty while it is asking or in a room.
CTString RoomLinkEndedText(int state, int refusalReason, const VersionNumber& refusalBuild);
// The room code as ENTER sends it: no spaces or dashes, a-z in capitals, at most 8 characters.
void NormaliseRoomCode(const CTString& text, char code[kRoomCodeBytes + 1]);

class CRoomLink : public INetLink {
public:
    // Datagrams waiting in all, and from one member: a member that floods its path fills its
    // own share and the rest of what it sends is thrown away (counted in queueOverflow).
    static constexpr std::size_t kQueueLimit = 4096;
    static constexpr std::size_t kMemberQueueLimit = 512;

    explicit CRoomLink(INetLink* inner);
    ~CRoomLink() override;
    CRoomLink(const CRoomLink&) = delete;
    CRoomLink& operator=(const CRoomLink&) = delete;

    bool Send(const NetAddress& to, const void* bytes, int length) override;
    int Receive(NetAddress* from, void* buffer, int capacity, uint32_t* receivedAt) override;
    int GetLocalPort() const override;
    bool GetPathInfo(const NetAddress& peer, uint32_t* kind, uint32_t* roundTripMs) const override;
    int MemberOfAddress(const NetAddress& address) const override;
    int GetOwnMember() const override;

    void SetTicket(const uint8_t* bytes, int length);
    void MeasureServers(const std::vector<NetAddress>& addresses, const VersionNumber& build, uint32_t now);
    void SendEcho();
    void OpenRoom(const std::vector<NetAddress>& servers, int players, const VersionNumber& build, uint32_t now,
                  uint64_t nonce);
    void EnterRoom(const std::vector<NetAddress>& servers, const CTString& code, const VersionNumber& build,
                   uint32_t now, uint64_t nonce);
    void Tick(uint32_t now);
    void Describe(const RoomDescription& description);
    void Leave();

    // The name to show for a member: the one the server vouches for, else the given one in
    // brackets; without a link (a game on this network) the given name as it is.
    static CTString GetMemberName(const CRoomLink* link, int member, const CTString& given, bool* vouched);

    std::size_t GetQueuedCount() const { return queuedCount; }
    bool GetMemberPath(int member, MemberPathReport* out) const;
    bool PathsSettled() const;
    void SendRelay(int member, const uint8_t* bytes, int length);

    // A line in the room's log; the format is checked against its arguments as the call compiles.
    template <typename... Args>
    void Log(plat::NarrowFormat<Args...> format, Args... args) {
        LogArgs(format.c_str(), args...);
    }
    void LogArgs(const char* format, ...);

    // State the session control and the tests read (and, for relayForced, set).
    INetLink* innerLink = nullptr;
    int state = kRoomLinkIdle;
    bool host = false;
    std::vector<NetAddress> serverAddresses;
    NetAddress roomServer;
    std::vector<NetAddress> homeAddresses;
    RoomRequest request;
    uint32_t timeAsked = 0;
    uint32_t lastRequestSent = 0;
    CTString roomCode;
    int ownMember = -1;
    uint8_t token[kRoomTokenBytes] = {};
    uint64_t roomId = 0;
    NetAddress reflexiveAddress;
    uint32_t addressesRevision = 0;
    uint32_t lastPing = 0;
    uint32_t serverRoundTrip = 0;
    int refusalReason = 0;
    VersionNumber refusalBuild;
    std::vector<RoomMember> members;
    // One inbox per member heard from, taken in turn so that nobody waits behind a flood.
    std::vector<MemberInbox> inboxes;
    std::size_t nextInbox = 0;
    std::size_t queuedCount = 0;
    uint32_t queueOverflow = 0;
    bool relayForced = false;
    bool measuring = false;
    std::vector<NetAddress> measureAddresses;
    RoomEcho echo;
    uint32_t lastEcho = 0;
    uint32_t echoCount = 0;
    int echoRefusalReason = 0;
    VersionNumber echoRefusalBuild;
    RoomDescription description;
    bool descriptionSet = false;
    uint8_t storedTicket[kRoomTicketBytes] = {};
    int storedTicketLength = 0;
    std::vector<MemberName> memberNames;
    uint32_t membersRevision = 0;
    uint32_t strangersDropped = 0;
    uint32_t sentDirect = 0;
    uint32_t sentRelayed = 0;
    uint32_t now = 0;

private:
    bool RoomServerKnown() const { return roomServer.ip != 0 || roomServer.port != 0; }
    void StartRequest(const std::vector<NetAddress>& servers, bool asHost, int players, const VersionNumber& build,
                      uint32_t when, uint64_t nonce);
    void SendRequest();
    void SendDescribe();
    void SendPing();
    void Pump();
    void HandleIncoming(const NetAddress& from, const uint8_t* bytes, int length, uint32_t arrival);
    void HandleDatagram(const NetAddress& from, uint8_t type, const uint8_t* bytes, int length, uint32_t arrival);
    void HandleWelcome(const NetAddress& from, const uint8_t* bytes, int length);
    void HandleRefused(const uint8_t* bytes, int length);
    void HandlePong(const uint8_t* bytes, int length, uint32_t arrival);
    void HandleEchoAnswer(const NetAddress& from, const uint8_t* bytes, int length, uint32_t arrival);
    void HandleMemberNames(const uint8_t* bytes, int length);
    void TakeRoundTrip(uint32_t sentAt, uint32_t arrival);

    // Paths (probes, relay, settling).
    RoomMember* FindMember(int member);
    const RoomMember* FindMember(int member) const;
    RoomMember& FindOrAddMember(int member);
    int AddCandidate(RoomMember& member, const NetAddress& address, uint8_t kind);
    void HandleAddresses(const uint8_t* bytes, int length);
    void HandleRelayed(const uint8_t* bytes, int length, uint32_t arrival);
    void HandleProbe(const NetAddress& from, int relayingMember, uint8_t type, const uint8_t* bytes, int length,
                     uint32_t arrival);
    void HandleGameDatagram(const NetAddress& from, const uint8_t* bytes, int length, uint32_t arrival);
    void TickPaths();
    void SendProbe(RoomMember& member, int candidate);
    void SettlePath(RoomMember& member);
    void Queue(int member, const uint8_t* bytes, int length, uint32_t arrival);
    bool IsServerAddress(const NetAddress& from) const;

    std::FILE* log_ = nullptr;
};
