// A live round between a host and a client on the in-process hub, fed a sequence of datagrams
// from the client's address, the host's address and a stranger's. After each one the sessions'
// promises must hold: seats, steps and pause stay within the round, and nothing a stranger
// sends changes anything the host believes.
//
// Input: records of [control][length, 2 bytes little-endian][bytes]. Control bits 0-1 choose the
// sender and receiver (0 client to host, 1 stranger to host, 2 host to client, 3 stranger to
// client); bit 2 writes the round's session number into a datagram that carries the magic;
// bit 3 lets both worlds try a step; bits 4-7 advance the clock by that many times 40 ms.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "app/RunRoster.h"
#include "net/Lockstep.h"
#include "net/LoopbackHub.h"
#include "world/World.h"

namespace {

struct StandIn {
    World world;
    RunRoster roster;
    void TryStep(CLockstep& session) {
        if (!session.MayStep(world.stepCount)) return;
        ++world.stepCount;
        session.OnStep(&world);
    }
};

struct Round {
    LoopbackHub hub;
    CLoopbackLink hostLink{hub, 7777};
    CLoopbackLink clientLink{hub, 0};
    CLoopbackLink strangerLink{hub, 0};
    CLockstep host{&hostLink};
    CLockstep client{&clientLink};
    StandIn hostWorld, clientWorld;
    uint32_t clock = 1000;

    bool Start() {
        host.SetBuildStamp(1, 1, 0, 0);
        client.SetBuildStamp(1, 1, 0, 0);
        host.SetCountdown(0);
        host.Host(2, u"pack-id", u"level-id", 4242, false, clock);
        client.Join(hostLink.GetAddress(), clock);
        for (int i = 0; i < 400 && client.GetState() != CLockstep::kStarted; ++i) {
            Advance(10);
            host.Tick(clock);
            if (host.CanStart(clock)) host.StartRound(clock);
            client.Tick(clock);
            if (client.HasLevel() && !client.IsReady()) client.SetReady(true);
        }
        if (client.GetState() != CLockstep::kStarted) return false;
        host.Attach(&hostWorld.world, hostWorld.roster);
        client.Attach(&clientWorld.world, clientWorld.roster);
        return true;
    }
    void Advance(uint32_t ms) {
        clock += ms;
        hub.clockMs = static_cast<int32_t>(clock);
    }
    // Deliver straight into an endpoint's queue: the hub's links refuse empty and long datagrams.
    void Deliver(const CLoopbackLink& to, const NetAddress& from, const uint8_t* bytes, int length) {
        LoopbackEndpoint* end = hub.FindEndpoint(to.GetAddress().ip, to.GetAddress().port, -1);
        if (end) hub.Enqueue(*end, from, bytes, length);
    }
    void DrainStranger() {
        uint8_t buffer[kMaxDatagramBytes];
        while (strangerLink.Receive(nullptr, buffer, sizeof buffer, nullptr) > 0) {
        }
    }
};

struct HostView {
    int peers, quitter, newest1;
    uint16_t pauseSequence;
    int pauseWord;
    bool paused;
    bool operator==(const HostView& o) const {
        return peers == o.peers && quitter == o.quitter && newest1 == o.newest1 && pauseSequence == o.pauseSequence &&
               pauseWord == o.pauseWord && paused == o.paused;
    }
};

HostView View(const CLockstep& host) {
    return HostView{host.GetPeerCount(), host.GetQuitter(), host.GetNewestContiguous(1), host.GetPauseSequence(),
                    host.GetPauseWord(), host.IsPaused()};
}

void CheckSession(const CLockstep& session, const char* who) {
    (void)who;
    if (session.GetPlayerCount() != 2) fuzz::Broken("a round keeps its two seats");
    if (session.GetPauseWord() < 0 || session.GetPauseWord() >= 2) fuzz::Broken("only a seated player pauses");
    if (session.HasQuitter() && session.GetQuitter() >= 2) fuzz::Broken("only a seated player leaves");
    for (int seat = 0; seat < kMaxLockstepSeats; ++seat) {
        const int newest = session.GetNewestContiguous(seat);
        if (seat >= 2 && newest != -1) fuzz::Broken("no inputs are kept for a seat outside the round");
        if (newest < -1 || newest >= session.GetStep() + CLockstep::kRing)
            fuzz::Broken("a seat's inputs stay within the ring ahead of the current step");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    auto round = std::make_unique<Round>();
    if (!round->Start()) fuzz::Broken("two clean sessions agree a round");
    const uint16_t session = round->host.GetSession();
    std::vector<uint8_t> bytes;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t control = data[at];
        size_t length = static_cast<size_t>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        length = std::min(length, size - at);
        bytes.assign(data + at, data + at + length);
        at += length;
        if ((control & 4) && bytes.size() >= 8 && std::memcmp(bytes.data(), "FYQ1", 4) == 0) {
            bytes[6] = static_cast<uint8_t>(session);
            bytes[7] = static_cast<uint8_t>(session >> 8);
        }
        Round& r = *round;
        const int route = control & 3;
        const bool toHost = route < 2;
        const NetAddress from = route == 0   ? r.clientLink.GetAddress()
                                : route == 2 ? r.hostLink.GetAddress()
                                             : r.strangerLink.GetAddress();
        CLockstep& target = toHost ? r.host : r.client;
        // What the real traffic changes is taken first, so that a stranger's datagram is judged alone.
        target.Tick(r.clock);
        const HostView before = View(r.host);
        const int clientState = r.client.GetState();
        r.Deliver(toHost ? r.hostLink : r.clientLink, from, bytes.data(), static_cast<int>(bytes.size()));
        target.Tick(r.clock);
        if (route == 1 && !(View(r.host) == before)) fuzz::Broken("a stranger changes nothing the host believes");
        if (route == 3 && r.client.GetState() != clientState) fuzz::Broken("a stranger cannot end the client");
        if (control & 8) {
            r.hostWorld.TryStep(r.host);
            r.clientWorld.TryStep(r.client);
        }
        r.Advance(40u * (control >> 4));
        r.host.Tick(r.clock);
        r.client.Tick(r.clock);
        r.DrainStranger();
        if (r.host.GetState() != CLockstep::kPlaying) fuzz::Broken("nothing a peer sends ends the host's round");
        if (r.host.GetPeerCount() != 1) fuzz::Broken("nobody joins a round under way");
        if (r.client.GetState() != CLockstep::kPlaying && r.client.GetState() != CLockstep::kEnded)
            fuzz::Broken("the client stays in its round or ends");
        CheckSession(r.host, "host");
        CheckSession(r.client, "client");
    }
    round->host.Detach(&round->hostWorld.world, round->hostWorld.roster);
    round->client.Detach(&round->clientWorld.world, round->clientWorld.roster);
    return 0;
}
