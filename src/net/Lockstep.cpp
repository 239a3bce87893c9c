#include "net/Lockstep.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

#include "foundation/ShownText.h"
#include "platform/LogText.h"
#include "platform/Text.h"
#include "world/TrigTables.h"

namespace {

constexpr uint32_t kStartWithoutRoundTripMs = 2000;
constexpr uint32_t kLongestSampleMs = 10000;
// How much further a peer's clock may seem to have run than ours between two of its datagrams:
// the earlier one may have been that much longer on the way.
constexpr uint32_t kClockLeadMs = 1000;
constexpr int kReceivesPerTick = 64;

bool Later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

std::string Narrow(const CTString& text) { return plat::Utf16ToUtf8(text.View()); }
CTString Wide(const std::string& text) { return CTString(std::u16string_view(plat::Utf8ToUtf16(text))); }

}  // namespace

int InputDelayForRoundTrip(uint32_t roundTripMs) {
    const uint64_t steps = (static_cast<uint64_t>(roundTripMs) + 7) / 8 + 1;
    return static_cast<int>(std::clamp<uint64_t>(steps, 3, 16));
}

uint32_t ComputeLevelHash(const CTString& pack, const CTString& level, uint32_t content) {
    const std::string first = Narrow(pack);
    const std::string second = Narrow(level);
    const uint8_t slash = 0x2F;
    const uint8_t number[4] = {static_cast<uint8_t>(content), static_cast<uint8_t>(content >> 8),
                               static_cast<uint8_t>(content >> 16), static_cast<uint8_t>(content >> 24)};
    uint32_t hash = Fnv1a32(kFnv1aBasis, first.data(), first.size());
    hash = Fnv1a32(hash, &slash, 1);
    hash = Fnv1a32(hash, second.data(), second.size());
    hash = Fnv1a32(hash, number, sizeof number);
    return hash == 0 ? 1 : hash;
}

uint8_t CNetInput::NextInput() { return session ? session->InputForCurrentStep(seat) : 0; }

CLockstep::CLockstep(INetLink* netLink) : link(netLink) {
    for (int seat = 0; seat < kMaxLockstepSeats; ++seat) {
        newestContiguous[seat] = -1;
        inputs[seat].session = this;
        inputs[seat].seat = seat;
    }
    if (const char* path = std::getenv("FYQ_NETLOG"); path && *path) log = std::fopen(path, "a");
}

CLockstep::~CLockstep() {
    LeaveSession();
    if (log) std::fclose(log);
}

void CLockstep::LogArgs(const char* format, ...) {
    if (!log) return;
    std::va_list args;
    va_start(args, format);
    std::string line;
    plat::FormatA(line, format, args);
    va_end(args);
    plat::Fprintf(log, "[%s %u] %s\n", isHost ? "host" : "client", now, plat::EscapeLogText(line).c_str());
    std::fflush(log);
}

// ---- Lobby settings and queries -------------------------------------------------------------

void CLockstep::SetPlayerName(const CTString& name) {
    playerName = name;
    if (isHost) RebuildSeats();
}

void CLockstep::SetLevelHashes(const std::vector<uint32_t>& hashes) {
    levelHashes.assign(hashes.begin(), hashes.begin() + std::min<std::size_t>(hashes.size(), kMaxJoinLevelHashes));
}

void CLockstep::SetReady(bool ready) {
    if (ready == ownReady) return;
    ownReady = ready;
    if (!isHost && state == kLobby) {
        lastJoinSent = now - CLockstep::kJoinIntervalMs;
        SendJoin();
    }
    if (isHost) RebuildSeats();
}

void CLockstep::SetLevelOutOfReach(bool outOfReach) {
    if (isHost || outOfReach == levelOutOfReach) return;
    levelOutOfReach = outOfReach;
    if (state == kLobby) {
        lastJoinSent = now - CLockstep::kJoinIntervalMs;
        SendJoin();
    }
}

void CLockstep::SetLevel(const CTString& pack, const CTString& level, uint32_t hash, const std::string& revision) {
    if (!isHost) return;
    if (pack != packName || level != levelName || hash != levelHash)
        for (Peer& peer : peers) peer.ready = peer.levelOutOfReach = false;
    packName = pack;
    levelName = level;
    levelHash = hash;
    packRevision = revision;
    RebuildSeats();
    SendLobbyToAll();
    Log("level %S", levelName.c_str());
}

