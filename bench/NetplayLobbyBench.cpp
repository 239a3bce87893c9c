// Sixty simulated seconds of a steady online lobby, one menus' pass every 16 ms: how often the
// lobby is rebuilt (at most once a second), how many room descriptions are built (at most four a
// second) and sent (none while nothing changes), and what one pass costs.
#include <benchmark/benchmark.h>

#include "app/FrontEndHook.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"

namespace {

// A hosted online room that is already open: the look-up is done with and the server answered.
bool OpenSteadyRoom() {
    Netplay().rendezvousOverride = u":1";
    CTString error;
    if (!HostGame(nullptr, 8, 0, true, error)) return false;
    Netplay().lookup.reset();
    Netplay().ticket.reset();
    Netplay().room->state = kRoomLinkInRoom;
    Netplay().room->roomCode = u"PZVHQ";
    FrontEndState = kStateLobby;
    LobbyStamp() = LobbyBuildStamp();
    return true;
}

void SteadyLobbyMinute(benchmark::State& state) {
    if (!OpenSteadyRoom()) {
        state.SkipWithError("no UDP port could be opened");
        return;
    }
    uint32_t now = 100000;
    const uint32_t builds = LobbyStamp().builds;
    const uint32_t described = Netplay().descriptionsBuilt;
    RoomDescription last;
    uint32_t changes = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60000 / 16; ++i) {
            now += 16;
            NetplayStatusTickAt(now);
            if (!(Netplay().room->description == last)) {
                last = Netplay().room->description;
                ++changes;
            }
            ++passes;
        }
    }
    const double minutes = static_cast<double>(state.iterations());
    state.counters["rebuilds_per_s"] = (LobbyStamp().builds - builds) / (60.0 * minutes);
    state.counters["descriptions_built_per_s"] = (Netplay().descriptionsBuilt - described) / (60.0 * minutes);
    state.counters["descriptions_changed"] = changes > 0 ? changes - 1 : 0;
    state.counters["ns_per_pass"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate |
                                                                                      benchmark::Counter::kInvert);
    EndNetplay();
    FrontEndState = kStateMainMenu;
}

BENCHMARK(SteadyLobbyMinute)->Unit(benchmark::kMillisecond);

}  // namespace
