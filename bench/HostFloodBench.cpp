// A host and a client flying a round over two real UDP sockets on 127.0.0.1 at the game's pace
// (a step every 8 ms, frames 1 ms apart), while a stranger floods the host's port with junk at a
// given rate: empty datagrams, and short ones of random bytes. The counter to read is the
// client's steps per second, quiet (rate 0) against flooded (100,000 per second); the flooded
// rate should be within 5 % of the quiet one.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "app/RunRoster.h"
#include "net/Lockstep.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"
#include "platform/UdpSocket.h"
#include "world/World.h"

namespace {

constexpr uint32_t kStepMsPace = 8;

struct Machine {
    CUdpLink link;
    std::unique_ptr<CLockstep> session;
    World world;
    RunRoster roster;
    // Steps until the world is where the clock says it should be, each one when the gate allows.
    void CatchUp(uint32_t target) {
        while (world.stepCount < target && session->MayStep(world.stepCount)) {
            ++world.stepCount;
            session->OnStep(&world);
        }
    }
};

struct FloodedRound {
    Machine host, client;
    bool ok = false;

    FloodedRound() {
        CTString error;
        if (!host.link.Open(0, error) || !client.link.Open(0, error)) return;
        host.session = std::make_unique<CLockstep>(&host.link);
        client.session = std::make_unique<CLockstep>(&client.link);
        CLockstep& h = *host.session;
        CLockstep& c = *client.session;
        h.SetBuildStamp(1, 1, 0, 0);
        c.SetBuildStamp(1, 1, 0, 0);
        h.SetCountdown(0);
        h.Host(2, u"pack-id", u"level-id", 4242, false, plat::TimeMs());
        c.Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(host.link.GetLocalPort())}, plat::TimeMs());
        for (int i = 0; i < 5000 && c.GetState() != CLockstep::kStarted; ++i) {
            h.Tick(plat::TimeMs());
            if (h.CanStart(plat::TimeMs())) h.StartRound(plat::TimeMs());
            c.Tick(plat::TimeMs());
            if (c.HasLevel() && !c.IsReady()) c.SetReady(true);
            plat::SleepMs(1);
        }
        if (c.GetState() != CLockstep::kStarted) return;
        h.Attach(&host.world, host.roster);
        c.Attach(&client.world, client.roster);
        ok = true;
    }
    ~FloodedRound() {
        if (!ok) return;
        host.session->Detach(&host.world, host.roster);
        client.session->Detach(&client.world, client.roster);
    }

    // Flies for the given milliseconds of wall time; the client's steps taken meanwhile.
    uint32_t Fly(uint32_t ms) {
        const uint32_t began = plat::TimeMs();
        const uint32_t hostFrom = host.world.stepCount, clientFrom = client.world.stepCount;
        for (uint32_t now = began; now - began < ms; now = plat::TimeMs()) {
            const uint32_t due = (now - began) / kStepMsPace;
            host.session->Tick(now);
            host.CatchUp(hostFrom + due);
            client.session->Tick(now);
            client.CatchUp(clientFrom + due);
            plat::SleepMs(1);
        }
        return client.world.stepCount - clientFrom;
    }
};

// Sends junk to a port at about the given rate until told to stop.
class Flood {
public:
    Flood(uint16_t port, int perSecond) {
        if (perSecond <= 0) return;
        thread_ = std::thread([this, port, perSecond] {
            plat::net::UdpSocket socket;
            plat::net::UdpOpenStep step;
            int error = 0;
            if (!socket.Open(0, step, error)) return;
            uint32_t random = 12345;
            uint8_t junk[256];
            const uint32_t began = plat::TimeMs();
            began_ = began;
            while (!stop_) {
                const int64_t due = static_cast<int64_t>(plat::TimeMs() - began) * perSecond / 1000;
                for (; sent_ < due && !stop_; ++sent_) {
                    random = random * 1103515245u + 12345u;
                    const std::size_t length = (random >> 16) % 2 == 0 ? 0 : 1 + (random >> 20) % sizeof junk;
                    for (std::size_t i = 0; i < length; ++i) junk[i] = static_cast<uint8_t>(random >> (i % 24));
                    socket.SendTo(kLoopbackIp, port, junk, length);
                }
                plat::SleepMs(1);
            }
        });
    }
    ~Flood() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Datagrams sent per second since the flood began.
    double Rate() const {
        const uint32_t ms = plat::TimeMs() - began_;
        return ms > 0 ? static_cast<double>(sent_) * 1000.0 / ms : 0;
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> sent_{0};
    std::atomic<uint32_t> began_{0};
};

void BM_HostUnderFlood(benchmark::State& state) {
    FloodedRound round;
    if (!round.ok) {
        state.SkipWithError("no round over UDP");
        return;
    }
    round.Fly(200);  // past the first steps
    Flood flood(static_cast<uint16_t>(round.host.link.GetLocalPort()), static_cast<int>(state.range(0)));
    int64_t steps = 0;
    double seconds = 0;
    for (auto _ : state) {
        const uint32_t began = plat::TimeMs();
        steps += round.Fly(1000);
        seconds += (plat::TimeMs() - began) / 1000.0;
    }
    state.counters["peer steps/s"] = seconds > 0 ? steps / seconds : 0;
    state.counters["junk/s"] = flood.Rate();
    state.counters["dropped"] = round.host.link.GetOverflowCount();
    state.counters["stalls"] = round.host.session->GetStallCount();
}
BENCHMARK(BM_HostUnderFlood)->Arg(0)->Arg(100000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
