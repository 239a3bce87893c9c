// Room links on the loopback hub's simulated clock, so the times are exact: how long until a
// path is settled (direct, by the relay after the wait, the fall back after silence), the
// datagrams a settled member costs each second, and the processor time of a host's tick with
// seven other members.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "diagnostics/TestRoomServer.h"
#include "net/LoopbackHub.h"
#include "net/RoomLink.h"

namespace {

constexpr uint32_t kServerIp = 0xC6336401;
const VersionNumber kBuild(1, 1, 120, 0);

// A host and n - 1 guests in one room; the guests behind homes that no punch crosses when asked.
struct Room {
    // punchable changes the host's home alone (1 in place of 0); the guests' homes get 0 either
    // way.
    Room(int members, bool punchable) {
        serverLink = std::make_unique<CLoopbackLink>(hub, kServerIp, 8480, -1);
        server.link = serverLink.get();
        server.randomState = 12345;
        const int hostHome = hub.AddHome(0xCB007101, punchable ? 0 : 1, 2);
        for (int i = 0; i < members; ++i) {
            const int home = i == 0 ? hostHome : hub.AddHome(0xCB007110 + static_cast<uint32_t>(i), 0, 2);
            // All members share one inner address and are told apart by port, 5000 for the host
            // and 5001 for the first guest, and by home. BM_FallBackAfterSilence names members by
            // these ports.
            links.push_back(std::make_unique<CLoopbackLink>(hub, 0x0A000002, static_cast<uint16_t>(5000 + i), home));
            rooms.push_back(std::make_unique<CRoomLink>(links.back().get()));
            rooms.back()->homeAddresses = {NetAddress{0x0A000002, static_cast<uint16_t>(5000 + i)}};
        }
        rooms[0]->OpenRoom({NetAddress{kServerIp, 8480}}, members, kBuild, clock, 1);
        // Ten rounds for the host and the server to open the room, since the guests are given the
        // host's roomCode next.
        Advance(50);
        for (int i = 1; i < members; ++i)
            rooms[static_cast<std::size_t>(i)]->EnterRoom({NetAddress{kServerIp, 8480}}, rooms[0]->roomCode, kBuild,
                                                          clock, static_cast<uint64_t>(100 + i));
        enteredAt = clock;
    }
    ~Room() { rooms.clear(); }
    // One 5 ms step. The hub's clock is set before any member ticks, so all see the same time, and
    // the server is pumped after each member rather than once a round.
    void Round() {
        clock += 5;
        hub.clockMs = static_cast<int32_t>(clock);
        for (auto& room : rooms) {
            room->Tick(clock);
            server.Pump();
        }
    }
    // Rounds up to whole steps: 50 ms is 10 rounds, 12 ms would be 3 rounds and so 15 ms.
    void Advance(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 5) Round();
    }
    bool Settled() const {
        for (const auto& room : rooms)
            if (!room->PathsSettled()) return false;
        return true;
    }
    // Counts from the moment the guests entered, not from the call. It gives up after 4000 rounds,
    // so about 20,000 ms means the paths did not settle.
    uint32_t SettleMs() {
        for (int i = 0; i < 4000 && !Settled(); ++i) Round();
        return clock - enteredAt;
    }

    // The order of these members matters: links hold on to the hub, and the server and rooms hold
    // bare pointers to links, so each is declared after what it uses and destroyed before it.
    LoopbackHub hub;
    std::unique_ptr<CLoopbackLink> serverLink;
    TestRoomServer server;
    std::vector<std::unique_ptr<CLoopbackLink>> links;
    std::vector<std::unique_ptr<CRoomLink>> rooms;
    uint32_t clock = 1000;
    uint32_t enteredAt = 0;
};

