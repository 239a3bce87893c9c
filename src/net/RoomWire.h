// The room, rendezvous and relay protocol ("FYR1"): the header, the field encodings and one
// writer and one reader per message. Every datagram a reader sees may be hostile: readers are
// bounded, never read past the length given, and fail rather than guess.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/TString.h"
#include "net/NetAddress.h"

constexpr uint8_t kRoomMagic[4] = {'F', 'Y', 'R', '1'};
constexpr uint8_t kRoomVersion = 1;
constexpr int kRoomHeaderBytes = 6;
constexpr int kRoomMaxDatagram = 1400;

enum RoomMessageType : uint8_t {
    kRoomOpen = 1,
    kRoomEnter = 2,
    kRoomWelcomeType = 3,
    kRoomRefused = 4,
    kRoomPing = 5,
    kRoomPong = 6,
    kRoomAddresses = 7,
    kRoomRelay = 8,
    kRoomRelayed = 9,
    kRoomLeave = 10,
    kRoomProbeType = 11,
    kRoomProbeAnswer = 12,
    kRoomEchoType = 13,
    kRoomEchoAnswer = 14,
    kRoomDescribe = 15,
    kRoomMembers = 16,
};

// Sizes of the fixed messages.
constexpr int kRoomOpenBytes = 256;
constexpr int kRoomWelcomeBytes = 66;
constexpr int kRoomRefusedBytes = 23;
constexpr int kRoomPingBytes = 34;
constexpr int kRoomOldPingBytes = 30;
constexpr int kRoomPongBytes = 32;
constexpr int kRoomRelayHeaderBytes = 23;
constexpr int kRoomRelayedHeaderBytes = 7;
constexpr int kRoomLeaveBytes = 22;
constexpr int kRoomProbeBytes = 25;
constexpr int kRoomProbeAnswerBytes = 47;
constexpr int kRoomEchoBytes = 64;
constexpr int kRoomEchoAnswerBytes = 36;
constexpr int kRoomDescribeBytes = 142;
constexpr int kRoomMemberEntryBytes = 34;

constexpr int kRoomAddressBytes = 18;
constexpr int kRoomCandidateBytes = 19;
constexpr int kRoomMaxRequestCandidates = 6;
constexpr int kRoomMaxListedCandidates = 8;
constexpr int kRoomTicketBytes = 32;
constexpr int kRoomTokenBytes = 16;
constexpr int kRoomCodeBytes = 8;
constexpr int kRoomNameField = 32;
constexpr int kRoomLevelField = 48;
constexpr uint8_t kRoomRelayCandidate = 255;

// Candidate kinds; the kind only names a candidate in log lines.
enum CandidateKind : uint8_t {
    kCandidateLan = 0,
    kCandidateSeen = 1,
    kCandidateMapped = 2,
    kCandidateHome = 3,
    kCandidateReflexive = 5,
};
// "lan", "seen", "mapped", "home", "reflexive", else "?".
const char* CandidateKindName(uint8_t kind);

struct WireCandidate {
    uint8_t kind = 0;
    uint32_t ip = 0;
    uint16_t port = 0;
    bool valid = false;
};

// Four 16-bit numbers: the low halves of a version's major, minor, build and revision.
struct WireBuild {
    uint16_t part[4] = {0, 0, 0, 0};
    bool operator==(const WireBuild& other) const;
    bool operator<(const WireBuild& other) const;
};

struct RoomRequest {
    uint64_t nonce = 0;
    WireBuild build;
    uint8_t players = 0;
    char roomCode[kRoomCodeBytes + 1] = {};
    std::vector<WireCandidate> candidates;  // the writer sends the first 6
    uint8_t ticket[kRoomTicketBytes] = {};
    int ticketLength = 0;  // 0 to 32; the reader gives 32 or 0
};

struct RoomWelcome {
    uint64_t nonce = 0;
    char roomCode[kRoomCodeBytes + 1] = {};
    uint8_t member = 0;
    uint8_t capacity = 0;
    uint8_t token[kRoomTokenBytes] = {};
    uint64_t roomId = 0;
    NetAddress reflexive;
};

