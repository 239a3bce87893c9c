// Building the level catalogue: over generated folder packs of 20 levels each (growth with the
// number of levels), over 10,000 small made-up levels in 1,085 folder packs that each carry the
// built-in tileset document, with a stub for the score table, against the floor of reading and
// parsing every level file as plain JSON (taken in turn with each build, the two medians and their
// ratio reported); and over the built-in packs when the build has made them. The built-in packs
// are looked for in $FYQ_BENCH_PACKS, else in builtin-packs/ of the build folder.
//
// Catalogue/AtStart/TenThousandRealLevels is the catalogue a player with 10,000 levels waits for
// at start, made as the game makes it: the pack search list (the data folder, the built-in packs
// installed in the player's packs folder, the player's packs) and the catalogue of every pack on
// it, each level's best run read from the player's score table by the game's own reader. The
// levels are the built-in ones, copied under new ids into 1,085 folder packs in the player's
// packs folder; the score table holds a run for every built-in level and every tenth copy, and is
// connected to the catalogue as the game connects it at start.
// Processor time, median of the repetitions; left out: the first build of the process, which
// installs the built-in packs once. Target: under 500 ms.
//   taskset -c 6,7 build/bench/CatalogueBench --benchmark_filter=AtStart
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

#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "content/DataFolders.h"
#include "content/RawFiles.h"
#include "foundation/BuildVersion.h"
#include "foundation/JsonLayer.h"
#include "support/GameAtBuild.h"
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
bool NoBestRun(const ScoreKey& key, uint32_t& time) {
    benchmark::DoNotOptimize(key.tilesetMajor);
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
// medians, "ratio" is ms / floor_ms. The levels are made up (two entities each, where real ones
// carry a dozen or more): the goal is read from Catalogue/AtStart/TenThousandRealLevels.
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
    state.SetLabel("made-up 32 x 24 levels against their floor; the goal is timed on real levels (AtStart)");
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

// The built-in levels' documents, by file name.
std::vector<std::pair<std::string, std::string>> BuiltInLevelDocuments() {
    std::vector<std::pair<std::string, std::string>> levels;
    const std::filesystem::path packs = std::filesystem::path(FYQ_SOURCE_DIR) / "assets" / "packs";
    std::error_code ec;
    for (const auto& pack : std::filesystem::directory_iterator(packs, ec)) {
        if (!pack.is_directory()) continue;
        for (const auto& file : std::filesystem::directory_iterator(pack.path(), ec)) {
            const std::string name = file.path().filename().string();
            if (!name.ends_with(".fyq.json")) continue;
            std::ifstream in(file.path(), std::ios::binary);
            levels.emplace_back(name, std::string(std::istreambuf_iterator<char>(in), {}));
        }
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

// The document with the first value of "key" replaced.
std::string WithValue(std::string document, const std::string& key, const std::string& value) {
    const size_t at = document.find("\"" + key + "\"");
    if (at == std::string::npos) return document;
    const size_t open = document.find('"', document.find(':', at) + 1);
    const size_t close = document.find('"', open + 1);
    return document.replace(open + 1, close - open - 1, value);
}

// The player's side of a start: the game pointed at the build, 10,000 copies of the built-in
// levels in the player's packs folder and a score table with runs in it. Made once per process.
class RealLevelsAtStart {
public:
    static constexpr int kPacks = 1085;

    RealLevelsAtStart() {
        const std::filesystem::path build =
            std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
        scratch_ = std::filesystem::temp_directory_path() / ("fyq-catalogue-start-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(scratch_);
        fyqtest::PointTheGameAt(build.string(), scratch_.string());
        const std::filesystem::path packs = plat::Utf16ToUtf8(PacksFolder().View());
        const std::vector<std::pair<std::string, std::string>> levels = BuiltInLevelDocuments();
        if (levels.empty()) return;
        const std::filesystem::path tileset =
            std::filesystem::path(FYQ_SOURCE_DIR) / "assets" / "packs" / "quorvane" / "classic.tiles.json";
        size_t next = 0;
        for (int p = 0; p < kPacks; ++p) {
            const std::filesystem::path folder = packs / ("copies-" + std::to_string(p));
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "pack.json") << "{\"format\": \"fyq-pack\", \"version\": 1, \"id\": \"copies-" << p
                                                << "\", \"title\": \"Copies " << p << "\", \"edition\": \"1.0\"}\n";
            std::error_code ec;
            std::filesystem::copy_file(tileset, folder / "classic.tiles.json", ec);
            const int count = p < 235 ? 10 : 9;
            for (int l = 0; l < count; ++l, ++next) {
                const auto& [name, text] = levels[next % levels.size()];
                const std::string id = "copy-" + std::to_string(p) + "-" + std::to_string(l);
                std::ofstream(folder / (id + ".fyq.json"), std::ios::binary)
                    << WithValue(WithValue(text, "id", id), "name", "Copy " + std::to_string(next) + " of " + name);
            }
        }
        // A run for every built-in level and for every tenth copy, as the game adds them.
        SetBestRunReader(nullptr);
        Catalogue catalogue;
        int32_t n = 0;
        for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next, ++n) {
            auto* level = static_cast<CLevelObject*>(o);
            const bool copy = level->id.View().starts_with(u"copy-");
            if (copy && n % 10 != 0) continue;
            AddRun(g_Settings.scores, catalogue.ScoreKeyOf(level), 300u + uint32_t(n % 500), 1700000000u + uint32_t(n), {});
            ++runs_;
        }
        levels_ = catalogue.levels.GetCount();
        ConnectBestLocalRuns();
        ready_ = levels_ >= 10000;
    }
    ~RealLevelsAtStart() {
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
    }
    bool Ready() const { return ready_; }
    int32_t Runs() const { return runs_; }

private:
    std::filesystem::path scratch_;
    int64_t levels_ = 0;
    int32_t runs_ = 0;
    bool ready_ = false;
};

void TenThousandRealLevels(benchmark::State& state) {
    static RealLevelsAtStart start;
    if (!start.Ready()) {
        state.SkipWithError("the 10,000 levels could not be written");
        return;
    }
    std::vector<double> whole, searchList;
    int64_t levels = 0;
    int64_t withBest = 0;
    for (auto _ : state) {
        double begin = CpuMs();
        Catalogue catalogue;
        whole.push_back(CpuMs() - begin);
        levels = catalogue.levels.GetCount();
        state.PauseTiming();
        withBest = 0;
        for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next)
            if (static_cast<CLevelObject*>(o)->bestTime != kNoBestTime) ++withBest;
        std::vector<CTString> paths;
        begin = CpuMs();
        BuildPackSearchList(paths);
        searchList.push_back(CpuMs() - begin);
        state.ResumeTiming();
    }
    std::sort(whole.begin(), whole.end());
    std::sort(searchList.begin(), searchList.end());
    state.counters["levels"] = static_cast<double>(levels);
    state.counters["levels_with_a_best_run"] = static_cast<double>(withBest);
    state.counters["ms"] = whole[whole.size() / 2];
    state.counters["search_list_ms"] = searchList[searchList.size() / 2];
    state.counters["target_ms"] = 500;
    state.SetLabel("search list + catalogue + best runs read, CPU; not the once-a-process install of built-in packs");
}
BENCHMARK(TenThousandRealLevels)->Name("Catalogue/AtStart/TenThousandRealLevels")->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
