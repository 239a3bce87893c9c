// Writing and reading a pack archive of 10 MiB of mixed entries (compressible level JSON and
// incompressible noise), beside raw liblzo2 on the same data, so the archive's own cost
// (checksums, copies, index) shows as the gap between the two.
#include <benchmark/benchmark.h>

#include <lzo/lzo1x.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "content/PackArchive.h"

namespace {

// 131,072 bytes times 80 entries is 10,485,760 bytes, so a change to either constant changes the
// 10 MiB.
constexpr size_t kEntryBytes = 128 * 1024;
constexpr size_t kEntries = 80;  // 10 MiB in all

// A level grid as the level writer prints it: rows of small tile ids with runs of floor.
std::vector<uint8_t> LevelJson(std::mt19937& random) {
    std::string text = "{\n  \"format\": \"fyq-level\",\n  \"grid\": [\n";
    while (text.size() < kEntryBytes) {
        text += "    [";
        for (int x = 0; x < 64; ++x) {
            if (x) text += ", ";
            // Draws 0 to 9 all become tile 4 and 10 to 15 stay as they are, so about ten cells in
            // sixteen are the same and the text compresses well.
            const uint32_t r = random() % 16;
            text += std::to_string(r < 10 ? 4 : r);
        }
        text += "],\n";
    }
    // The last row overshoots, so the text is cut to the exact size TotalBytes counts on. The cut
    // can fall inside a row: the entry resembles JSON but is not a complete document.
    text.resize(kEntryBytes);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Noise(std::mt19937& random) {
    std::vector<uint8_t> bytes(kEntryBytes);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Built once, on the first call, from a fixed seed, so the benchmarks here share the same data.
// Each one calls this before its timed loop, which keeps the building out of the figures.
const std::vector<PackEntry>& Entries() {
    static const std::vector<PackEntry> entries = [] {
        std::mt19937 random(1234);
        std::vector<PackEntry> list;
        for (size_t i = 0; i < kEntries; ++i) {
            // Even entries are level text and odd ones noise, 40 of each. One generator runs
            // through them all, so entries of a kind differ.
            const std::vector<uint8_t> bytes = (i % 2 == 0) ? LevelJson(random) : Noise(random);
            // Two letters keep the names distinct: i % 26 picks the first and i / 26 the second,
            // so 0 gives entry-aa.bin, 27 gives entry-bb.bin and 79 gives entry-bd.bin.
            const std::u16string name = u"entry-" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                                        std::u16string(1, static_cast<char16_t>(u'a' + i / 26)) + u".bin";
            AddPackEntry(list, name.c_str(), bytes.data(), bytes.size());
        }
        return list;
    }();
    return entries;
}

int64_t TotalBytes() {
    // The unpacked size, used as the bytes of one iteration by all four benchmarks, so that their
    // rates compare directly.
    return static_cast<int64_t>(kEntries * kEntryBytes);
}

void BM_WritePack(benchmark::State& state) {
    const std::vector<PackEntry>& entries = Entries();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        WritePack(entries, out, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
    state.counters["archive_MiB"] = static_cast<double>(out.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_WritePack)->Unit(benchmark::kMillisecond);

void BM_ReadPack(benchmark::State& state) {
    std::vector<uint8_t> archive;
    // The archive is written once before timing, so the loop measures reading alone.
    WritePack(Entries(), archive, false);
    std::vector<PackEntry> list;
    CTString message;
    for (auto _ : state) {
        if (!ReadPack(list, archive.data(), archive.size(), message)) state.SkipWithError("the archive did not read");
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_ReadPack)->Unit(benchmark::kMillisecond);

void BM_RawLzoCompress(benchmark::State& state) {
    lzo_init();
    const std::vector<PackEntry>& entries = Entries();
    // The size is rounded up to whole 8-byte words, which gives the compressor aligned work
    // memory.
    std::vector<uint64_t> work((LZO1X_1_MEM_COMPRESS + 7) / 8);
    // Noise grows when packed, so the buffer holds LZO1X's worst case: 131,072 + 8,192 + 67 =
    // 139,331 bytes.
    std::vector<uint8_t> out(kEntryBytes + kEntryBytes / 16 + 67);
    for (auto _ : state) {
        for (const PackEntry& entry : entries) {
            lzo_uint length = 0;
            lzo1x_1_compress(entry.bytes.data(), entry.bytes.size(), out.data(), &length, work.data());
            benchmark::DoNotOptimize(length);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_RawLzoCompress)->Unit(benchmark::kMillisecond);

void BM_RawLzoDecompress(benchmark::State& state) {
    lzo_init();
    const std::vector<PackEntry>& entries = Entries();
    std::vector<uint64_t> work((LZO1X_1_MEM_COMPRESS + 7) / 8);
    std::vector<std::vector<uint8_t>> packed;
    for (const PackEntry& entry : entries) {
        std::vector<uint8_t> out(kEntryBytes + kEntryBytes / 16 + 67);
        lzo_uint length = 0;
        lzo1x_1_compress(entry.bytes.data(), entry.bytes.size(), out.data(), &length, work.data());
        // Trimmed to the packed length, because the decompressor is given blob.size() as its input
        // size.
        out.resize(length);
        packed.push_back(std::move(out));
    }
    std::vector<uint8_t> back(kEntryBytes);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& blob : packed) {
            // The length goes in as the room in the output and comes back as the bytes written, so
            // it is set again for each blob.
            lzo_uint length = back.size();
            lzo1x_decompress_safe(blob.data(), blob.size(), back.data(), &length, nullptr);
            benchmark::DoNotOptimize(back.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_RawLzoDecompress)->Unit(benchmark::kMillisecond);

}  // namespace