struct RoomRefusal {
    uint64_t nonce = 0;
    uint8_t reason = 0;
    WireBuild build;
};

struct AddressesEntry {
    uint8_t member = 0;
    std::vector<WireCandidate> candidates;
};

struct RoomProbe {
    uint64_t roomId = 0;
    uint8_t from = 0;
    uint8_t to = 0;
    uint8_t candidate = 0;
    uint32_t sequence = 0;
    uint32_t sendTime = 0;
    NetAddress seen;   // answers only
    uint32_t wait = 0; // answers only
};

struct RoomEcho {
    uint64_t nonce = 0;
    WireBuild build;
    uint32_t sendTime = 0;
};

struct RoomEchoReply {
    uint64_t nonce = 0;
    uint32_t sendTime = 0;
    NetAddress reflexive;
};

struct RoomPingFields {
    uint8_t token[kRoomTokenBytes] = {};
    uint32_t addressesRevision = 0;
    uint32_t sendTime = 0;
    uint32_t membersRevision = 0;
    bool asksMembers = false;  // the 34-byte form
};

struct RoomPongFields {
    uint32_t sendTime = 0;
    uint32_t revision = 0;
    NetAddress reflexive;
};

struct MemberName {
    uint8_t member = 0;
    bool vouched = false;
    CTString name;
};

// What a host says about its room for the public list.
struct RoomDescription {
    uint8_t flags = 0;  // bit 0 listed, bit 1 a round is flown
    uint8_t players = 0;
    uint16_t hostTrip = 0;
    uint32_t levelHash = 0;
    CTString hostName;
    CTString levelName;
    CTString packTitle;
    bool operator==(const RoomDescription& other) const;
};
constexpr uint8_t kRoomListed = 1;
constexpr uint8_t kRoomInRound = 2;

// A bounded cursor over the caller's buffer: a write that does not fit clears ok and writes
// nothing more.
class RoomWriter {
public:
    RoomWriter(uint8_t* buffer, int capacity);

    void WriteHeader(uint8_t type);
    void WriteByte(uint8_t value);
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteU64(uint64_t value);
    void WriteBlock(const void* bytes, int length);
    void WriteAddress(uint32_t ip, uint16_t port);
    void WriteAddress(const NetAddress& address) { WriteAddress(address.ip, address.port); }
    void WriteBuild(const WireBuild& build);
    void WriteCandidate(const WireCandidate& candidate);
    void PadTo(int offset);
    // UTF-8, cut back to whole characters, zero-filled to the width.
    void WriteText(const CTString& text, int width);

    int Length() const { return length_; }
    bool Ok() const { return ok_; }
    // The length written, or 0 when anything did not fit.
    int Finish() const { return ok_ ? length_ : 0; }

private:
    bool Room(int bytes);

    uint8_t* buffer_;
    int capacity_;
    int length_ = 0;
    bool ok_;
};

// A bounded cursor over a received datagram; a read past the end clears ok and yields zeros.
class RoomReader {
public:
    RoomReader(const uint8_t* bytes, int size, int position = kRoomHeaderBytes);

    uint8_t ReadByte();
    uint16_t ReadU16();
    uint32_t ReadU32();
    uint64_t ReadU64();
    void ReadBlock(void* out, int length);
    // A mapped IPv4 address or sixteen zeros read as valid; anything else is 0.0.0.0, not valid.
    NetAddress ReadAddress(bool* valid);
    WireBuild ReadBuild();
    WireCandidate ReadCandidate();
    CTString ReadText(int width);

    int Remaining() const { return ok_ ? size_ - position_ : 0; }
    bool Ok() const { return ok_; }

private:
    bool Has(int bytes);

    const uint8_t* bytes_;
    int size_;
    int position_;
    bool ok_;
};

// The message type of a datagram that is a room datagram, else 0: at least 6 bytes, the magic,
// version 1 and a type other than 0; or at least 23 bytes, the magic and type 4 (a refusal on
// any version).
uint8_t RoomDatagramType(const uint8_t* bytes, int length);

