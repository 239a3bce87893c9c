// World tables: reading a table answer of almost 1 MiB (ms and rows per second), and a send pass of
// 50 queued runs to the loopback server (runs per second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "diagnostics/ScoreFixtures.h"
#include "diagnostics/TestHttpServer.h"
#include "online/Identity.h"
#include "online/Outbox.h"
#include "online/ScoreService.h"
#include "online/ScoreTable.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

// Builds a score table answer just under kScoreTableAnswerCap and times parsing it, then times a
// ScoreService emptying a filled outbox into a TestHttpServer on loopback. The generator hands its
// row count to the parse benchmark, which takes any other count as a failure. The send benchmark
// moves the shared outbox root to a folder named after the process id, so it has to clear that
// folder and reset the root when it ends.
std::string BigTable(size_t& rows) {
    std::string text = R"({"table": "p/l/1/1/2", "count": 100000, "rows": [)";
    rows = 0;
    for (;;) {
        // Rank, ms and finish all grow with the row index, so the table is in order: the third row
        // (rows = 2) gets rank 3, 4016 ms and finish 501.
        const std::string row = plat::FormatA(
            R"({"rank": %u, "player": "00000000000000aa", "name": "Player %u", "ms": %u, "finish": %u, "detail": "full", "score": "%s", "date": "2026-09-23T20:00:00Z"})",
            static_cast<unsigned>(rows + 1), static_cast<unsigned>(rows), static_cast<unsigned>(4000 + rows * 8),
            static_cast<unsigned>(499 + rows), RepeatedId('a').c_str());
        // The 4 covers the comma before this row and the closing "]}", 3 bytes together, so the
        // finished text ends at least one byte below the cap. A row that does not fit is dropped
        // before it is counted.
        if (text.size() + row.size() + 4 > kScoreTableAnswerCap) break;
        if (rows > 0) text += ",";
        text += row;
        ++rows;
    }
    return text + "]}";
}

void BM_ReadOneMegabyteTable(benchmark::State& state) {
    size_t rows = 0;
    const std::string text = BigTable(rows);
    for (auto _ : state) {
        ScoreTable table;
        CTString message;
        if (!ParseScoreTable(text, table, message) || table.rows.size() != rows) state.SkipWithError("not read");
        benchmark::DoNotOptimize(table.rows.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations() * rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadOneMegabyteTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SendFiftyQueuedRuns(benchmark::State& state) {
    const std::u16string folder =
        plat::TempPath() + plat::Utf8ToUtf16(plat::FormatA("fyq-bench-outbox-%u", plat::ProcessId()));
    SetOutboxRoot(CTString(std::u16string_view(folder)));
    IdentityKey key;
    CTString error;
    GenerateIdentityKey(key, error);
    TestHttpServer server;
    const uint8_t challenge[32] = {};
    server.SetRoute("/api/v1/players/challenge", 200, R"({"challenge": ")" + EncodeBase64Url(challenge, 32) + R"("})");
    server.SetRoute("/api/v1/scores", 202, R"({"outcome": "waiting", "ms": 1208})");
    if (!server.Start()) state.SkipWithError("no loopback server");
    const CTString base(std::u16string_view(plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u", server.Port()))));
    for (auto _ : state) {
        // Making and queueing the 50 runs is kept off the clock. The index goes into both the
        // level name and the last argument, so no two runs of a pass are alike.
        state.PauseTiming();
        for (int i = 0; i < 50; ++i) {
            Ghost ghost;
            MakeTestGhost(ghost, CTString(std::u16string_view(plat::Utf8ToUtf16(plat::FormatA("level-%d", i)))),
                          kTestScorePack, RepeatedId('b'), 150, 200, static_cast<uint32_t>(i));
            QueueRunInOutbox(ghost, nullptr, nullptr, nullptr);
        }
        state.ResumeTiming();
        // Each pass waits on the sent count of its own service. Constructing and stopping that
        // service falls inside the timed part.
        ScoreService service;
        service.SendOutbox(base, key, kTestScorePlayer);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The sending goes on while this thread sleeps, so progress is polled. The deadline turns
        // a stalled pass into an error after 20 s instead of a hang.
        while (service.OutboxStatus().sent < 50 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        service.Stop();
        if (service.OutboxStatus().sent < 50) {
            state.SkipWithError("the pass did not send every run");
            break;
        }
    }
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 50), benchmark::Counter::kIsRate);
    server.Stop();
    // ListOutbox has to run while the root still points at the scratch folder, so resetting the
    // root comes last.
    for (const CTString& path : ListOutbox()) plat::fs::Delete(path.View());
    plat::fs::RemoveDir(folder);
    SetOutboxRoot(CTString());
}
// Wall time is used because this thread mostly sleeps during a pass, and its own processor time
// would make the rate far too high.
BENCHMARK(BM_SendFiftyQueuedRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
