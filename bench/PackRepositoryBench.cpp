// The repository's byte work: checking an 8 MiB downloaded pack (size, SHA-256, approval,
// canonical form), the published-pack rules over the largest pack they allow, and writing
// canonical packs in MB/s.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "content/CanonicalPack.h"
#include "content/OpenPacks.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "online/PublishedPack.h"
#include "online/RepositoryPack.h"
#include "platform/Text.h"

namespace {

// 96 files of noise adding up to just under 8 MiB once written, with a pack.json.
std::vector<PackEntry> LargestPack() {
    std::vector<PackEntry> entries;
    AddTestPackJson(entries, "00000000-0000-4000-8000-000000000001", "Largest", "1.0");
    // The seed is fixed, so each run packs the same bytes and its figures can be set beside
    // another's.
    std::mt19937 random(7);
    // Of the 8,388,608 bytes, 96 * 64 = 6,144 are held back at 64 a file, and 4,096 more; the
    // other 8,378,368 over 95 files come to 88,193 each. The division rounds down, so the noise
    // cannot pass its share.
    const std::size_t each = (8388608 - 96 * 64 - 4096) / 95;
    for (int i = 0; i < 95; ++i) {
        std::vector<uint8_t> bytes(each);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        const std::string name = "noise" + std::to_string(i) + ".png";
        AddPackEntry(entries, std::u16string(plat::Utf8ToUtf16(name)).c_str(), bytes.data(), bytes.size());
    }
    return entries;
}

void BM_CheckDownloadedPack8MiB(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    WriteCanonicalPack(LargestPack(), bytes);
    RepositoryPack record;
    // The record is made from the very bytes checked below, before the timed loop; the two must
    // stay in step.
    MakeListedPack(record, "00000000-0000-4000-8000-000000000001", bytes, 1, 0, nullptr);
    const CTString server(u"http://127.0.0.1:1");
    CTString message;
    for (auto _ : state) benchmark::DoNotOptimize(CheckDownloadedPack(record, bytes.data(), bytes.size(), server, message));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CheckDownloadedPack8MiB)->Unit(benchmark::kMillisecond);

void BM_CheckPublishedPackLargest(benchmark::State& state) {
    std::vector<PackEntry> entries;
    CTString message;
    // Found by the source path built into the program, so the source tree must be there at run
    // time. Read before the loop, to keep the disk out of the figure.
    ListFolderEntries(entries, std::u16string(plat::Utf8ToUtf16(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal")).c_str(),
                      message);
    // Entry 0 here is LargestPack's own pack.json, so the copying starts at 1 and takes noise
    // files alone.
    std::vector<PackEntry> noise = LargestPack();
    for (std::size_t i = 1; i + entries.size() <= 96 && i < noise.size(); ++i) entries.push_back(noise[i]);
    std::vector<CTString> problems;
    for (auto _ : state) {
        CheckPublishedPack(entries, problems);
        benchmark::DoNotOptimize(problems.size());
    }
}
BENCHMARK(BM_CheckPublishedPackLargest)->Unit(benchmark::kMillisecond);

void BM_WriteCanonicalPack(benchmark::State& state) {
    const std::vector<PackEntry> entries = LargestPack();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        WriteCanonicalPack(entries, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    // The rate counts the finished pack's bytes, as the last iteration left them, not the sum of
    // its entries.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WriteCanonicalPack)->Unit(benchmark::kMillisecond);

}  // namespace