void CLockstep::SetCountdown(int steps) { countdown = std::clamp(steps, 0, 60000); }

void CLockstep::SetBuildStamp(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    ownBuild[0] = a;
    ownBuild[1] = b;
    ownBuild[2] = c;
    ownBuild[3] = d;
}

void CLockstep::SetInputDelay(int steps) { fixedInputDelay = steps <= 0 ? 0 : std::clamp(steps, 1, 16); }

CTString CLockstep::GetSeatName(int seat) const {
    return seat >= 0 && seat < kMaxLockstepSeats ? seatNames[seat] : CTString();
}

bool CLockstep::IsSeatReady(int seat) const { return seat >= 0 && seat < kMaxLockstepSeats && seatReady[seat]; }

bool CLockstep::SeatCannotGetLevel(int seat) const {
    const Peer* peer = isHost && seat > 0 ? PeerInSeat(seat) : nullptr;
    return peer && peer->levelOutOfReach &&
           std::find(peer->levelHashes.begin(), peer->levelHashes.end(), levelHash) == peer->levelHashes.end();
}

const Peer* CLockstep::PeerInSeat(int seat) const {
    for (const Peer& peer : peers)
        if (peer.seat == seat) return &peer;
    return nullptr;
}

Peer* CLockstep::PeerInSeat(int seat) {
    return const_cast<Peer*>(static_cast<const CLockstep*>(this)->PeerInSeat(seat));
}

int CLockstep::GetSeatPath(int seat) const {
    if (seat < 1 || seat > 7) return 0;
    if (!isHost) return seatPaths[seat];
    const Peer* peer = PeerInSeat(seat);
    if (!peer) return 0;
    uint32_t kind = 0, trip = 0;
    if (link && link->GetPathInfo(peer->address, &kind, &trip)) return static_cast<int>(kind);
    return peer->roundTripKnown ? 1 : 0;
}

uint32_t CLockstep::GetSeatRoundTrip(int seat) const {
    if (seat < 1 || seat > 7) return 0;
    if (!isHost) return seatRoundTrips[seat];
    const Peer* peer = PeerInSeat(seat);
    if (!peer) return 0;
    uint32_t kind = 0, trip = 0;
    if (link && link->GetPathInfo(peer->address, &kind, &trip)) return trip;
    return peer->roundTripKnown ? peer->roundTrip : 0;
}

int CLockstep::GetSeatMember(int seat) const {
    if (seat < 0 || seat > 7) return -1;
    if (!isHost) return seatMembers[seat] == 255 ? -1 : seatMembers[seat];
    if (!link) return -1;
    if (seat == 0) return link->GetOwnMember();
    const Peer* peer = PeerInSeat(seat);
    return peer ? link->MemberOfAddress(peer->address) : -1;
}

bool CLockstep::AllPeersHaveLevel(uint32_t hash) const {
    return std::all_of(peers.begin(), peers.end(), [hash](const Peer& peer) {
        return std::find(peer.levelHashes.begin(), peer.levelHashes.end(), hash) != peer.levelHashes.end();
    });
}

bool CLockstep::AllPeersReady() const {
    return std::all_of(peers.begin(), peers.end(), [](const Peer& peer) { return peer.ready; });
}

uint32_t CLockstep::GetLargestRoundTrip() const {
    uint32_t largest = 0;
    for (const Peer& peer : peers)
        if (peer.roundTripKnown) largest = std::max(largest, peer.roundTrip);
    return largest;
}

bool CLockstep::CanStart(uint32_t time) const {
    if (!isHost || state != kLobby || peers.empty() || !HasLevel() || !AllPeersReady()) return false;
    const bool allKnown = std::all_of(peers.begin(), peers.end(), [](const Peer& peer) { return peer.roundTripKnown; });
    return allKnown || time - lastPeerJoined >= kStartWithoutRoundTripMs;
}

// ---- Hosting, joining and the lobby ---------------------------------------------------------

