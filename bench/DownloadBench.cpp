// Download throughput from the loopback server: 64 MiB into a file and into memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "diagnostics/TestHttpServer.h"
#include "online/HttpRequest.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

constexpr uint64_t kDownloadBytes = 64ull << 20;

struct Served {
    Served() {
        std::string body(kDownloadBytes, '\0');
        // Only the low byte of the sum is kept. The 256-byte cycle moves on by one every 2 KiB:
        // byte 0 is 0, byte 1 is 131 and byte 2048 is 1.
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 + (i >> 11));
        server.SetRoute("/release", 200, body);
        server.Start();
        // The address needs the server's port, so it is built after Start.
        url = CTString(plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u/release", server.Port())));
    }
    TestHttpServer server;
    CTString url;
};

// Built on the first call and shared by both benchmarks, so filling the body and starting the
// server stay outside the timed loops.
Served& Server() {
    static Served served;
    return served;
}

void BM_DownloadIntoMemory(benchmark::State& state) {
    Served& served = Server();
    for (auto _ : state) {
        std::string answer;
        // Room for the whole body up front, so that growth up to that size does not reallocate and
        // copy within the timing.
        answer.reserve(kDownloadBytes);
        CTString error;
        if (!HttpGet(served.url, &answer, nullptr, kDownloadBytes, 10000, nullptr, nullptr, nullptr, error)) {
            state.SkipWithError("the download failed");
        }
        benchmark::DoNotOptimize(answer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}
// Rated by wall time, as processor time would leave out waits on the socket.
BENCHMARK(BM_DownloadIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadIntoFile(benchmark::State& state) {
    Served& served = Server();
    // The process id keeps two runs at once from writing the same file.
    const std::u16string path = plat::TempPath() + plat::Utf8ToUtf16(plat::FormatA("fyq-bench-download-%u", plat::ProcessId()));
    for (auto _ : state) {
        std::atomic<uint64_t> progress{0};
        CTString error;
        plat::fs::File file = plat::fs::CreateWrite(path);
        if (!HttpGet(served.url, nullptr, &file, kDownloadBytes, 10000, &progress, nullptr, nullptr, error)) {
            state.SkipWithError("the download failed");
        }
    }
    // Each pass opens the same path again, so one delete after the loop is enough and is not
    // timed.
    plat::fs::Delete(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_DownloadIntoFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
