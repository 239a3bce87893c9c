// One multiplayer session seen from one machine: the host, which owns the seats and starts
// rounds, or a client that follows it. Every machine runs the same world step by step: a step
// runs only once every seat's input for it is known, and world hashes are compared every 32
// steps. Everything runs on the window thread; the owner calls Tick once a frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "net/LockstepWire.h"
#include "net/NetLink.h"
#include "platform/CheckedFormat.h"
#include "world/ShipSprite.h"
#include "world/World.h"

class CLockstep;
class RunRoster;

// The input source of one seat's ship in a round.
class CNetInput : public IInputSource {
public:
    CLockstep* session = nullptr;  // not owned
    int seat = 0;
    uint8_t NextInput() override;
};

struct Peer {
    NetAddress address;
    bool addressed = true;  // false for a client's hash-only record of another seat
    int seat = -1;
    int hashStep = -1;
    uint32_t hash = 0;
    bool hashPending = false;
    int hashSightings = 0;    // datagrams that carried this step's hash
    uint32_t lastSentAt = 0;  // the peer's clock, 0 for none
    uint32_t heardAt = 0;     // ours: when the datagram sent at lastSentAt came, for our echo
    uint32_t aliveAt = 0;     // ours: when the last of its datagrams came; its silence runs from here
    uint32_t roundTrip = 0;
    bool roundTripKnown = false;
    uint32_t lastEchoMeasured = 0;  // ours: the newest echo a round trip was taken from
    bool echoMeasured = false;
    uint32_t roundSentAt = 0;  // the peer's clock: where this round began for it
    bool roundHeard = false;
    bool stepHeard = false;  // a STEP of this round came from it: it has loaded the level
    CTString name;
    bool ready = false;
    std::vector<uint32_t> levelHashes;
    bool inRound = false;
    bool gone = false;
    bool levelOutOfReach = false;  // its JOIN said the chosen level cannot be had there
};

// Milliseconds of round trip to steps of input delay: 3 up to 16 ms, at most 16.
int InputDelayForRoundTrip(uint32_t roundTripMs);
// The identity of a level on the wire: FNV-1a of the pack text, "/", the level text and the
// content number; never 0.
uint32_t ComputeLevelHash(const CTString& pack, const CTString& level, uint32_t content);

class CLockstep : public IStepGate, public IStepListener {
public:
    enum State { kIdle = 0, kLobby = 1, kStarted = 2, kPlaying = 3, kEnded = 4 };
    // Why a member's session ended, as far as the wire told it: the host's goodbye, the host's
    // word that it dropped this machine, or nothing more from the host at all.
    enum EndCause { kEndNone = 0, kEndHostLeft = 1, kEndDropped = 2, kEndHostSilent = 3 };
    static constexpr int kRing = 512;
    static constexpr int kHistory = 16;
    static constexpr uint32_t kJoinIntervalMs = 250;  // a client's JOINs at most this often
    // The JOINs a client remembers sending: 10 s of them, the longest round trip that is timed.
    static constexpr int kJoinsRemembered = 40;
    // A peer that says nothing for longer is gone: the host drops a member that falls silent in
    // its lobby, and a round goes on without one.
    static constexpr uint32_t kSilenceMs = 5000;
    // Until its first STEP of a round a peer is loading the round's level, which says nothing and
    // takes a busy or slow machine far longer than a dropped link takes to show.
    static constexpr uint32_t kLoadSilenceMs = 60000;

    // The link is not owned and must outlive the session, whose destructor says goodbye on it.
    explicit CLockstep(INetLink* link);
    ~CLockstep() override;
    CLockstep(const CLockstep&) = delete;
    CLockstep& operator=(const CLockstep&) = delete;

    // A line in the network log ("%S" for wide texts); nothing without one. The format is
    // checked against its arguments as the call compiles.
    template <typename... Args>
    void Log(plat::NarrowFormat<Args...> format, Args... args) {
        LogArgs(format.c_str(), args...);
    }
    void LogArgs(const char* format, ...);

    void Host(int playerLimit, const CTString& pack, const CTString& level, uint32_t seed, bool lowDetail, uint32_t now);
    void Join(const NetAddress& host, uint32_t now);
    void Tick(uint32_t now);

