// Building the level catalogue: over generated folder packs of 20 levels each (growth with the
// number of levels), over 10,000 levels in 1,085 folder packs that each carry the built-in
// tileset document (the target: under 500 ms), with the score table asked for every level as the
// game asks it, against the floor of reading and parsing every level file as plain JSON (taken in
// turn with each build, the two medians and their ratio reported); and over
// the built-in packs when the build has made them. The built-in packs are looked for in
// $FYQ_BENCH_PACKS, else in builtin-packs/ of the build folder.
#include "content/Catalogue.h"

#include <benchmark/benchmark.h>

#include "LargeCatalogue.h"

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/RawFiles.h"
#include "foundation/JsonLayer.h"
#include "platform/Paths.h"
#include "platform/Text.h"

using fyqbench::Large;
using fyqbench::LargeCatalogue;
using fyqbench::LevelDocument;
using fyqbench::Wide;

namespace {

constexpr int kLevelsPerPack = 20;

// Generated packs, written once per process and removed at exit.
class GeneratedPacks {
public:
    GeneratedPacks() {
        root_ = std::filesystem::temp_directory_path() / ("fyq-catalogue-bench-" + std::to_string(::getpid()));
        for (int p = 0; p < 50; ++p) {
            const std::filesystem::path folder = root_ / ("pack-" + std::to_string(p));
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "pack.json") << "{\"format\": \"fyq-pack\", \"version\": 1, \"id\": \"pack-"
                                                << p << "\", \"title\": \"Pack " << p << "\", \"edition\": \"1.0\"}\n";
            for (int l = 0; l < kLevelsPerPack; ++l) {
                std::ofstream(folder / ("level-" + std::to_string(l) + ".fyq.json")) << LevelDocument(p, l);
            }
            paths_.push_back(Wide(folder));
        }
    }
    ~GeneratedPacks() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    std::vector<CTString> First(size_t count) const {
        return std::vector<CTString>(paths_.begin(), paths_.begin() + static_cast<std::ptrdiff_t>(count));
    }

private:
    std::filesystem::path root_;
    std::vector<CTString> paths_;
};

// The game asks the score table for every listed level; this one has no runs in it.
bool NoBestRun(const ScoreKey& key, CTString& name, uint32_t& time) {
    benchmark::DoNotOptimize(key.tilesetMajor);
    name.Empty();
    time = 0;
    return false;
}

const GeneratedPacks& Generated() {
    static GeneratedPacks packs;
    return packs;
}

std::vector<CTString> BuiltInPacks() {
    std::filesystem::path folder;
    if (const char* given = std::getenv("FYQ_BENCH_PACKS"); given && *given) {
        folder = given;
    } else {
        folder = std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path() / "builtin-packs";
    }
    std::vector<CTString> paths;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        if (item.path().extension() == ".FYQPACK" || item.path().extension() == ".fyqpack") paths.push_back(Wide(item.path()));
    }
    return paths;
}

void LoadPacks(benchmark::State& state, const std::vector<CTString>& paths) {
    int64_t levels = 0;
    for (auto _ : state) {
        Catalogue catalogue(paths);
        levels = catalogue.levels.GetCount();
        benchmark::DoNotOptimize(levels);
    }
    state.counters["levels"] = static_cast<double>(levels);
    state.SetItemsProcessed(int64_t(state.iterations()) * levels);
    state.SetComplexityN(levels);
}

void GeneratedFolderPacks(benchmark::State& state) {
    LoadPacks(state, Generated().First(static_cast<size_t>(state.range(0))));
}
BENCHMARK(GeneratedFolderPacks)->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The floor: every level file of the catalogue read and parsed whole as plain JSON; the count parsed.
int64_t ParseEveryLevelFile(const LargeCatalogue& large) {
    int64_t parsed = 0;
    for (const std::string& file : large.Files()) {
        std::vector<uint8_t> bytes;
        CTString message;
        if (!ReadFileBytes(Wide(file).c_str(), bytes, message)) continue;
        JsonDocument document;
        std::string parseMessage;
        if (ParseJsonText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), document,
                          parseMessage))
            ++parsed;
    }
    return parsed;
}

double CpuMs() { return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

// The catalogue as the game builds it, with the floor taken in turn with each build on the same
// files (processor time, so a loaded machine's waits fall on neither): "ms" and "floor_ms" are the
// medians, "ratio" is ms / floor_ms, "target_ms" the goal.
void TenThousandLevels(benchmark::State& state) {
    const LargeCatalogue& large = Large();
    SetBestRunReader(NoBestRun);
    std::vector<double> built, floor;
    int64_t levels = 0;
    for (auto _ : state) {
        const double start = CpuMs();
        Catalogue catalogue(large.Paths());
        levels = catalogue.levels.GetCount();
        built.push_back(CpuMs() - start);
        state.PauseTiming();
        const double floorStart = CpuMs();
        benchmark::DoNotOptimize(ParseEveryLevelFile(large));
        floor.push_back(CpuMs() - floorStart);
        state.ResumeTiming();
    }
    SetBestRunReader(nullptr);
    std::sort(built.begin(), built.end());
    std::sort(floor.begin(), floor.end());
    const double ms = built[built.size() / 2];
    const double floorMs = floor[floor.size() / 2];
    state.counters["levels"] = static_cast<double>(levels);
    state.counters["ms"] = ms;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0 ? ms / floorMs : 0.0;
    state.counters["target_ms"] = 500;
}
BENCHMARK(TenThousandLevels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor alone.
void TenThousandLevelsRawJsonParse(benchmark::State& state) {
    const LargeCatalogue& large = Large();
    int64_t parsed = 0;
    for (auto _ : state) {
        parsed = ParseEveryLevelFile(large);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["levels"] = static_cast<double>(parsed);
}
BENCHMARK(TenThousandLevelsRawJsonParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BuiltInPacksAlone(benchmark::State& state) {
    const std::vector<CTString> paths = BuiltInPacks();
    if (paths.empty()) {
        state.SkipWithError("no built-in packs in the build yet");
        return;
    }
    LoadPacks(state, paths);
}
BENCHMARK(BuiltInPacksAlone)->Unit(benchmark::kMillisecond);

void GeneratedAndBuiltInPacks(benchmark::State& state) {
    std::vector<CTString> paths = BuiltInPacks();
    const std::vector<CTString> generated = Generated().First(50);
    paths.insert(paths.end(), generated.begin(), generated.end());
    LoadPacks(state, paths);
}
BENCHMARK(GeneratedAndBuiltInPacks)->Unit(benchmark::kMillisecond);

}  // namespace