void CLockstep::Host(int limit, const CTString& pack, const CTString& level, uint32_t roundSeed, bool low,
                     uint32_t time) {
    isHost = true;
    state = kLobby;
    ownSeat = 0;
    playerLimit = playerCount = std::clamp(limit, 2, kMaxLockstepSeats);
    packName = pack;
    levelName = level;
    seed = roundSeed;
    lowDetail = low;
    ownReady = true;
    now = time;
    session = static_cast<uint16_t>((time * 2654435761u) >> 16);
    if (session == 0) session = 1;
    peers.clear();
    RebuildSeats();
    Log("hosting up to %d players, level %S, seed %u, session %u", playerLimit, levelName.c_str(), seed,
        static_cast<unsigned>(session));
}

void CLockstep::Join(const NetAddress& host, uint32_t time) {
    isHost = false;
    state = kLobby;
    hostAddress = host;
    now = time;
    session = 0;
    peers.clear();
    Peer& peer = peers.emplace_back();
    peer.address = host;
    peer.seat = 0;
    seatCount = 0;
    ForgetJoins();
    refusalReason = kRefusedNone;
    endCause = kEndNone;
    std::fill(refusalBuild, refusalBuild + 4, 0u);
    Log("joining %S as build %u.%u.%u.%u", FormatNetAddress(host).c_str(), ownBuild[0], ownBuild[1], ownBuild[2],
        ownBuild[3]);
    lastJoinSent = now - CLockstep::kJoinIntervalMs;
    SendJoin();
}

void CLockstep::RebuildSeats() {
    CTString names[kMaxLockstepSeats];
    bool ready[kMaxLockstepSeats] = {};
    names[0] = playerName;
    ready[0] = ownReady;
    int count = 1;
    for (const Peer& peer : peers)
        if (peer.seat >= 1 && peer.seat <= 7) {
            names[peer.seat] = peer.name;
            ready[peer.seat] = peer.ready;
            count = std::max(count, peer.seat + 1);
        }
    bool changed = count != seatCount;
    for (int seat = 0; seat < kMaxLockstepSeats; ++seat) {
        changed = changed || names[seat] != seatNames[seat] || ready[seat] != seatReady[seat];
        seatNames[seat] = names[seat];
        seatReady[seat] = ready[seat];
    }
    seatCount = count;
    if (changed) ++lobbyRevision;
}

void CLockstep::DropSilentPeers() {
    for (const Peer& peer : peers)
        if (peer.gone) Log("player %d dropped", peer.seat);
    peers.erase(std::remove_if(peers.begin(), peers.end(), [](const Peer& peer) { return peer.gone; }), peers.end());
    int seat = 1;
    for (Peer& peer : peers) peer.seat = seat++;
}

uint32_t CLockstep::GetHostSilence() const {
    // Only a member the host has seated has heard it: before that the way to it may still be found.
    if (isHost || state != kLobby || seatCount == 0 || peers.empty()) return 0;
    const uint32_t silent = now - peers[0].aliveAt;
    return static_cast<int32_t>(silent) > static_cast<int32_t>(kSilenceMs) ? silent : 0;
}

void CLockstep::CheckSilence() {
    bool any = false;
    for (Peer& peer : peers)
        if (!peer.gone && now - peer.aliveAt > kSilenceMs) {
            Log("player %d fell silent", peer.seat);
            peer.gone = true;
            any = true;
        }
    if (!any) return;
    DropSilentPeers();
    RebuildSeats();
    SendLobbyToAll();
}

Peer* CLockstep::FindPeer(const NetAddress& address) {
    for (Peer& peer : peers)
        if (peer.addressed && peer.address == address) return &peer;
    return nullptr;
}

bool CLockstep::StartRound(uint32_t time) {
    if (!CanStart(time)) return false;
    now = time;
    int highest = 0;
    for (const Peer& peer : peers) highest = std::max(highest, peer.seat);
    playerCount = highest + 1;
    const uint32_t trip = GetLargestRoundTrip();
    inputDelay = fixedInputDelay > 0 ? fixedInputDelay : InputDelayForRoundTrip(trip);
    for (int step = 0; step < inputDelay; ++step) RecordInput(ownSeat, step, 0);
    nextOwnStep = inputDelay;
    ++round;
    for (Peer& peer : peers) {
        SendStart(peer);
        peer.inRound = true;
        // The round begins after the JOIN that made the peer ready: a goodbye sent before it is
        // from an earlier round, even when it comes before the peer's first STEP.
        peer.roundSentAt = peer.lastSentAt;
        peer.roundHeard = peer.lastSentAt != 0;
        peer.stepHeard = false;
    }
    state = kStarted;
    Log("started round %u with %d players: round trip %u ms, input delay %d steps, countdown %d steps",
        static_cast<unsigned>(round), playerCount, trip, inputDelay, countdown);
    return true;
}

