// The UDP path on 127.0.0.1: datagrams per second through a CUdpLink pair, and the latency from
// Send to Receive (the receive thread's wake-up and the queue), with its 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "net/UdpLink.h"
#include "platform/Clock.h"

namespace {

struct LinkPair {
    CUdpLink sender, receiver;
    NetAddress to;
    bool ok = false;
    LinkPair() {
        CTString error;
        ok = sender.Open(0, error) && receiver.Open(0, error);
        to = NetAddress{kLoopbackIp, static_cast<uint16_t>(receiver.GetLocalPort())};
    }
};

void BM_UdpThroughput(benchmark::State& state) {
    LinkPair pair;
    if (!pair.ok) {
        state.SkipWithError("no UDP sockets");
        return;
    }
    uint8_t bytes[120] = {};
    uint8_t buffer[2048];
    int64_t taken = 0;
    for (auto _ : state) {
        // A burst of 64 sent, then all taken: the queue never overflows.
        for (int i = 0; i < 64; ++i) pair.sender.Send(pair.to, bytes, sizeof bytes);
        int got = 0;
        for (int spins = 0; got < 64 && spins < 200000; ++spins) {
            if (pair.receiver.Receive(nullptr, buffer, sizeof buffer, nullptr) > 0) ++got;
        }
        taken += got;
    }
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(taken), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UdpThroughput)->UseRealTime();

void BM_UdpLatency(benchmark::State& state) {
    LinkPair pair;
    if (!pair.ok) {
        state.SkipWithError("no UDP sockets");
        return;
    }
    std::vector<double> micros;
    uint8_t buffer[2048];
    for (auto _ : state) {
        const int64_t sent = plat::PerfCounter();
        pair.sender.Send(pair.to, &sent, sizeof sent);
        while (pair.receiver.Receive(nullptr, buffer, sizeof buffer, nullptr) == 0) {
        }
        micros.push_back(static_cast<double>(plat::PerfCounter() - sent) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50 us"] = micros[micros.size() / 2];
        state.counters["p99 us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
BENCHMARK(BM_UdpLatency)->UseRealTime()->Iterations(20000);

}  // namespace