// Writers: the length written, or 0 when the buffer is missing or small or a limit is passed.
int WriteRoomOpen(uint8_t type, const RoomRequest& request, uint8_t* buffer, int capacity);
int WriteRoomWelcome(const RoomWelcome& welcome, uint8_t* buffer, int capacity);
int WriteRoomRefused(const RoomRefusal& refusal, uint8_t* buffer, int capacity);
int WriteRoomPing(const uint8_t token[kRoomTokenBytes], uint32_t addressesRevision, uint32_t sendTime,
                  uint32_t membersRevision, uint8_t* buffer, int capacity);
// The older 30-byte form, which asks for no member names.
int WriteRoomPingOld(const uint8_t token[kRoomTokenBytes], uint32_t addressesRevision, uint32_t sendTime,
                     uint8_t* buffer, int capacity);
int WriteRoomPong(uint32_t sendTime, uint32_t revision, const NetAddress& reflexive, uint8_t* buffer, int capacity);
int WriteRoomAddresses(uint32_t revision, const std::vector<AddressesEntry>& entries, uint8_t* buffer, int capacity);
int WriteRoomRelay(const uint8_t token[kRoomTokenBytes], uint8_t member, const uint8_t* payload, int length,
                   uint8_t* buffer, int capacity);
int WriteRoomRelayed(uint8_t fromMember, const uint8_t* payload, int length, uint8_t* buffer, int capacity);
int WriteRoomLeave(const uint8_t token[kRoomTokenBytes], uint8_t* buffer, int capacity);
int WriteRoomProbe(uint8_t type, const RoomProbe& probe, uint8_t* buffer, int capacity);
int WriteRoomEcho(const RoomEcho& echo, uint8_t* buffer, int capacity);
int WriteRoomEchoAnswer(uint64_t nonce, uint32_t sendTime, const NetAddress& reflexive, uint8_t* buffer,
                        int capacity);
int WriteRoomDescribe(const uint8_t token[kRoomTokenBytes], const RoomDescription& description, uint8_t* buffer,
                      int capacity);
int WriteRoomMemberNames(uint32_t revision, const std::vector<MemberName>& names, uint8_t* buffer, int capacity);

// Readers: true when every field was there and every rule held; the record is filled as far
// as it got.
bool ReadRoomOpen(const uint8_t* bytes, int length, RoomRequest& out);
bool ReadRoomWelcome(const uint8_t* bytes, int length, RoomWelcome& out);
bool ReadRoomRefused(const uint8_t* bytes, int length, RoomRefusal& out);
bool ReadRoomPing(const uint8_t* bytes, int length, RoomPingFields& out);
bool ReadRoomPong(const uint8_t* bytes, int length, RoomPongFields& out);
bool ReadRoomAddresses(const uint8_t* bytes, int length, uint32_t& revision, std::vector<AddressesEntry>& entries);
bool ReadRoomRelay(const uint8_t* bytes, int length, uint8_t token[kRoomTokenBytes], uint8_t& member,
                   const uint8_t** payload, int* payloadLength);
bool ReadRoomRelayed(const uint8_t* bytes, int length, uint8_t& fromMember, const uint8_t** payload,
                     int* payloadLength);
bool ReadRoomLeave(const uint8_t* bytes, int length, uint8_t token[kRoomTokenBytes]);
bool ReadRoomProbe(const uint8_t* bytes, int length, RoomProbe& out);
bool ReadRoomEcho(const uint8_t* bytes, int length, RoomEcho& out);
bool ReadRoomEchoAnswer(const uint8_t* bytes, int length, RoomEchoReply& out);
bool ReadRoomDescribe(const uint8_t* bytes, int length, uint8_t token[kRoomTokenBytes], RoomDescription& out);
bool ReadRoomMemberNames(const uint8_t* bytes, int length, uint32_t& revision, std::vector<MemberName>& names);

// The low 16 bits of each of the version's four numbers, and back.
struct VersionNumber;
WireBuild WireBuildOf(const VersionNumber& version);
VersionNumber VersionOfWireBuild(const WireBuild& build);