// ---- Sending --------------------------------------------------------------------------------

bool CLockstep::SendTo(const NetAddress& to, const uint8_t* bytes, int length) {
    if (!link || !link->Send(to, bytes, length)) return false;
    ++datagramsSent;
    return true;
}

LockstepHeader CLockstep::HeaderFor(uint8_t type, const Peer* to) const {
    LockstepHeader header;
    header.session = session;
    header.type = type;
    header.seat = static_cast<uint8_t>(ownSeat);
    header.sentAt = now;
    if (to && to->lastSentAt != 0) {
        header.echo = to->lastSentAt;
        const int32_t held = static_cast<int32_t>(now - to->heardAt);
        header.held = held > 0 ? static_cast<uint32_t>(held) : 0;
    }
    return header;
}

void CLockstep::SendJoin() {
    if (isHost || now - lastJoinSent < CLockstep::kJoinIntervalMs) return;
    lastJoinSent = now;
    JoinMessage join;
    join.name = Narrow(playerName);
    join.ready = ownReady;
    join.levelOutOfReach = levelOutOfReach;
    join.round = round;
    std::copy(ownBuild, ownBuild + 4, join.build);
    join.levelHashes = levelHashes;
    const LockstepHeader header = HeaderFor(kLockstepJoin, peers.empty() ? nullptr : &peers[0]);
    const int length = EncodeJoin(header, join, outgoing);
    joinsSentAt[joinsSentNext] = header.sentAt == 0 ? 1 : header.sentAt;
    joinsSentNext = (joinsSentNext + 1) % kJoinsRemembered;
    SendTo(hostAddress, outgoing, length);
}

void CLockstep::ForgetJoins() {
    std::fill(joinsSentAt, joinsSentAt + kJoinsRemembered, 0u);
    joinsSentNext = 0;
}

// The host echoes the time of the last datagram it had from us; in the lobby that is one of our
// JOINs. A datagram that echoes none of them was not written by a host that heard us.
bool CLockstep::AnswersOwnJoin(const LockstepHeader& header) const {
    return header.echo != 0 && std::find(joinsSentAt, joinsSentAt + kJoinsRemembered, header.echo) !=
                                   joinsSentAt + kJoinsRemembered;
}

void CLockstep::SendStart(Peer& peer) {
    StartMessage start;
    start.players = playerCount;
    start.seat = peer.seat;
    start.delay = inputDelay;
    start.interval = kHashIntervalSteps;
    start.round = round;
    start.countdown = static_cast<uint16_t>(countdown);
    start.lowDetail = lowDetail;
    start.seed = seed;
    start.pack = Narrow(packName);
    start.level = Narrow(levelName);
    SendTo(peer.address, outgoing, EncodeStart(HeaderFor(kLockstepStart, &peer), start, outgoing));
}

void CLockstep::SendLobby(const Peer& peer) {
    LobbyMessage lobby;
    lobby.seatCount = seatCount;
    lobby.levelChosen = HasLevel();
    lobby.yourSeat = peer.seat;
    lobby.pack = Narrow(packName);
    lobby.level = Narrow(levelName);
    lobby.levelHash = levelHash;
    lobby.revision = packRevision;
    for (int seat = 0; seat < seatCount && seat < kMaxLockstepSeats; ++seat) {
        LobbySeat& entry = lobby.seats[seat];
        entry.name = Narrow(seatNames[seat]);
        entry.ready = seatReady[seat];
        entry.roundTrip = static_cast<uint16_t>(std::min<uint32_t>(GetSeatRoundTrip(seat), 65535));
        entry.pathKind = static_cast<uint8_t>(GetSeatPath(seat));
        const int member = GetSeatMember(seat);
        entry.member = static_cast<uint8_t>(member < 0 || member > 254 ? 255 : member);
    }
    SendTo(peer.address, outgoing, EncodeLobby(HeaderFor(kLockstepLobby, &peer), lobby, outgoing));
}

void CLockstep::SendLobbyToAll() {
    for (const Peer& peer : peers) SendLobby(peer);
}