void BM_SettleDirect(benchmark::State& state) {
    uint32_t ms = 0;
    for (auto _ : state) {
        // A new room each time, as a settled one has nothing left to measure. The counter is in
        // simulated time; the benchmark's own time is what simulating it costs.
        Room room(2, true);
        ms = room.SettleMs();
    }
    state.counters["settled_ms"] = ms;  // target: below 2051
}
BENCHMARK(BM_SettleDirect)->Unit(benchmark::kMillisecond);

void BM_SettleOnTheRelay(benchmark::State& state) {
    uint32_t ms = 0;
    for (auto _ : state) {
        Room room(2, false);
        ms = room.SettleMs();
    }
    state.counters["settled_ms"] = ms;  // target: just past 5000
}
BENCHMARK(BM_SettleOnTheRelay)->Unit(benchmark::kMillisecond);

void BM_FallBackAfterSilence(benchmark::State& state) {
    uint32_t ms = 0;
    uint32_t silence = 0;
    for (auto _ : state) {
        Room room(2, true);
        room.SettleMs();
        MemberPathReport hostPath;
        MemberPathReport guestPath;
        room.rooms[0]->GetMemberPath(1, &hostPath);
        room.rooms[1]->GetMemberPath(0, &guestPath);
        // Each side is cut from the port at which it reaches the other, so the direct path falls
        // silent both ways. The room must have settled first, or these reports would not hold the
        // paths in use.
        room.hub.SetPathCut(5000, hostPath.address.port, true);
        room.hub.SetPathCut(5001, guestPath.address.port, true);
        const uint32_t cutAt = room.clock;
        MemberPathReport report;
        // At most 2000 rounds, so an after_cut_ms of 10,000 means the guest's path never came to
        // read 1.
        for (int i = 0; i < 2000; ++i) {
            room.Round();
            room.rooms[1]->GetMemberPath(0, &report);
            if (report.path == 1) break;
        }
        ms = room.clock - cutAt;
        uint32_t lastHeard = 0;
        // Silence runs from the latest time any of the host's candidates was heard, which may be
        // before the cut: last heard 40 ms before it and fallen back 1,970 ms after it gives
        // 2,010.
        for (const PathCandidate& c : room.rooms[1]->members[0].candidates) lastHeard = std::max(lastHeard, c.lastHeard);
        silence = room.clock - lastHeard;
    }
    state.counters["after_cut_ms"] = ms;
    state.counters["silence_ms"] = silence;  // target: a little over 2000
}
BENCHMARK(BM_FallBackAfterSilence)->Unit(benchmark::kMillisecond);

void BM_SettledDatagramsPerSecond(benchmark::State& state) {
    double perSecond = 0;
    for (auto _ : state) {
        Room room(2, true);
        room.SettleMs();
        // A second passes uncounted, to keep the traffic of settling out. Then 10 s are counted
        // and shared between two members: 100 datagrams would give 5 a second.
        room.Advance(1000);
        const uint32_t before = room.hub.sent;
        room.Advance(10000);
        // Both links and the server's answers, per member, per second.
        perSecond = (room.hub.sent - before) / 10.0 / 2.0;
    }
    state.counters["datagrams_per_member_s"] = perSecond;
}
BENCHMARK(BM_SettledDatagramsPerSecond)->Unit(benchmark::kMillisecond);

void BM_HostTickWithEightMembers(benchmark::State& state) {
    Room room(8, true);
    room.SettleMs();
    CRoomLink& host = *room.rooms[0];
    for (auto _ : state) {
        // Round's clock step by hand, since Round would put every member's tick inside the timing.
        room.clock += 5;
        room.hub.clockMs = static_cast<int32_t>(room.clock);
        host.Tick(room.clock);
        state.PauseTiming();
        // Untimed, the server takes what the host sent, then the guests tick and the server takes
        // theirs. Without this the host would soon be timed with silent members.
        room.server.Pump();
        for (std::size_t i = 1; i < room.rooms.size(); ++i) room.rooms[i]->Tick(room.clock);
        room.server.Pump();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HostTickWithEightMembers)->Unit(benchmark::kMicrosecond);

}  // namespace
