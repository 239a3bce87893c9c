#include "net/Lockstep.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

#include "app/RunRoster.h"
#include "platform/Text.h"
#include "world/TrigTables.h"

namespace {

constexpr uint32_t kJoinIntervalMs = 250;
constexpr uint32_t kSilenceMs = 5000;
constexpr uint32_t kStepBeatMs = 40;
constexpr uint32_t kStartWithoutRoundTripMs = 2000;
constexpr uint32_t kWaitShownMs = 150;
constexpr uint32_t kStatsEveryMs = 5000;
constexpr uint32_t kLongestSampleMs = 10000;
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

void CLockstep::Log(const char* format, ...) {
    if (!log) return;
    std::va_list args;
    va_start(args, format);
    std::string line;
    plat::FormatA(line, format, args);
    va_end(args);
    plat::Fprintf(log, "[%s %u] %s\n", isHost ? "host" : "client", now, line.c_str());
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
        lastJoinSent = now - kJoinIntervalMs;
        SendJoin();
    }
    if (isHost) RebuildSeats();
}

void CLockstep::SetLevel(const CTString& pack, const CTString& level, uint32_t hash, const std::string& revision) {
    if (!isHost) return;
    if (pack != packName || level != levelName || hash != levelHash)
        for (Peer& peer : peers) peer.ready = false;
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
    refusalReason = kRefusedNone;
    std::fill(refusalBuild, refusalBuild + 4, 0u);
    Log("joining %S as build %u.%u.%u.%u", FormatNetAddress(host).c_str(), ownBuild[0], ownBuild[1], ownBuild[2],
        ownBuild[3]);
    lastJoinSent = now - kJoinIntervalMs;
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

void CLockstep::CheckSilence() {
    bool any = false;
    for (Peer& peer : peers)
        if (!peer.gone && now - peer.heardAt > kSilenceMs) {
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
    if (isHost || now - lastJoinSent < kJoinIntervalMs) return;
    lastJoinSent = now;
    JoinMessage join;
    join.name = Narrow(playerName);
    join.ready = ownReady;
    join.round = round;
    std::copy(ownBuild, ownBuild + 4, join.build);
    join.levelHashes = levelHashes;
    const int length = EncodeJoin(HeaderFor(kLockstepJoin, peers.empty() ? nullptr : &peers[0]), join, outgoing);
    SendTo(hostAddress, outgoing, length);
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
    if (sender) NoteRoundTrip(*sender, header, arrivedAt);
    const bool fromHost = !isHost && from == hostAddress;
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
    peer.lastSentAt = header.sentAt;
    peer.heardAt = arrival;
    if (header.echo == 0 || static_cast<int32_t>(arrival - (header.echo + header.held)) < 0) return;
    const uint32_t sample = arrival - header.held - header.echo;
    if (sample > kLongestSampleMs) return;
    peer.roundTrip = peer.roundTripKnown ? (sample + 3 * peer.roundTrip) / 4 : sample;
    peer.roundTripKnown = true;
}

void CLockstep::HandleJoin(const NetAddress& from, const LockstepHeader& header, const uint8_t* data, int length,
                           uint32_t arrivedAt) {
    JoinMessage join;
    DecodeJoin(data, length, join);
    const CTString name = Wide(join.name);
    if (!std::equal(join.build, join.build + 4, ownBuild, [](uint32_t a, uint32_t b) { return a == (b & 0xFFFFu); })) {
        Log("refused %s at %S: build %u.%u.%u.%u, and this host is %u.%u.%u.%u", join.name.c_str(),
            FormatNetAddress(from).c_str(), join.build[0], join.build[1], join.build[2], join.build[3], ownBuild[0],
            ownBuild[1], ownBuild[2], ownBuild[3]);
        SendRefused(from, kRefusedBuild);
        return;
    }
    if (Peer* peer = FindPeer(from)) {
        if (peer->inRound && join.round < round) {
            SendStart(*peer);
            return;
        }
        if (name != peer->name || join.ready != peer->ready) {
            peer->name = name;
            peer->ready = join.ready;
            RebuildSeats();
        }
        peer->levelHashes = std::move(join.levelHashes);
        SendLobby(*peer);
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
    peer.name = name;
    peer.ready = join.ready;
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
    for (int step = 0; step < inputDelay; ++step) RecordInput(ownSeat, step, 0);
    nextOwnStep = inputDelay;
    state = kStarted;
    Log("start: %d players, I am %d, level %s, seed %u, session %u, input delay %d steps", playerCount, ownSeat,
        start.level.c_str(), seed, static_cast<unsigned>(session), inputDelay);
}

void CLockstep::HandleLobby(const LockstepHeader& header, const uint8_t* data, int length) {
    LobbyMessage lobby;
    if (!DecodeLobby(data, length, lobby)) return;
    session = header.session;
    bool changed = false;
    if (lobby.yourSeat <= 7 && lobby.yourSeat != ownSeat) {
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
        if (ownReady) {
            ownReady = false;
            lastJoinSent = now - kJoinIntervalMs;
        }
        changed = true;
    }
    if (lobby.seatCount != seatCount) changed = true;
    seatCount = lobby.seatCount;
    for (int seat = 0; seat < kMaxLockstepSeats; ++seat) {
        const LobbySeat& entry = lobby.seats[seat];
        const CTString name = Wide(entry.name);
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

void CLockstep::HandleLeaveOrQuit(Peer* sender, const LockstepHeader& header, const uint8_t* data, int length) {
    const bool quit = header.type == kLockstepQuit;
    const bool roundOn = state == kStarted || state == kPlaying;
    if (isHost) {
        if (!quit) sender->gone = true;
        if (roundOn) {
            if (quitter == sender->seat && quitterQuit == quit) return;
            NoteQuitter(sender->seat, quit);
            // Pass it on with the quitter's seat in it.
            uint8_t passed[kLockstepHeaderBytes];
            std::copy(data, data + length, passed);
            passed[9] = static_cast<uint8_t>(sender->seat);
            for (const Peer& peer : peers)
                if (&peer != sender) SendTo(peer.address, passed, kLockstepHeaderBytes);
        } else if (!quit) {
            Log("player %d left the lobby", sender->seat);
            DropSilentPeers();
            RebuildSeats();
            SendLobbyToAll();
        }
        return;
    }
    if (header.seat == 0) {
        if (!quit) {
            quitter = 0;
            quitterQuit = false;
            state = kEnded;
            Log("the host left");
        } else if (roundOn && !(quitter == 0 && quitterQuit)) {
            quitter = 0;
            quitterQuit = true;
            Log("the host quit the run");
        }
        return;
    }
    if (roundOn && header.seat < kMaxLockstepSeats) NoteQuitter(header.seat, quit);
}

// ---- The round ------------------------------------------------------------------------------

void CLockstep::RecordInput(int seat, int step, uint8_t input) {
    if (seat < 0 || seat >= kMaxLockstepSeats || step < currentStep || step >= currentStep + kRing) return;
    InputSlot* ring = rings[seat];
    InputSlot& slot = ring[step % kRing];
    if (slot.step == step) return;  // the first byte for a step is kept
    slot.step = step;
    slot.input = input;
    int32_t& newest = newestContiguous[seat];
    while (ring[(newest + 1) % kRing].step == newest + 1) ++newest;
}

uint8_t CLockstep::InputForCurrentStep(int seat) const {
    if (seat < 0 || seat >= kMaxLockstepSeats || currentStep < 0) return 0;
    const InputSlot& slot = rings[seat][currentStep % kRing];
    const uint8_t input = slot.step == currentStep ? slot.input : 0;
    // During the countdown ships may turn but not thrust or grapple.
    return currentStep < countdown ? input & (kInputRight | kInputLeft) : input;
}

void CLockstep::Attach(World* world, RunRoster& roster) {
    if (!world) return;
    for (int seat = 0; seat < roster.SeatCount() && seat < kMaxLockstepSeats; ++seat)
        if (CShipSprite* ship = roster.Seat(seat).ship) ship->SetInputSource(&inputs[seat]);
    world->SetStepGate(this);
    world->AddStepListener(this);
    state = kPlaying;
    decided = false;
    Log("attached: %d players, local %d", roster.SeatCount(), ownSeat);
}

void CLockstep::Detach(World* world, RunRoster& roster) {
    for (int seat = 0; seat < roster.SeatCount() && seat < kMaxLockstepSeats; ++seat) {
        CShipSprite* ship = roster.Seat(seat).ship;
        if (ship && ship->GetInputSource() == &inputs[seat]) ship->SetInputSource(nullptr);
    }
    if (!world) return;
    if (world->gate == this) world->SetStepGate(nullptr);
    world->RemoveStepListener(this);
}

void CLockstep::ClearWait() {
    waiting = false;
    waitedSeat = -1;
}

int32_t CLockstep::MayStep(uint32_t step) {
    if (state != kPlaying) return 1;
    currentStep = static_cast<int>(step);
    bool recorded = false;
    while (nextOwnStep <= currentStep + inputDelay) {
        RecordInput(ownSeat, nextOwnStep, localInput);
        ++nextOwnStep;
        recorded = true;
    }
    if (recorded) SendSteps(now);
    if (decided) return 1;
    int missing = -1;
    for (int seat = 0; seat < playerCount && seat < kMaxLockstepSeats; ++seat)
        if (rings[seat][currentStep % kRing].step != currentStep) {
            missing = seat;
            break;
        }
    if (missing < 0) {
        if (waiting) {
            const uint32_t waited = now - waitBegan;
            waitedMs += waited;
            longestWait = std::max(longestWait, waited);
            Log("resumed at step %u after %u ms", static_cast<unsigned>(currentStep), waited);
            ClearWait();
        }
        return 1;
    }
    if (!waiting) {
        ++stalls;
        waitBegan = now;
        waiting = true;
        Log("waiting for player %d at step %u", missing, static_cast<unsigned>(currentStep));
    }
    waitedSeat = missing;
    return 0;
}

void CLockstep::OnStep(World* world) {
    if (state != kPlaying || !world) return;
    currentStep = static_cast<int>(world->GetStep());
    const int ran = currentStep - 1;
    if (decided || ran < 0 || ran % kHashIntervalSteps != 0) return;
    HashRecord& record = history[historyNext];
    historyNext = (historyNext + 1) % kHistory;
    record.step = ran;
    record.hash = world->Hash(RunSeed);
    world->Snapshot(record.snapshot);
    CheckSync();
}

void CLockstep::NoteHash(int seat, int step, uint32_t hash) {
    if (step == -1 || seat == ownSeat || decided) return;
    Peer* peer = PeerInSeat(seat);
    if (!peer) {
        if (isHost) return;
        peer = &peers.emplace_back();
        peer->addressed = false;
        peer->seat = seat;
        peer->hashStep = -1;
    }
    if (peer->hashStep != -1 && peer->hashStep > step) return;
    if (peer->hashStep == step && !peer->hashPending) return;
    peer->hashStep = step;
    peer->hash = hash;
    peer->hashPending = true;
    CheckSync();
}

void CLockstep::CheckSync() {
    for (Peer& peer : peers) {
        if (!peer.hashPending) continue;
        const HashRecord* record = nullptr;
        for (const HashRecord& entry : history)
            if (entry.step == peer.hashStep) record = &entry;
        if (!record) continue;
        peer.hashPending = false;
        if (record->hash == peer.hash || desyncStep >= 0) continue;
        desyncStep = record->step;
        desyncSeat = peer.seat;
        Log("OUT OF SYNC with player %d at step %u: ours %08X theirs %08X", peer.seat,
            static_cast<unsigned>(record->step), record->hash, peer.hash);
        if (!log) continue;
        unsigned index = 0;
        for (const WorldSnapshotEntry& body : record->snapshot)
            plat::Fprintf(log, "    body %2u kind %u  at %.6f,%.6f dir %.6f  vel %.6f,%.6f spin %.6f\n", index++,
                          static_cast<unsigned>(body.kind), body.x, body.y, body.angle, body.vx, body.vy,
                          body.angularVelocity);
        std::fflush(log);
    }
}

void CLockstep::SendSteps(uint32_t time) {
    if (state != kStarted && state != kPlaying) return;
    now = time;
    StepEntry entries[kMaxLockstepSeats];
    int count = 0;
    const HashRecord& latest = history[(historyNext + kHistory - 1) % kHistory];
    for (int seat = 0; seat < playerCount && seat < kMaxLockstepSeats; ++seat) {
        if (!isHost && seat != ownSeat) continue;
        const int newest = newestContiguous[seat];
        if (newest < 0) continue;
        StepEntry& entry = entries[count++];
        entry.seat = static_cast<uint8_t>(seat);
        entry.newest = newest;
        const int n = std::min(newest + 1, kMaxStepInputs);
        entry.count = static_cast<uint8_t>(n);
        for (int i = 0; i < n; ++i) {
            const int step = newest - n + 1 + i;
            const InputSlot& slot = rings[seat][step % kRing];
            entry.inputs[i] = slot.step == step ? slot.input : 0;
        }
        if (seat == ownSeat) {
            entry.hashStep = latest.step < 0 ? kNoHashStep : static_cast<uint32_t>(latest.step);
            entry.hash = latest.hash;
        } else if (const Peer* peer = PeerInSeat(seat)) {
            entry.hashStep = peer->hashStep < 0 ? kNoHashStep : static_cast<uint32_t>(peer->hashStep);
            entry.hash = peer->hash;
        } else {
            entry.hashStep = kNoHashStep;
            entry.hash = 0;
        }
    }
    if (count == 0) return;
    const StepPause pause{pauseSequence, static_cast<uint8_t>(paused ? 1 : 0), pausingSeat};
    for (const Peer& peer : peers) {
        if (!peer.addressed) continue;
        const LockstepHeader header = HeaderFor(kLockstepStep, &peer);
        const int length = EncodeStepPacket(header, header.echo, header.held, pause, entries, count, outgoing);
        if (length > 0) SendTo(peer.address, outgoing, length);
        if (!isHost) break;
    }
    lastStepSent = now;
    stepOwed = false;
}

void CLockstep::HandleStep(Peer& sender, const uint8_t* data, int length) {
    LockstepHeader header;
    StepPause pause;
    StepEntry entries[kMaxLockstepSeats];
    int count = 0;
    if (!DecodeStepPacket(data, length, header, pause, entries, count)) return;
    const int16_t ahead = static_cast<int16_t>(pause.sequence - pauseSequence);
    if (ahead >= 0 && (ahead != 0 || pause.seat < pausingSeat)) {
        const bool was = paused;
        pauseSequence = pause.sequence;
        paused = pause.paused != 0;
        pausingSeat = pause.seat;
        if (isHost) stepOwed = true;
        if (paused != was) {
            Log("player %d %s the run; step %u here", static_cast<int>(pausingSeat), paused ? "paused" : "resumed",
                static_cast<unsigned>(currentStep));
            if (paused) ClearWait();
        }
    }
    for (int i = 0; i < count; ++i) {
        const StepEntry& entry = entries[i];
        // A client speaks for its own seat only; the host for everyone.
        if (entry.seat == ownSeat || (isHost && entry.seat != sender.seat)) continue;
        const int before = newestContiguous[entry.seat];
        if (entry.seat < playerCount)
            for (int k = 0; k < entry.count; ++k)
                RecordInput(entry.seat, entry.newest - entry.count + 1 + k, entry.inputs[k]);
        NoteHash(entry.seat, static_cast<int32_t>(entry.hashStep), entry.hash);
        if (isHost && newestContiguous[entry.seat] != before) stepOwed = true;
    }
}

void CLockstep::TickRound() {
    if (stepOwed || now - lastStepSent >= kStepBeatMs) SendSteps(now);
    if (!log || now - lastStatsLog < kStatsEveryMs) return;
    lastStatsLog = now;
    Log("step %u: round trip %u ms, delay %d steps (%d ms), %d stalls, %u ms waited, longest %u ms",
        static_cast<unsigned>(currentStep), GetLargestRoundTrip(), inputDelay, inputDelay * 8, static_cast<int>(stalls),
        waitedMs, longestWait);
}

void CLockstep::SetPaused(bool flag) {
    if (state != kPlaying || decided || quitter >= 0 || flag == paused) return;
    ++pauseSequence;
    pausingSeat = static_cast<uint8_t>(ownSeat);
    paused = flag;
    Log("%s the run at step %u", paused ? "paused" : "resumed", static_cast<unsigned>(currentStep));
    if (paused) ClearWait();
    SendSteps(now);
}

bool CLockstep::IsPaused() const { return paused && state == kPlaying && !decided && quitter < 0; }

void CLockstep::MarkDecided() {
    if (state != kPlaying || decided) return;
    decided = true;
    ClearWait();
    Log("run decided at step %u; waiting for nobody from here", static_cast<unsigned>(currentStep));
}

CTString CLockstep::GetStatusText(uint32_t time) const {
    CTString text;
    if (desyncStep >= 0) {
        text.Format(u"OUT OF SYNC WITH PLAYER %d AT STEP %d", desyncSeat + 1, desyncStep);
    } else if (quitter >= 0) {
        text.Format(quitterQuit ? u"PLAYER %d QUIT" : u"PLAYER %d LEFT", quitter + 1);
    } else if (!IsPaused() && waiting && time - waitBegan >= kWaitShownMs) {
        text.Format(u"WAITING FOR PLAYER %d  (ROUND TRIP %u MS)", waitedSeat + 1, GetLargestRoundTrip());
    }
    return text;
}

void CLockstep::ClearRound() {
    nextOwnStep = currentStep = 0;
    localInput = 0;
    pauseSequence = 0;
    paused = false;
    pausingSeat = 0;
    stepOwed = false;
    decided = false;
    ClearWait();
    waitBegan = stalls = waitedMs = longestWait = 0;
    for (auto& ring : rings)
        for (InputSlot& slot : ring) slot = InputSlot();
    std::fill(newestContiguous, newestContiguous + kMaxLockstepSeats, -1);
    for (HashRecord& record : history) {
        record.step = -1;
        record.hash = 0;
        std::vector<WorldSnapshotEntry>().swap(record.snapshot);
    }
    historyNext = 0;
    desyncStep = desyncSeat = -1;
    quitter = -1;
    quitterQuit = false;
}

void CLockstep::BackToLobby(bool quit) {
    if (state != kStarted && state != kPlaying) return;
    if (quit) SendBare(kLockstepQuit, static_cast<uint8_t>(ownSeat), 2);
    const int reached = currentStep;
    ClearRound();
    if (isHost) {
        DropSilentPeers();
        for (Peer& peer : peers) {
            peer.ready = peer.inRound = peer.hashPending = false;
            peer.hashStep = -1;
        }
        playerCount = playerLimit;
        seed = now + seed * 1103515245u + 12345u;
        if (seed == 0) seed = 1;
        state = kLobby;
        RebuildSeats();
        SendLobbyToAll();
    } else {
        if (peers.size() > 1) peers.resize(1);
        if (!peers.empty()) {
            peers[0].hashPending = false;
            peers[0].hashStep = -1;
        }
        ownReady = false;
        state = kLobby;
        lastJoinSent = now - kJoinIntervalMs;
        SendJoin();
    }
    Log("back in the lobby after %u steps%s", static_cast<unsigned>(reached), quit ? ", having quit the run" : "");
}

void CLockstep::LeaveSession() {
    if (state == kIdle || state == kEnded) return;
    SendBare(kLockstepLeave, static_cast<uint8_t>(ownSeat), 2);
    state = kEnded;
    Log("left after %u steps: %d stalls, %u ms waited in all, longest %u ms, round trip %u ms, delay %d steps, %d "
        "packets out, %d in",
        static_cast<unsigned>(currentStep), static_cast<int>(stalls), waitedMs, longestWait, GetLargestRoundTrip(),
        inputDelay, datagramsSent, datagramsReceived);
}