void CLockstep::SendRefused(const NetAddress& to, int reason) {
    SendTo(to, outgoing, EncodeRefused(reason, ownBuild, outgoing));
}

void CLockstep::SendBare(uint8_t type, uint8_t seat, int times) {
    for (const Peer& peer : peers) {
        if (!peer.addressed) continue;
        LockstepHeader header = HeaderFor(type, &peer);
        header.seat = seat;
        WriteLockstepHeader(outgoing, header);
        for (int i = 0; i < times; ++i) SendTo(peer.address, outgoing, kLockstepHeaderBytes);
        if (!isHost) break;  // a client talks to the host alone
    }
}

// ---- Receiving ------------------------------------------------------------------------------

void CLockstep::Tick(uint32_t time) {
    now = time;
    if (state == kIdle || state == kEnded || !link) return;
    for (int i = 0; i < kReceivesPerTick && state != kEnded; ++i) {
        NetAddress from;
        uint32_t arrivedAt = 0;
        const int length = link->Receive(&from, packet, sizeof packet, &arrivedAt);
        if (length <= 0) break;
        Receive(from, packet, length, arrivedAt);
    }
    if (state == kLobby && !isHost) SendJoin();
    if (state == kLobby && isHost) CheckSilence();
    if (state == kPlaying) CheckRoundSilence();
    if (state == kPlaying) TickRound();
}

void CLockstep::HandleRefused(const NetAddress& from, const uint8_t* data, int length) {
    RefusedMessage refused;
    if (!DecodeRefused(data, length, refused)) return;
    // Only the host asked, and only before it has seated us.
    if (isHost || state != kLobby || from != hostAddress || seatCount != 0) return;
    refusalReason = refused.reason == kRefusedProtocol || refused.reason == kRefusedFull ? refused.reason : kRefusedBuild;
    std::copy(refused.build, refused.build + 4, refusalBuild);
    state = kEnded;
    Log("refused by the host, which is build %u.%u.%u.%u on protocol %d; this is %u.%u.%u.%u on %d", refusalBuild[0],
        refusalBuild[1], refusalBuild[2], refusalBuild[3], static_cast<int>(refused.protocol), ownBuild[0], ownBuild[1],
        ownBuild[2], ownBuild[3], static_cast<int>(kLockstepProtocol));
}

void CLockstep::Receive(const NetAddress& from, const uint8_t* data, int length, uint32_t arrivedAt) {
    if (length >= kRefusedBytes && data[8] == kLockstepRefused) {
        HandleRefused(from, data, length);
        return;
    }
    LockstepHeader header;
    if (!ReadLockstepHeader(data, length, header)) return;
    if (header.protocol != kLockstepProtocol) {
        if (isHost && header.type == kLockstepJoin) {
            Log("refused %S: protocol %d, and this host is %d", FormatNetAddress(from).c_str(),
                static_cast<int>(header.protocol), static_cast<int>(kLockstepProtocol));
            SendRefused(from, kRefusedProtocol);
        }
        return;
    }
    ++datagramsReceived;
    Peer* sender = FindPeer(from);
    const bool fromHost = !isHost && from == hostAddress;
    const bool goodbye = header.type == kLockstepLeave || header.type == kLockstepQuit;
    // A goodbye the host passes on keeps the leaver's clock and echo: nothing to time it by. One
    // naming our own seat is the host's own word that it dropped us.
    const bool passedOn = fromHost && goodbye && header.seat != 0 && header.seat != ownSeat;
    // A goodbye sent before this round began is a replay of an earlier one.
    if (sender && goodbye && !passedOn && sender->roundHeard && Later(sender->roundSentAt, header.sentAt)) return;
    if (sender && !passedOn) NoteRoundTrip(*sender, header, arrivedAt);
    const bool roundOn = state == kStarted || state == kPlaying;
    switch (header.type) {
    case kLockstepJoin:
        if (isHost) HandleJoin(from, header, data, length, arrivedAt);
        break;
    case kLockstepStart:
        if (fromHost && state == kLobby) HandleStart(header, data, length);
        break;
    case kLockstepStep:
        if (sender && roundOn && header.session == session) HandleStep(*sender, data, length);
        break;
    case kLockstepLobby:
        if (fromHost && state == kLobby) HandleLobby(header, data, length);
        break;
    case kLockstepLeave:
    case kLockstepQuit:
        if (length == kLockstepHeaderBytes && header.session == session && (isHost ? sender != nullptr : fromHost))
            HandleLeaveOrQuit(sender, header, data, length);
        break;
    default:
        break;
    }
}

