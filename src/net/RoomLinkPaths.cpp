// The room link's paths to the other members: candidates, probes, settling on the quickest
// path that answered (or the relay), keep-alives, the fall back to the relay, and the game's
// datagrams to and from members.
#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/JsonLayer.h"
#include "net/RoomLink.h"

namespace {

// Finds and keeps up a route to each other member, and carries the game's datagrams over it. The
// server's address lists and incoming probes supply candidate addresses; TickPaths probes them and
// the relay, HandleProbe turns the answers into round trip samples, and SettlePath picks one route
// per member. Send uses the chosen route, or the relay until there is one. In the other direction,
// direct and relayed game data meet in Queue, from which Receive serves the session. A candidate's
// index is its identity throughout, in the chosen path as well as in the probes.
constexpr uint32_t kProbeFastMs = 50;
constexpr uint32_t kProbeSlowMs = 250;
constexpr uint32_t kFastProbingMs = 1000;
constexpr uint32_t kSettleWithAnswerMs = 2000;
constexpr uint32_t kSettleAnywayMs = 5000;
constexpr uint32_t kKeepAliveMs = 1000;
// Twice the keep-alive interval, so a single lost keep-alive does not give up a direct path.
constexpr uint32_t kQuietMs = 2000;
constexpr uint32_t kOldestProbeAnswerMs = 10000;

}  // namespace