    void SetPlayerName(const CTString& name);
    void SetLevelHashes(const std::vector<uint32_t>& hashes);
    void SetReady(bool ready);
    // A member whose copy of the chosen level could not be fetched says so in its JOINs.
    void SetLevelOutOfReach(bool outOfReach);
    void SetLevel(const CTString& pack, const CTString& level, uint32_t levelHash, const std::string& revision);
    void SetCountdown(int steps);
    void SetInterval(int steps) { SetCountdown(steps); }
    void SetBuildStamp(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    // A fixed input delay for the next rounds (1..16); 0 chooses it from the round trip.
    void SetInputDelay(int steps);

    bool HasLevel() const { return !levelName.IsEmpty(); }
    int GetPeerCount() const { return isHost ? static_cast<int>(peers.size()) : 0; }
    CTString GetSeatName(int seat) const;
    bool IsSeatReady(int seat) const;
    // The host's view: the seat lacks the chosen level and said it cannot fetch it.
    bool SeatCannotGetLevel(int seat) const;
    int GetSeatPath(int seat) const;
    uint32_t GetSeatRoundTrip(int seat) const;
    int GetSeatMember(int seat) const;
    bool AllPeersHaveLevel(uint32_t levelHash) const;
    bool AllPeersReady() const;
    // A member the host has seated in its lobby: how long nothing has come from the host, once
    // that is longer than a peer may be silent; 0 while it is heard (and on the host). The member
    // waits on for it, as long as it likes.
    uint32_t GetHostSilence() const;
    bool CanStart(uint32_t now) const;
    bool StartRound(uint32_t now);

    // The round.
    void SetLocalInput(uint8_t input) { localInput = input; }
    void Attach(World* world, RunRoster& roster);
    void Detach(World* world, RunRoster& roster);
    int32_t MayStep(uint32_t step) override;
    void OnStep(World* world) override;
    void SetPaused(bool paused);
    bool IsPaused() const;
    void MarkDecided();
    int GetStep() const { return currentStep; }
    CTString GetStatusText(uint32_t now) const;
    void BackToLobby(bool quit);
    void LeaveSession();
    void SendSteps(uint32_t now);
    // The byte a seat's ship takes for the current step.
    uint8_t InputForCurrentStep(int seat) const;
    IInputSource* InputSource(int seat) { return &inputs[seat & 7]; }

    // What the front end and the tests read.
    int GetState() const { return state; }
    bool IsHost() const { return isHost; }
    uint16_t GetSession() const { return session; }
    int GetOwnSeat() const { return ownSeat; }
    int GetPlayerCount() const { return playerCount; }
    int GetSeatCount() const { return seatCount; }
    int GetLobbyRevision() const { return lobbyRevision; }
    uint16_t GetRound() const { return round; }
    uint32_t GetSeed() const { return seed; }
    bool GetLowDetail() const { return lowDetail; }
    bool IsReady() const { return ownReady; }
    const CTString& GetLevelText() const { return levelName; }
    const CTString& GetPackText() const { return packName; }
    uint32_t GetLevelHash() const { return levelHash; }
    const std::string& GetPackRevision() const { return packRevision; }
    int GetRefusalReason() const { return refusalReason; }
    int GetEndCause() const { return endCause; }
    const uint32_t* GetRefusalBuild() const { return refusalBuild; }
    int GetInputDelay() const { return inputDelay; }
    int GetCountdown() const { return countdown; }
    uint32_t GetLargestRoundTrip() const;
    const std::vector<Peer>& GetPeers() const { return peers; }
    bool IsWaiting() const { return waiting; }
    int GetWaitedPlayer() const { return waitedSeat; }
    uint32_t GetStallCount() const { return stalls; }
    uint32_t GetWaitedMs() const { return waitedMs; }
    uint32_t GetLongestWait() const { return longestWait; }
    int GetDesyncStep() const { return desyncStep; }
    int GetDesyncPlayer() const { return desyncSeat; }
    bool HasQuitter() const { return quitter >= 0; }
    int GetQuitter() const { return quitter; }
    bool HasRunEnded() const { return quitter >= 0 && quitterQuit; }
    int GetPauseWord() const { return pausingSeat; }
    uint16_t GetPauseSequence() const { return pauseSequence; }
    // The newest step up to which a seat's inputs are all known, -1 for none.
    int GetNewestContiguous(int seat) const { return newestContiguous[seat & 7]; }

private:
    struct InputSlot {
        int32_t step = -1;
        uint8_t input = 0;
    };
    struct HashRecord {
        int32_t step = -1;
        uint32_t hash = 0;
        std::vector<WorldSnapshotEntry> snapshot;
    };

    // Receiving.
    void Receive(const NetAddress& from, const uint8_t* data, int length, uint32_t arrivedAt);
    void HandleRefused(const NetAddress& from, const uint8_t* data, int length);
    void NoteRoundTrip(Peer& peer, const LockstepHeader& header, uint32_t arrivedAt);
    bool StepIsWithinReach(const StepEntry* entries, int count) const;
    void HandleJoin(const NetAddress& from, const LockstepHeader& header, const uint8_t* data, int length,
                    uint32_t arrivedAt);
    void HandleStart(const LockstepHeader& header, const uint8_t* data, int length);
    void HandleLobby(const LockstepHeader& header, const uint8_t* data, int length);
    void HandleStep(Peer& sender, const uint8_t* data, int length);
    void HandleLeaveOrQuit(Peer* sender, const LockstepHeader& header, const uint8_t* data, int length);
    void NoteQuitter(int seat, bool quit);
    void HostLeft(int cause);
    void DroppedByHost();
    void SendDropped(const Peer& peer);
    void CheckRoundSilence();
    // A LEAVE or QUIT header sent on to every other peer with the leaver's seat in it.
    void PassOn(const uint8_t* header, const Peer& leaver, int times);

    // Sending.
    bool SendTo(const NetAddress& to, const uint8_t* bytes, int length);
    LockstepHeader HeaderFor(uint8_t type, const Peer* to) const;
    void SendJoin();
    void ForgetJoins();
    bool AnswersOwnJoin(const LockstepHeader& header) const;
    void SendStart(Peer& peer);
    void SendLobby(const Peer& peer);
    void SendLobbyToAll();
    void SendRefused(const NetAddress& to, int reason);
    void SendBare(uint8_t type, uint8_t seat, int times);

    // The lobby.
    void RebuildSeats();
    void DropSilentPeers();
    void CheckSilence();
    Peer* FindPeer(const NetAddress& address);
    Peer* PeerInSeat(int seat);
    const Peer* PeerInSeat(int seat) const;

    // The round.
    void RecordInput(int seat, int step, uint8_t input);
    void NoteHash(int seat, int step, uint32_t hash);
    void CheckSync();
    void ClearRound();
    void ClearWait();
    void TickRound();

    INetLink* link = nullptr;
    int state = kIdle;
    bool isHost = false;
    uint16_t session = 0;
    int ownSeat = 0;
    int playerCount = 1;
    int playerLimit = 8;
    uint16_t round = 0;
    NetAddress hostAddress;
    std::vector<Peer> peers;
    CTString packName;
    CTString levelName;
    uint32_t levelHash = 0;
    std::string packRevision;
    uint32_t seed = 0;
    bool lowDetail = false;

    InputSlot rings[kMaxLockstepSeats][kRing];
    int32_t newestContiguous[kMaxLockstepSeats];
    CNetInput inputs[kMaxLockstepSeats];

    int inputDelay = 3;
    int fixedInputDelay = 0;
    int countdown = 375;
    CTString playerName;
    uint32_t ownBuild[4] = {};
    int refusalReason = kRefusedNone;
    int endCause = kEndNone;
    uint32_t refusalBuild[4] = {};
    std::vector<uint32_t> levelHashes;
    bool ownReady = false;
    bool levelOutOfReach = false;

    CTString seatNames[kMaxLockstepSeats];
    bool seatReady[kMaxLockstepSeats] = {};
    uint8_t seatPaths[kMaxLockstepSeats] = {};
    uint16_t seatRoundTrips[kMaxLockstepSeats] = {};
    uint8_t seatMembers[kMaxLockstepSeats] = {255, 255, 255, 255, 255, 255, 255, 255};
    int seatCount = 0;
    int lobbyRevision = 0;

    uint8_t localInput = 0;
    int nextOwnStep = 0;
    int currentStep = 0;
    bool decided = false;
    uint16_t pauseSequence = 0;
    bool paused = false;
    uint8_t pausingSeat = 0;
    bool waiting = false;
    int waitedSeat = -1;
    uint32_t waitBegan = 0;
    uint32_t stalls = 0;
    uint32_t waitedMs = 0;
    uint32_t longestWait = 0;
    uint32_t lastStatsLog = 0;
    HashRecord history[kHistory];
    int historyNext = 0;
    int desyncStep = -1;
    int desyncSeat = -1;
    int quitter = -1;
    bool quitterQuit = false;
    uint32_t lastStepSent = 0;
    bool stepOwed = false;
    uint32_t attachedAt = 0;
    bool attachedAtKnown = false;  // the first tick after the attach has come

    uint32_t lastJoinSent = 0;
    uint32_t joinsSentAt[kJoinsRemembered] = {};  // as they went out; 0 for none
    int joinsSentNext = 0;
    uint32_t lastPeerJoined = 0;
    uint32_t now = 0;
    int datagramsSent = 0;
    int datagramsReceived = 0;
    std::FILE* log = nullptr;

    uint8_t packet[kMaxDatagramBytes] = {};  // received datagrams and the one being sent
    uint8_t outgoing[kMaxDatagramBytes] = {};
};