void CLockstep::NoteRoundTrip(Peer& peer, const LockstepHeader& header, uint32_t arrivedAt) {
    uint32_t arrival = arrivedAt;
    if (arrival == 0 || Later(arrival, now) || now - arrival >= kSilenceMs) arrival = now;
    // Whatever it sent, in whatever order, says it is there. Not only what moves the echo's time
    // below: one datagram stamped a second before it went out (a slow frame between the tick and
    // the step) held that time back from every later one, and a peer talking all along was dropped.
    if (peer.aliveAt == 0 || Later(arrival, peer.aliveAt)) peer.aliveAt = arrival;
    // Only a datagram sent after the last one says when the peer was last heard. A copy sent again
    // later would shorten the held time of our next echo by its lateness, and the peer would take
    // that lateness for round trip. Nor has the peer's clock run far ahead of ours since.
    const bool sentLater =
        peer.lastSentAt == 0 || (Later(header.sentAt, peer.lastSentAt) &&
                                 header.sentAt - peer.lastSentAt <= arrival - peer.heardAt + kClockLeadMs);
    if (sentLater) {
        peer.lastSentAt = header.sentAt;
        peer.heardAt = arrival;
    }
    if (header.echo == 0 || static_cast<int32_t>(arrival - (header.echo + header.held)) < 0) return;
    // An echo of a time still to come was never ours; one no newer than an echo already timed is
    // a copy or a replay, and the time it spent on the way is not the path's.
    if (Later(header.echo, now) || (peer.echoMeasured && !Later(header.echo, peer.lastEchoMeasured))) return;
    const uint32_t sample = arrival - header.held - header.echo;
    if (sample > kLongestSampleMs) return;
    peer.lastEchoMeasured = header.echo;
    peer.echoMeasured = true;
    peer.roundTrip = peer.roundTripKnown ? (sample + 3 * peer.roundTrip) / 4 : sample;
    peer.roundTripKnown = true;
}

void CLockstep::HandleJoin(const NetAddress& from, const LockstepHeader& header, const uint8_t* data, int length,
                           uint32_t arrivedAt) {
    JoinMessage join;
    DecodeJoin(data, length, join);
    // Shown on every screen of the session, and in the result and the ghost: as a name shows.
    const CTString name = ShownText(Wide(join.name).View());
    const bool sameBuild =
        std::equal(join.build, join.build + 4, ownBuild, [](uint32_t a, uint32_t b) { return a == (b & 0xFFFFu); });
    if (Peer* peer = FindPeer(from)) {
        // A seated peer was judged when it joined and cannot have changed its build since: a JOIN
        // of another build in its name is somebody else's, and refusing it would turn the peer away.
        if (!sameBuild) return;
        if (peer->inRound && join.round < round) {
            SendStart(*peer);
            return;
        }
        if (name != peer->name || join.ready != peer->ready) {
            peer->name = name;
            peer->ready = join.ready;
            RebuildSeats();
        }
        if (join.levelOutOfReach != peer->levelOutOfReach) {
            peer->levelOutOfReach = join.levelOutOfReach;
            ++lobbyRevision;
        }
        peer->levelHashes = std::move(join.levelHashes);
        SendLobby(*peer);
        return;
    }
    if (!sameBuild) {
        Log("refused %s at %S: build %u.%u.%u.%u, and this host is %u.%u.%u.%u", join.name.c_str(),
            FormatNetAddress(from).c_str(), join.build[0], join.build[1], join.build[2], join.build[3], ownBuild[0],
            ownBuild[1], ownBuild[2], ownBuild[3]);
        SendRefused(from, kRefusedBuild);
        return;
    }
    if (state != kLobby) return;
    if (static_cast<int>(peers.size()) >= playerCount - 1) {
        Log("refused %s at %S: every one of %d seats is taken", join.name.c_str(), FormatNetAddress(from).c_str(),
            playerCount);
        SendRefused(from, kRefusedFull);
        return;
    }
    Peer& peer = peers.emplace_back();
    peer.address = from;
    peer.seat = static_cast<int>(peers.size());
    peer.lastSentAt = header.sentAt;
    peer.heardAt = arrivedAt == 0 || Later(arrivedAt, now) || now - arrivedAt >= kSilenceMs ? now : arrivedAt;
    peer.aliveAt = peer.heardAt;
    peer.name = name;
    peer.ready = join.ready;
    peer.levelOutOfReach = join.levelOutOfReach;
    peer.levelHashes = std::move(join.levelHashes);
    lastPeerJoined = now;
    RebuildSeats();
    SendLobbyToAll();
    Log("player %d, %s, joined from %S with %d levels", peer.seat, join.name.c_str(), FormatNetAddress(from).c_str(),
        static_cast<int>(peer.levelHashes.size()));
}

