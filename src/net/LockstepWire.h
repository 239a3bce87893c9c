// The bytes of the lockstep session's datagrams. Every number is little-endian; texts are UTF-8
// in fixed zero-filled fields. The host talks to each client and clients only to the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint16_t kLockstepProtocol = 9;
constexpr int kLockstepHeaderBytes = 22;
constexpr int kJoinFixedBytes = 67;
constexpr int kStartBytes = 163;
constexpr int kLobbyBytes = 493;
constexpr int kRefusedBytes = 18;
constexpr int kStepFixedBytes = 27;
constexpr int kStepEntryFixedBytes = 14;
constexpr int kMaxStepInputs = 40;
constexpr int kMaxLockstepSeats = 8;
constexpr int kMaxJoinLevelHashes = 250;
constexpr int kHashIntervalSteps = 32;
constexpr uint32_t kNoHashStep = 0xFFFFFFFFu;

enum LockstepType : uint8_t {
    kLockstepJoin = 1,
    kLockstepStart = 2,
    kLockstepStep = 3,
    kLockstepLeave = 4,
    kLockstepLobby = 5,
    kLockstepQuit = 6,
    kLockstepRefused = 7,
};

enum RefusalReason : int {
    kRefusedNone = 0,
    kRefusedBuild = 1,
    kRefusedProtocol = 2,
    kRefusedFull = 3,
};

struct LockstepHeader {
    uint16_t protocol = kLockstepProtocol;
    uint16_t session = 0;
    uint8_t type = 0;
    uint8_t seat = 0;
    uint32_t sentAt = 0;  // 0 goes out as 1
    uint32_t echo = 0;
    uint32_t held = 0;
};

struct StepPause {
    uint16_t sequence = 0;
    uint8_t paused = 0;
    uint8_t seat = 0;
};

struct StepEntry {
    uint8_t seat = 0;
    int32_t newest = 0;  // the step of the last input byte carried
    uint8_t count = 0;   // input bytes, for steps newest - count + 1 .. newest
    uint32_t hashStep = kNoHashStep;
    uint32_t hash = 0;
    uint8_t inputs[kMaxStepInputs] = {};
};

struct JoinMessage {
    std::string name;
    bool ready = false;
    uint16_t round = 0;
    uint32_t build[4] = {};  // only the low 16 bits travel
    std::vector<uint32_t> levelHashes;
    // The chosen level is missing here and its fetch has failed: one byte after the hashes, sent
    // only when set, which a reader that knows nothing of it passes over.
    bool levelOutOfReach = false;
};

struct StartMessage {
    int players = 0;
    int seat = 0;
    int delay = 0;
    int interval = 0;
    uint16_t round = 0;
    uint16_t countdown = 0;
    bool lowDetail = false;
    uint32_t seed = 0;
    std::string pack;
    std::string level;
};

struct LobbySeat {
    std::string name;
    bool ready = false;
    uint16_t roundTrip = 0;
    uint8_t pathKind = 0;  // 0 unknown, 1 plain link, 2 direct, 3 relayed, 4 no path
    uint8_t member = 255;  // 255: none
};

struct LobbyMessage {
    int seatCount = 0;  // 1..8 (more reads as 8)
    bool levelChosen = false;
    int yourSeat = 0;
    std::string pack;
    std::string level;
    uint32_t levelHash = 0;
    std::string revision;  // 64 lowercase hex digits, or empty
    LobbySeat seats[kMaxLockstepSeats];
};

struct RefusedMessage {
    int reason = 0;
    uint16_t protocol = 0;
    uint32_t build[4] = {};
};

// The common header: false when the datagram is shorter than 22 bytes or lacks the magic.
bool ReadLockstepHeader(const uint8_t* data, int length, LockstepHeader& header);
void WriteLockstepHeader(uint8_t* out, const LockstepHeader& header);

// A STEP into a buffer of at least 1200 bytes; its length, or 0 for more than 8 entries or a
// datagram over 1200 bytes. Entries carry at most 40 inputs. The header's type is set to STEP.
int EncodeStepPacket(const LockstepHeader& header, uint32_t echo, uint32_t held, const StepPause& pause,
                     const StepEntry* entries, int count, uint8_t* out);
// False, with count 0, for anything but an exact, well-formed STEP; entries needs room for 8.
bool DecodeStepPacket(const uint8_t* data, int length, LockstepHeader& header, StepPause& pause, StepEntry* entries,
                      int& count);

// The other kinds: writers return the length written into out (at least 1200 bytes).
int EncodeJoin(const LockstepHeader& header, const JoinMessage& join, uint8_t* out);
void DecodeJoin(const uint8_t* data, int length, JoinMessage& join);  // never fails: short reads as empty
int EncodeStart(const LockstepHeader& header, const StartMessage& start, uint8_t* out);
bool DecodeStart(const uint8_t* data, int length, StartMessage& start);  // false when too short
bool StartIsSound(const StartMessage& start);  // players, seat, delay and interval in range
int EncodeLobby(const LockstepHeader& header, const LobbyMessage& lobby, uint8_t* out);
bool DecodeLobby(const uint8_t* data, int length, LobbyMessage& lobby);  // false when too short
int EncodeRefused(int reason, const uint32_t build[4], uint8_t* out);
bool DecodeRefused(const uint8_t* data, int length, RefusedMessage& refused);  // 18+ bytes, magic, type 7

// A text into a fixed field: cut at a whole character to leave at least one zero byte.
void WriteFixedText(uint8_t* field, int size, const std::string& text);
std::string ReadFixedText(const uint8_t* field, int size);
// 64 hex digits to 32 bytes (other characters count as 0; any other length gives zeros), and back.
void WriteRevision(uint8_t* field, const std::string& revision);
std::string ReadRevision(const uint8_t* field);
