// A server's list of 30,000 packs (about 3.8 MB, under the list's 4 MB cap) against the
// catalogue of 1,085 folder packs, on the window's thread as the game meets it. Each benchmark is
// one frame's work:
//   ListArrives      the list comes while the level select shows: every listed pack is looked up
//                    in the catalogue for an edition to fetch again (the idle poll's pass);
//   IdleFrame        the idle poll on a later frame, the list unchanged;
//   LevelsOnlineEnter  the levels-online screen made from the list (30,000 items, what is here
//                    and what each button does) and built, then drawn at 1920 x 1080 in software;
//   LevelsOnlineRefresh  the same list refreshed in place, as while a fetch runs (every 250 ms);
//   LevelsOnlineDraw the screen drawn again at 1920 x 1080.
// The list is fetched once from a loopback server before timing; parsing it runs on the
// repository's worker and is not timed. Target: every frame under 100 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchFaces.h"
#include "LargeCatalogue.h"
#include "app/FrontEndHook.h"
#include "content/Catalogue.h"
#include "diagnostics/TestHttpServer.h"
#include "frontend/LibraryController.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "screens/LibraryScreen.h"
#include "world/Surface.h"

namespace {

constexpr int kListed = 30000;

// The server's list: packs with ids of their own, the first thousand also in the catalogue, about
// 127 bytes each, as a server lists them at the least.
std::string ListOf30000() {
    std::string text = "{\"packs\": [";
    for (int i = 0; i < kListed; ++i) {
        char entry[320];
        std::snprintf(entry, sizeof entry, "%s{\"id\":\"%s%d\",\"title\":\"Pack %d\",\"revision\":\"%064x\",\"size\":%d}",
                      i ? "," : "", i < 1000 ? "large-" : "p", i, i, i + 1, 4096 + i);
        text += entry;
    }
    return text + "]}";
}

struct Listed {
    TestHttpServer server;
    std::filesystem::path folder;
    bool ready = false;
    size_t bytes = 0;
    std::string why = "no server";
    Listed() {
        std::vector<CTString> packs = fyqbench::Large().Paths();
        TheCatalogue().Reload(packs);
        folder = std::filesystem::temp_directory_path() / ("fyq-pack-list-bench-" + std::to_string(::getpid()));
        RepositoryRootOverride() = fyqbench::Wide(folder);
        ConnectRepositoryToCatalogue();
        const std::string list = ListOf30000();
        bytes = list.size();
        server.SetRoute("/api/v1/packs", 200, list);
        if (!server.Start()) return;
        ThePackRepository().Refresh(CTString(std::u16string_view(
            plat::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(server.Port())))));
        for (int i = 0; i < 3000 && ThePackRepository().Answers() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const RepositoryListing listing = ThePackRepository().Snapshot();
        ready = listing.packs.size() == static_cast<size_t>(kListed);
        if (!ready)
            why = plat::FormatA("%d packs of %zu bytes listed: %s", static_cast<int>(listing.packs.size()), bytes,
                                plat::Utf16ToUtf8(listing.message.View()).c_str());
        AddBenchFaces();
    }
    ~Listed() {
        server.Stop();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Listed& TheList() {
    static Listed listed;
    return listed;
}

bool Ready(benchmark::State& state) {
    if (TheList().ready) return true;
    state.SkipWithError(("the list of 30,000 packs did not arrive: " + TheList().why).c_str());
    return false;
}

void Note(benchmark::State& state) {
    state.counters["packs"] = kListed;
    state.counters["list_MB"] = static_cast<double>(TheList().bytes) / 1048576.0;
}

struct Canvas {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(1920 * 1080, 0);
    Surface surface;
    Canvas() { surface.Init(pixels.data(), 1920, 1080, 0); }
};

void BM_PackList_ListArrives(benchmark::State& state) {
    if (!Ready(state)) return;
    FrontEndState = kStateLevelSelect;
    for (auto _ : state) {
        ResetLibraryController();  // the list is new to the poll
        PollPackRepository();
    }
    Note(state);
}
BENCHMARK(BM_PackList_ListArrives)->Unit(benchmark::kMillisecond);

void BM_PackList_IdleFrame(benchmark::State& state) {
    if (!Ready(state)) return;
    FrontEndState = kStateLevelSelect;
    PollPackRepository();
    for (auto _ : state) PollPackRepository();
    Note(state);
}
BENCHMARK(BM_PackList_IdleFrame)->Unit(benchmark::kMillisecond);

void BM_PackList_LevelsOnlineEnter(benchmark::State& state) {
    if (!Ready(state)) return;
    FrontEndState = kStateLevelsOnline;
    Canvas canvas;
    for (auto _ : state) {
        BuildLibrary(false);
        LibraryScreen.DrawCanvas(canvas.surface, Rect{0, 0, 1920, 1080}, 0, 0);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    Note(state);
    state.counters["items"] = static_cast<double>(LibraryScreen.items.size());
}
BENCHMARK(BM_PackList_LevelsOnlineEnter)->Unit(benchmark::kMillisecond);

void BM_PackList_LevelsOnlineRefresh(benchmark::State& state) {
    if (!Ready(state)) return;
    FrontEndState = kStateLevelsOnline;
    BuildLibrary(false);
    for (auto _ : state) BuildLibrary(true);
    Note(state);
}
BENCHMARK(BM_PackList_LevelsOnlineRefresh)->Unit(benchmark::kMillisecond);

void BM_PackList_LevelsOnlineDraw(benchmark::State& state) {
    if (!Ready(state)) return;
    FrontEndState = kStateLevelsOnline;
    BuildLibrary(false);
    Canvas canvas;
    for (auto _ : state) {
        LibraryScreen.DrawCanvas(canvas.surface, Rect{0, 0, 1920, 1080}, 0, 0);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
    Note(state);
}
BENCHMARK(BM_PackList_LevelsOnlineDraw)->Unit(benchmark::kMillisecond);

}  // namespace
