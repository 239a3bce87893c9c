// SHA-256 of a 512 MiB file read in 256 KiB pieces, as the update download is checked.
#include <benchmark/benchmark.h>

#include <string>

#include "online/Hashing.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

// Writes one large temporary file, then times Sha256FileHex over the whole of it and reports bytes
// per second. Writing and deleting the file stay outside the timed loop.
constexpr uint64_t kFileBytes = 512ull << 20;

void BM_Sha256OfAFile(benchmark::State& state) {
    const std::u16string path = plat::TempPath() + plat::Utf8ToUtf16(plat::FormatA("fyq-bench-sha-%u", plat::ProcessId()));
    {
        // The inner block ends the writer's lifetime before the first hash opens the same path.
        plat::fs::File file = plat::fs::CreateWrite(path);
        std::string piece(1 << 20, '\0');
        for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(i * 7);
        // 512 pieces of 1 MiB give exactly kFileBytes; a size that is not a multiple of the piece
        // would overshoot and falsify the byte rate.
        for (uint64_t written = 0; written < kFileBytes; written += piece.size()) file.Write(piece.data(), piece.size());
    }
    const CTString name(path);
    for (auto _ : state) {
        std::string hex;
        CTString error;
        if (!Sha256FileHex(name, hex, error)) state.SkipWithError("the file could not be hashed");
        benchmark::DoNotOptimize(hex.data());
    }
    plat::fs::Delete(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_Sha256OfAFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