void CLockstep::HandleStart(const LockstepHeader& header, const uint8_t* data, int length) {
    StartMessage start;
    if (!DecodeStart(data, length, start)) return;
    if (start.round <= round) {
        Log("ignored a START for round %u, having played it", static_cast<unsigned>(start.round));
        return;
    }
    // Anyone who once saw a LOBBY knows the session number; only the host knows which JOIN of
    // ours it heard last. A lost or doubted START is sent again in answer to our next JOIN.
    if ((session != 0 && header.session != session) || !AnswersOwnJoin(header)) {
        Log("refused a START for round %u: it answers no JOIN of ours", static_cast<unsigned>(start.round));
        return;
    }
    if (!StartIsSound(start)) {
        Log("refused a START: %d players, index %d, delay %d, interval %d", start.players, start.seat, start.delay,
            start.interval);
        return;
    }
    round = start.round;
    session = header.session;
    playerCount = start.players;
    ownSeat = start.seat;
    seed = start.seed;
    lowDetail = start.lowDetail;
    packName = Wide(start.pack);
    levelName = Wide(start.level);
    inputDelay = start.delay;
    countdown = start.countdown;
    if (!peers.empty()) {
        peers[0].roundSentAt = header.sentAt;
        peers[0].roundHeard = true;
        peers[0].stepHeard = false;
    }
    for (int step = 0; step < inputDelay; ++step) RecordInput(ownSeat, step, 0);
    nextOwnStep = inputDelay;
    state = kStarted;
    Log("start: %d players, I am %d, level %s, seed %u, session %u, input delay %d steps", playerCount, ownSeat,
        start.level.c_str(), seed, static_cast<unsigned>(session), inputDelay);
}

void CLockstep::HandleLobby(const LockstepHeader& header, const uint8_t* data, int length) {
    LobbyMessage lobby;
    if (!DecodeLobby(data, length, lobby)) return;
    // A host shows at least its own seat and ours among them. One that shows none would also undo
    // our seating, after which any refusal would be believed.
    if (lobby.seatCount < 1 || lobby.yourSeat < 1 || lobby.yourSeat >= lobby.seatCount) return;
    session = header.session;
    bool changed = false;
    if (lobby.yourSeat != ownSeat) {
        ownSeat = lobby.yourSeat;
        changed = true;
    }
    const CTString pack = Wide(lobby.pack);
    const CTString level = lobby.levelChosen ? Wide(lobby.level) : CTString();
    if (pack != packName || level != levelName || lobby.levelHash != levelHash) {
        packName = pack;
        levelName = level;
        levelHash = lobby.levelHash;
        packRevision = lobby.revision;
        levelOutOfReach = false;
        if (ownReady) {
            ownReady = false;
            lastJoinSent = now - CLockstep::kJoinIntervalMs;
        }
        changed = true;
    }
    if (lobby.seatCount != seatCount) changed = true;
    seatCount = lobby.seatCount;
    for (int seat = 0; seat < kMaxLockstepSeats; ++seat) {
        const LobbySeat& entry = lobby.seats[seat];
        const CTString name = ShownText(Wide(entry.name).View());
        changed = changed || name != seatNames[seat] || entry.ready != seatReady[seat] || entry.member != seatMembers[seat];
        seatNames[seat] = name;
        seatReady[seat] = entry.ready;
        seatRoundTrips[seat] = entry.roundTrip;
        seatMembers[seat] = entry.member;
        seatPaths[seat] = entry.pathKind;
    }
    if (changed) ++lobbyRevision;
}

void CLockstep::NoteQuitter(int seat, bool quit) {
    if (quitter == seat && quitterQuit == quit) return;
    quitter = seat;
    quitterQuit = quit;
    Log("player %d %s", seat, quit ? "quit the run" : "left");
}