uint32_t MedianRoundTrip(const std::vector<uint32_t>& samples) {
    if (samples.empty()) return 0;
    // Sorts a copy, because the caller's samples are in order of age and the oldest is dropped
    // first. With 10, 20, 30 and 40 the result is 30.
    std::vector<uint32_t> sorted(samples);
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

RoomMember* CRoomLink::FindMember(int member) {
    for (RoomMember& m : members)
        if (m.member == member) return &m;
    return nullptr;
}

const RoomMember* CRoomLink::FindMember(int member) const {
    for (const RoomMember& m : members)
        if (m.member == member) return &m;
    return nullptr;
}

// A new entry starts unlisted, so TickPaths leaves it alone until the server lists the member.
// Adding can move the vector's contents, so references from earlier calls must not be kept across
// this one.
RoomMember& CRoomLink::FindOrAddMember(int member) {
    if (RoomMember* found = FindMember(member)) return *found;
    members.emplace_back();
    members.back().member = member;
    return members.back();
}

// Returns the index of the address, old or new, or -1 when the member already has 32 candidates.
// Candidates are only ever appended, which keeps chosen and the indexes inside probes valid. A
// known address keeps the kind it was first given.
int CRoomLink::AddCandidate(RoomMember& member, const NetAddress& address, uint8_t kind) {
    for (std::size_t i = 0; i < member.candidates.size(); ++i)
        if (member.candidates[i].address == address) return static_cast<int>(i);
    if (member.candidates.size() >= kMaxCandidatesPerMember) return -1;
    PathCandidate candidate;
    candidate.address = address;
    candidate.kind = kind;
    member.candidates.push_back(candidate);
    if (kind == kCandidateReflexive)
        Log("member %d is also at %s, where its probe came from", member.member, Narrow(address).c_str());
    return static_cast<int>(member.candidates.size()) - 1;
}

void CRoomLink::HandleAddresses(const uint8_t* bytes, int length) {
    uint32_t revision = 0;
    std::vector<AddressesEntry> entries;
    if (state != kRoomLinkInRoom || !ReadRoomAddresses(bytes, length, revision, entries)) return;
    addressesRevision = revision;
    // Marks are cleared and set again from the new list. A member no longer in it keeps its
    // candidates but is not probed any more.
    for (RoomMember& m : members) m.listed = false;
    for (const AddressesEntry& entry : entries) {
        if (entry.member == ownMember) continue;
        RoomMember& member = FindOrAddMember(entry.member);
        member.listed = true;
        // Set once, so a member listed again keeps its first time and the probing schedule does
        // not start over. 0 stands for never listed, hence the 1.
        if (member.timeListed == 0) member.timeListed = now == 0 ? 1 : now;
        for (const WireCandidate& c : entry.candidates) {
            if (!c.valid || c.ip == 0 || c.port == 0) continue;
            const std::size_t before = member.candidates.size();
            AddCandidate(member, NetAddress{c.ip, c.port}, c.kind);
            if (member.candidates.size() > before)
                Log("member %d may be at %s %s", member.member, CandidateKindName(c.kind),
                    Narrow(NetAddress{c.ip, c.port}).c_str());
        }
    }
}

// Has two phases per listed member. Before settling, it probes each candidate and the relay in
// rounds and watches for the moment to choose; afterwards it keeps the chosen path alive and
// checks that it still carries something.
void CRoomLink::TickPaths() {
    for (RoomMember& member : members) {
        if (!member.listed) continue;
        const uint32_t since = now - member.lastProbeRound;
        if (member.settled) {
            if (since >= kKeepAliveMs) {
                member.lastProbeRound = now;
                // Goes to the chosen path alone; -1 makes it a probe through the relay.
                SendProbe(member, member.chosen);
            }
            if (member.chosen >= 0) {
                const PathCandidate& path = member.candidates[static_cast<std::size_t>(member.chosen)];
                // Probes, answers and game datagrams from the address all renew lastHeard, so a
                // path goes quiet only when nothing at all arrives on it.
                const uint32_t quiet = now - path.lastHeard;
                if (quiet > kQuietMs) {
                    Log("the direct path to member %d, %s, has been quiet for %u ms: relaying from here", member.member,
                        Narrow(path.address).c_str(), quiet);
                    // The member stays settled, so from here on it is relayed and the direct
                    // candidates are not probed again.
                    member.chosen = -1;
                }
            }
            continue;
        }
        const uint32_t age = now - member.timeListed;
        // Rounds go out every 50 ms during the first second and every 250 ms after it. With 60 ms
        // since the last round, a member listed 400 ms ago is probed, while one listed 1200 ms ago
        // has to wait.
        if ((age < kFastProbingMs && since >= kProbeFastMs) || (age >= kFastProbingMs && since >= kProbeSlowMs)) {
            member.lastProbeRound = now;
            for (std::size_t i = 0; i < member.candidates.size(); ++i) SendProbe(member, static_cast<int>(i));
            SendProbe(member, -1);
        }
        bool anyAnswered = false;
        for (const PathCandidate& c : member.candidates) anyAnswered = anyAnswered || c.answered;
        // With a direct answer the choice falls after 2 seconds, which leaves slower candidates
        // time to reply. Without one it waits 5 seconds; an answer through the relay does not
        // shorten that.
        if ((anyAnswered && age >= kSettleWithAnswerMs) || age >= kSettleAnywayMs) SettlePath(member);
    }
}

// The candidate's index, or the relay mark for -1, travels in the probe and comes back in the
// answer, which lets HandleProbe credit the right path. The sequence is shared by all paths of the
// member.
void CRoomLink::SendProbe(RoomMember& member, int candidate) {
    ++member.probeSequence;
    RoomProbe probe;
    probe.roomId = roomId;
    probe.from = static_cast<uint8_t>(ownMember);
    probe.to = static_cast<uint8_t>(member.member);
    probe.candidate = candidate < 0 ? kRoomRelayCandidate : static_cast<uint8_t>(candidate);
    probe.sequence = member.probeSequence;
    probe.sendTime = now == 0 ? 1 : now;
    uint8_t buffer[kRoomProbeBytes];
    const int length = WriteRoomProbe(kRoomProbeType, probe, buffer, sizeof buffer);
    if (candidate >= 0) {
        PathCandidate& path = member.candidates[static_cast<std::size_t>(candidate)];
        ++path.sent;
        if (innerLink) innerLink->Send(path.address, buffer, length);
        return;
    }
    ++member.relay.sent;
    SendRelay(member.member, buffer, length);
}

// Wraps the bytes with the room token and the member's number and sends them to the server. If the
// wrapping yields no length, nothing is sent.
void CRoomLink::SendRelay(int member, const uint8_t* bytes, int length) {
    if (state != kRoomLinkInRoom || innerLink == nullptr || !RoomServerKnown()) return;
    uint8_t buffer[kRoomMaxDatagram];
    const int written = WriteRoomRelay(token, static_cast<uint8_t>(member), bytes, length, buffer, sizeof buffer);
    if (written > 0) innerLink->Send(roomServer, buffer, written);
}

// Handles probes and answers for both routes: relayingMember is -1 for a datagram that came
// directly, otherwise the member the server named as sender. A probe is answered the way it came;
// an answer becomes a round trip sample.
void CRoomLink::HandleProbe(const NetAddress& from, int relayingMember, uint8_t type, const uint8_t* bytes, int length,
                            uint32_t arrival) {
    RoomProbe probe;
    if (!ReadRoomProbe(bytes, length, probe)) return;
    // The probe must belong to this room, be meant for this member and come from another one. If
    // it was relayed, the sender it names must match the one the server gave.
    if (probe.roomId != roomId || probe.to != ownMember || probe.from == ownMember ||
        (relayingMember >= 0 && probe.from != relayingMember)) {
        ++strangersDropped;
        return;
    }
    RoomMember& member = FindOrAddMember(probe.from);
    if (type == kRoomProbeType) {
        // Copying the probe returns its candidate, sequence and send time unchanged, which the
        // other side needs to match and time the answer.
        RoomProbe answer = probe;
        answer.from = static_cast<uint8_t>(ownMember);
        answer.to = probe.from;
        const int32_t waited = static_cast<int32_t>(now - arrival);
        // The time the probe lay here before being handled, which the other side subtracts from
        // its round trip. A negative difference counts as 0.
        answer.wait = waited > 0 ? static_cast<uint32_t>(waited) : 0;
        uint8_t buffer[kRoomProbeAnswerBytes];
        if (relayingMember < 0) {
            // The address a probe really came from may differ from the listed ones, so it becomes
            // a candidate of its own and is probed in later rounds before settling.
            const int index = AddCandidate(member, from, kCandidateReflexive);
            // Having been heard is enough for HandleGameDatagram to accept game data from this
            // address.
            if (index >= 0) member.candidates[static_cast<std::size_t>(index)].lastHeard = now;
            answer.seen = from;
            const int written = WriteRoomProbe(kRoomProbeAnswer, answer, buffer, sizeof buffer);
            if (innerLink) innerLink->Send(from, buffer, written);
        } else {
            member.relay.lastHeard = now;
            answer.seen = NetAddress();
            const int written = WriteRoomProbe(kRoomProbeAnswer, answer, buffer, sizeof buffer);
            SendRelay(member.member, buffer, written);
        }
        return;
    }
    const uint32_t sent = probe.sendTime;
    // Drops answers that seem to come from the future or were sent over 10 seconds ago; they would
    // spoil the median. The signed difference allows for the counter wrapping.
    if (static_cast<int32_t>(sent - arrival) > 0 || arrival - sent > kOldestProbeAnswerMs) return;
    PathCandidate* path = nullptr;
    if (relayingMember < 0) {
        // The index is believed only if its address is the one that answered. Otherwise the answer
        // is credited to the address it came from, added as a candidate if need be.
        if (probe.candidate < member.candidates.size() && member.candidates[probe.candidate].address == from) {
            path = &member.candidates[probe.candidate];
        } else {
            const int index = AddCandidate(member, from, kCandidateReflexive);
            if (index < 0) return;
            path = &member.candidates[static_cast<std::size_t>(index)];
        }
    } else {
        if (probe.candidate != kRoomRelayCandidate) return;
        path = &member.relay;
    }
    ++path->answers;
    path->answered = true;
    path->lastHeard = now;
    const uint32_t trip = arrival - sent;
    // Sent at 1000, back at 1060 after waiting 15 ms on the other side gives 60 - 15 = 45 ms. A
    // wait as long as the whole trip counts as 1 ms.
    uint32_t sample = probe.wait < trip ? trip - probe.wait : 1;
    if (sample == 0) sample = 1;
    path->samples.push_back(sample);
    // Drops the oldest sample beyond 16, so the median follows the recent state of the path.
    if (path->samples.size() > kMaxPathSamples) path->samples.erase(path->samples.begin());
}

// Picks the answered candidate with the lowest median; on a tie the earlier one stays. Setting
// settled ends the probing rounds, so this runs once per member.
void CRoomLink::SettlePath(RoomMember& member) {
    int best = -1;
    uint32_t bestTrip = 0;
    for (std::size_t i = 0; i < member.candidates.size(); ++i) {
        const PathCandidate& c = member.candidates[i];
        if (!c.answered) continue;
        const uint32_t trip = MedianRoundTrip(c.samples);
        if (best < 0 || trip < bestTrip) {
            best = static_cast<int>(i);
            bestTrip = trip;
        }
    }
    const uint32_t relayTrip = MedianRoundTrip(member.relay.samples);
    // The relay has to win by more than 2 ms. Against a direct 50 ms, a relay at 47 is chosen but
    // one at 48 is not.
    const bool relayQuicker = member.relay.answered && best >= 0 && relayTrip + 2 < bestTrip;
    member.chosen = (best < 0 || relayForced || relayQuicker) ? -1 : best;
    member.settled = true;

    Log("paths to member %d, %u ms after it was listed:", member.member, now - member.timeListed);
    for (const PathCandidate& c : member.candidates) {
        if (c.answered)
            Log("  %-9s %-21s %4u ms  (%d of %d answered)", CandidateKindName(c.kind), Narrow(c.address).c_str(),
                MedianRoundTrip(c.samples), static_cast<int>(c.answers), static_cast<int>(c.sent));
        else
            Log("  %-9s %-21s no answer  (%d sent)", CandidateKindName(c.kind), Narrow(c.address).c_str(),
                static_cast<int>(c.sent));
    }
    if (member.relay.answered)
        Log("  relay     %-21s %4u ms  (%d of %d answered)", Narrow(roomServer).c_str(), relayTrip,
            static_cast<int>(member.relay.answers), static_cast<int>(member.relay.sent));
    else
        Log("  relay     %-21s no answer  (%d sent)", Narrow(roomServer).c_str(), static_cast<int>(member.relay.sent));

    if (member.chosen < 0) {
        const char* why = relayForced ? " (forced)" : best < 0 ? " (nothing direct answered)" : " (quicker than direct)";
        Log("path to member %d: relayed, %u ms%s", member.member, relayTrip, why);
    } else {
        const PathCandidate& c = member.candidates[static_cast<std::size_t>(member.chosen)];
        Log("path to member %d: direct, %s %s, %u ms", member.member, CandidateKindName(c.kind),
            Narrow(c.address).c_str(), bestTrip);
    }
}

// Both game data routes end here. The stored sender is the made-up member address, so the session
// sees the same one whichever path was used. Above the total or the member's own limit the new
// datagram is dropped and counted, and those already waiting stay.
void CRoomLink::Queue(int member, const uint8_t* bytes, int length, uint32_t arrival) {
    if (length < 1) return;
    auto inbox = std::find_if(inboxes.begin(), inboxes.end(), [member](const MemberInbox& m) { return m.member == member; });
    if (inbox == inboxes.end()) {
        inboxes.emplace_back().member = member;
        // Adding an inbox can invalidate the iterator, so it is taken again.
        inbox = inboxes.end() - 1;
    }
    if (queuedCount >= kQueueLimit || inbox->datagrams.size() >= kMemberQueueLimit) {
        ++queueOverflow;
        return;
    }
    ReceivedRoomDatagram& datagram = inbox->datagrams.emplace_back();
    datagram.from = MemberAddress(member);
    datagram.arrival = arrival;
    datagram.bytes.assign(bytes, bytes + length);
    ++queuedCount;
}

// The payload names no sender, so the address has to identify the member. Being listed is not
// enough: something must have been heard from the address before.
void CRoomLink::HandleGameDatagram(const NetAddress& from, const uint8_t* bytes, int length, uint32_t arrival) {
    for (RoomMember& member : members) {
        for (PathCandidate& c : member.candidates) {
            if (c.address != from || !(c.answered || c.answers > 0 || c.lastHeard != 0)) continue;
            // Game traffic counts as a sign of life, so a busy path does not fall quiet between
            // keep-alives.
            c.lastHeard = now;
            Queue(member.member, bytes, length, arrival);
            return;
        }
    }
    ++strangersDropped;
}

void CRoomLink::HandleRelayed(const uint8_t* bytes, int length, uint32_t arrival) {
    uint8_t sender = 0;
    const uint8_t* payload = nullptr;
    int payloadLength = 0;
    if (state != kRoomLinkInRoom || !ReadRoomRelayed(bytes, length, sender, &payload, &payloadLength)) return;
    // A relayed payload can be a room datagram itself. One with the room header is passed on if it
    // is a probe or an answer, and other nonzero types end here without reaching the game.
    if (payloadLength >= kRoomHeaderBytes && std::memcmp(payload, kRoomMagic, 4) == 0 && payload[4] == kRoomVersion) {
        const uint8_t type = payload[5];
        if (type == kRoomProbeType || type == kRoomProbeAnswer)
            HandleProbe(roomServer, sender, type, payload, payloadLength, arrival);
        if (type != 0) return;
    }
    if (sender == ownMember || payloadLength <= 0) return;
    RoomMember& member = FindOrAddMember(sender);
    member.relay.lastHeard = now;
    Queue(sender, payload, payloadLength, arrival);
}

// Game data can flow before a path is settled, because anything without a chosen direct path takes
// the relay. On that branch true means handed on, not delivered.
bool CRoomLink::Send(const NetAddress& to, const void* bytes, int length) {
    const int member = MemberOfAddress(to);
    if (member < 0 || state != kRoomLinkInRoom || innerLink == nullptr || length < 1 || length > kMaxDatagramBytes)
        return false;
    const RoomMember* entry = FindMember(member);
    if (entry != nullptr && entry->settled && entry->chosen >= 0) {
        ++sentDirect;
        return innerLink->Send(entry->candidates[static_cast<std::size_t>(entry->chosen)].address, bytes, length);
    }
    ++sentRelayed;
    SendRelay(member, static_cast<const uint8_t*>(bytes), length);
    return true;
}

// Pumps first, so datagrams that have just arrived can be returned by the same call. With three
// waiting from one member and one from another, the order is first, second, first, first. 0 means
// that nothing waits.
int CRoomLink::Receive(NetAddress* from, void* buffer, int capacity, uint32_t* receivedAt) {
    Pump();
    if (queuedCount == 0 || buffer == nullptr || capacity <= 0) return 0;
    // Members in turn, each one's datagrams in order.
    for (std::size_t tried = 0; tried < inboxes.size(); ++tried) {
        // Leave empties the inboxes without resetting nextInbox, so the remainder brings an old
        // position back into range.
        MemberInbox& inbox = inboxes[nextInbox % inboxes.size()];
        nextInbox = (nextInbox + 1) % inboxes.size();
        if (inbox.datagrams.empty()) continue;
        const ReceivedRoomDatagram& datagram = inbox.datagrams.front();
        // A datagram longer than the buffer is cut, and the rest goes with it when it is popped.
        const int length = std::min(capacity, static_cast<int>(datagram.bytes.size()));
        std::memcpy(buffer, datagram.bytes.data(), static_cast<std::size_t>(length));
        if (from) *from = datagram.from;
        if (receivedAt) *receivedAt = datagram.arrival;
        // Comes after the copies, since datagram refers to the entry removed here.
        inbox.datagrams.pop_front();
        --queuedCount;
        return length;
    }
    return 0;
}

// The return value says whether the member is known, and valid in the report whether a path has
// been settled. Until then the report keeps its defaults.
bool CRoomLink::GetMemberPath(int member, MemberPathReport* out) const {
    MemberPathReport report;
    const RoomMember* entry = FindMember(member);
    if (entry != nullptr && entry->settled) {
        if (entry->chosen >= 0) {
            const PathCandidate& c = entry->candidates[static_cast<std::size_t>(entry->chosen)];
            report.path = 2;
            report.kind = c.kind;
            report.address = c.address;
            report.roundTrip = MedianRoundTrip(c.samples);
        } else {
            report.path = 1;
            report.roundTrip = MedianRoundTrip(entry->relay.samples);
        }
        report.valid = true;
    }
    if (out) *out = report;
    return entry != nullptr;
}

bool CRoomLink::GetPathInfo(const NetAddress& peer, uint32_t* kind, uint32_t* roundTripMs) const {
    const int member = MemberOfAddress(peer);
    if (member < 0) return false;
    MemberPathReport report;
    GetMemberPath(member, &report);
    // A member without a settled path, or not known yet, is reported as having no path, and the
    // call still succeeds.
    if (kind) *kind = !report.valid ? kPathKindNone : report.path == 2 ? kPathKindDirect : kPathKindRelayed;
    if (roundTripMs) *roundTripMs = report.roundTrip;
    return true;
}

// The host waits for each listed member and gets true straight away if none is listed. The others
// look only at member 0, which must be both listed and settled.
bool CRoomLink::PathsSettled() const {
    if (state != kRoomLinkInRoom) return false;
    if (host) {
        for (const RoomMember& m : members)
            if (m.listed && !m.settled) return false;
        return true;
    }
    const RoomMember* hostEntry = FindMember(0);
    return hostEntry != nullptr && hostEntry->listed && hostEntry->settled;
}
