// The lockstep's cost per step with eight seats over the loopback hub: every machine's gate,
// STEP sending, receiving and decoding, and the hash every 32 steps. Allocations per step are
// counted (the target is none once the round is under way).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "app/RunRoster.h"
#include "net/Lockstep.h"
#include "net/LoopbackHub.h"
#include "world/World.h"

namespace {
bool g_counting = false;
int64_t g_allocations = 0;
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that they belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Seat {
    std::unique_ptr<CLoopbackLink> link;
    std::unique_ptr<CLockstep> session;
    World world;
    RunRoster roster;
};

struct EightSeats {
    LoopbackHub hub;
    std::vector<std::unique_ptr<Seat>> seats;
    uint32_t clock = 1000;

    EightSeats() {
        for (int i = 0; i < 8; ++i) {
            auto seat = std::make_unique<Seat>();
            seat->link = std::make_unique<CLoopbackLink>(hub, i == 0 ? 7777 : 0);
            seat->session = std::make_unique<CLockstep>(seat->link.get());
            seats.push_back(std::move(seat));
        }
        CLockstep& host = *seats[0]->session;
        host.SetCountdown(0);
        host.Host(8, u"pack-id", u"level-id", 4242, false, clock);
        for (int i = 1; i < 8; ++i) seats[i]->session->Join(seats[0]->link->GetAddress(), clock);
        for (int round = 0; round < 400 && host.GetState() != CLockstep::kStarted; ++round) {
            Frame(10);
            for (int i = 1; i < 8; ++i)
                if (!seats[i]->session->IsReady()) seats[i]->session->SetReady(true);
            if (host.CanStart(clock)) host.StartRound(clock);
        }
        for (int round = 0; round < 100; ++round) Frame(10);
        for (auto& seat : seats) seat->session->Attach(&seat->world, seat->roster);
    }
    ~EightSeats() {
        for (auto& seat : seats) seat->session.reset();
    }
    void Frame(uint32_t ms) {
        clock += ms;
        hub.clockMs = static_cast<int32_t>(clock);
        for (auto& seat : seats) seat->session->Tick(clock);
    }
    // One 8 ms frame: every machine ticks, then steps once when its gate lets it.
    int Step() {
        Frame(8);
        int ran = 0;
        for (auto& seat : seats) {
            CLockstep& session = *seat->session;
            session.SetLocalInput(static_cast<uint8_t>(seat->world.stepCount & 15));
            if (!session.MayStep(seat->world.stepCount)) continue;
            ++seat->world.stepCount;
            session.OnStep(&seat->world);
            ++ran;
        }
        return ran;
    }
};

void BM_LockstepStepEightSeats(benchmark::State& state) {
    EightSeats game;
    for (int i = 0; i < 200; ++i) game.Step();  // past the first hashes and the rings' first lap
    int64_t steps = 0;
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state) steps += game.Step();
    g_counting = false;
    state.counters["machine steps"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    state.counters["allocations per step"] = steps ? static_cast<double>(g_allocations) / static_cast<double>(steps) : 0;
    state.counters["datagrams"] = static_cast<double>(game.hub.sent);
}
BENCHMARK(BM_LockstepStepEightSeats);

}  // namespace