void CLockstep::PassOn(const uint8_t* header, const Peer& leaver, int times) {
    uint8_t passed[kLockstepHeaderBytes];
    std::copy(header, header + kLockstepHeaderBytes, passed);
    passed[9] = static_cast<uint8_t>(leaver.seat);
    for (const Peer& peer : peers)
        if (&peer != &leaver && peer.addressed)
            for (int i = 0; i < times; ++i) SendTo(peer.address, passed, kLockstepHeaderBytes);
}

void CLockstep::HostLeft(int cause) {
    quitter = 0;
    quitterQuit = false;
    state = kEnded;
    endCause = cause;
    Log("the host left");
}

void CLockstep::DroppedByHost() {
    quitter = ownSeat;
    quitterQuit = false;
    state = kEnded;
    endCause = kEndDropped;
    Log("dropped by the host");
}

// A peer dropped for its silence is told so, should it be listening again: a LEAVE naming its own
// seat, which nobody else is ever sent.
void CLockstep::SendDropped(const Peer& peer) {
    LockstepHeader header = HeaderFor(kLockstepLeave, &peer);
    header.seat = static_cast<uint8_t>(peer.seat);
    WriteLockstepHeader(outgoing, header);
    for (int i = 0; i < 2; ++i) SendTo(peer.address, outgoing, kLockstepHeaderBytes);
}

// Nobody's goodbye is acknowledged, so a peer that says nothing for as long as the lobby waits
// has left the round, as if its LEAVE had come.
void CLockstep::CheckRoundSilence() {
    // The round is listened for from this machine's first tick after it attached: the time its own
    // level took to load (the session's clock stood still meanwhile) is nobody's silence.
    if (!attachedAtKnown) {
        attachedAt = now;
        attachedAtKnown = true;
    }
    for (Peer& peer : peers) {
        if (!peer.addressed || peer.gone || (isHost && !peer.inRound)) continue;
        const uint32_t since = Later(peer.aliveAt, attachedAt) ? peer.aliveAt : attachedAt;
        const uint32_t allowed = peer.stepHeard ? kSilenceMs : kLoadSilenceMs;
        if (static_cast<int32_t>(now - since) <= static_cast<int32_t>(allowed)) continue;
        if (!isHost) {
            // A decided run waits for nobody; the host may be in its lobby already.
            if (decided) return;
            Log("the host fell silent");
            HostLeft(kEndHostSilent);
            return;
        }
        Log("player %d fell silent", peer.seat);
        peer.gone = true;
        SendDropped(peer);
        if (quitter == peer.seat && !quitterQuit) continue;
        NoteQuitter(peer.seat, false);
        LockstepHeader header = HeaderFor(kLockstepLeave, nullptr);
        uint8_t bytes[kLockstepHeaderBytes];
        WriteLockstepHeader(bytes, header);
        PassOn(bytes, peer, 2);
    }
}

void CLockstep::HandleLeaveOrQuit(Peer* sender, const LockstepHeader& header, const uint8_t* data, int length) {
    (void)length;
    const bool quit = header.type == kLockstepQuit;
    const bool roundOn = state == kStarted || state == kPlaying;
    if (isHost) {
        if (!quit) sender->gone = true;
        if (roundOn) {
            if (quitter == sender->seat && quitterQuit == quit) return;
            NoteQuitter(sender->seat, quit);
            // Pass it on with the quitter's seat in it.
            PassOn(data, *sender, 1);
        } else if (!quit) {
            Log("player %d left the lobby", sender->seat);
            DropSilentPeers();
            RebuildSeats();
            SendLobbyToAll();
        }
        return;
    }
    if (header.seat != 0 && header.seat == ownSeat && !quit) {
        // A decided run goes back to the lobby all the same, where its JOINs seat it again.
        if (roundOn && !decided) DroppedByHost();
        return;
    }
    if (header.seat == 0) {
        if (!quit) {
            HostLeft(kEndHostLeft);
        } else if (roundOn && !(quitter == 0 && quitterQuit)) {
            quitter = 0;
            quitterQuit = true;
            Log("the host quit the run");
        }
        return;
    }
    if (roundOn && header.seat < playerCount) NoteQuitter(header.seat, quit);
}

