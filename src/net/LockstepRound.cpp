#include <algorithm>

#include "app/RunRoster.h"
#include "net/Lockstep.h"
#include "platform/Text.h"

// The round: input rings and the step gate, STEP traffic, pause for everybody, world hashes
// compared every 32 steps, and going back to the lobby or leaving.

namespace {

constexpr uint32_t kStepBeatMs = 40;
constexpr uint32_t kWaitShownMs = 150;
constexpr uint32_t kStatsEveryMs = 5000;
constexpr int kHashSightings = 2;
constexpr uint16_t kPauseSequenceReach = 256;

}  // namespace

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
    attachedAtKnown = false;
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
    record.hash = world->Hash(RunSeed());
    world->Snapshot(record.snapshot);
    CheckSync();
}

// Every STEP repeats its sender's latest hash, so a hash is compared once a second datagram has
// carried it: a single altered copy neither raises a false alarm nor hides the true hash.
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
    const bool confirmed = peer->hashSightings >= kHashSightings;
    if (peer->hashStep != -1 && peer->hashStep > step) return;
    if (peer->hashStep == step) {
        if (!peer->hashPending) return;
        if (hash == peer->hash) {
            peer->hashSightings = std::min(peer->hashSightings + 1, kHashSightings);
        } else if (!confirmed) {
            peer->hash = hash;
            peer->hashSightings = 1;
        }
    } else {
        // A peer can never be a whole hash interval ahead of a hash we are still waiting to compare.
        if (peer->hashPending && confirmed) return;
        peer->hashStep = step;
        peer->hash = hash;
        peer->hashPending = true;
        peer->hashSightings = 1;
    }
    CheckSync();
}

void CLockstep::CheckSync() {
    for (Peer& peer : peers) {
        if (!peer.hashPending || peer.hashSightings < kHashSightings) continue;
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
    if (!StepIsWithinReach(entries, count)) return;
    if (!sender.roundHeard) {
        sender.roundSentAt = header.sentAt;
        sender.roundHeard = true;
    }
    sender.stepHeard = true;
    // A client's hash-only records may grow the peer table below; the sender's seat is kept first.
    const int senderSeat = sender.seat;
    // How many pauses and resumes the sender has counted beyond ours. Each is a player's press and
    // goes out at once, so a peer is never more than a few ahead; a sequence far ahead is no peer's
    // and, taken, would put every true one behind it.
    const uint16_t ahead = static_cast<uint16_t>(pause.sequence - pauseSequence);
    const bool newer = ahead != 0 && ahead <= kPauseSequenceReach;
    // A client may pause or resume in its own seat's name only; the host for any seat in the round.
    const bool pauseMayBeTaken = (isHost ? pause.seat == senderSeat : pause.seat < playerCount);
    if (pauseMayBeTaken && (newer || (ahead == 0 && pause.seat < pausingSeat))) {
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
        if (entry.seat == ownSeat || (isHost && entry.seat != senderSeat)) continue;
        // A run of inputs that would start before step 0 is no sender's honest STEP.
        if (static_cast<int64_t>(entry.newest) - entry.count + 1 < 0) continue;
        const int before = newestContiguous[entry.seat];
        if (entry.seat < playerCount)
            for (int k = 0; k < entry.count; ++k)
                RecordInput(entry.seat, entry.newest - entry.count + 1 + k, entry.inputs[k]);
        NoteHash(entry.seat, static_cast<int32_t>(entry.hashStep), entry.hash);
        if (isHost && newestContiguous[entry.seat] != before) stepOwed = true;
    }
}

// Nobody runs a step before our input for it has arrived, so no seat can hold inputs further
// than one step and an input delay beyond ours, nor a world hash of a step we have not given
// ours for; hashes come only every hash interval. A STEP claiming more was not sent by a peer.
bool CLockstep::StepIsWithinReach(const StepEntry* entries, int count) const {
    const int64_t given = newestContiguous[ownSeat];
    for (int i = 0; i < count; ++i) {
        if (entries[i].newest > given + 1 + inputDelay) return false;
        const uint32_t hashStep = entries[i].hashStep;
        if (hashStep != kNoHashStep && (hashStep % kHashIntervalSteps != 0 || hashStep > given)) return false;
    }
    return true;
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
        text.Format(u"PLAYER %d %s", quitter + 1, quitterQuit ? u"QUIT" : u"LEFT");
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
            peer.ready = peer.inRound = peer.hashPending = peer.roundHeard = peer.stepHeard = false;
            peer.hashStep = -1;
            peer.hashSightings = 0;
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
            peers[0].hashPending = peers[0].roundHeard = peers[0].stepHeard = false;
            peers[0].hashStep = -1;
            peers[0].hashSightings = 0;
        }
        ownReady = false;
        state = kLobby;
        ForgetJoins();  // a START of the next round answers a JOIN sent from here on
        lastJoinSent = now - CLockstep::kJoinIntervalMs;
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
