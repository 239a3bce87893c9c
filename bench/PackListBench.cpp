// A server's list of 30,000 packs (about 3.8 MB, under the list's 4 MB cap) against the
// catalogue of 1,085 folder packs, as the game meets it.
//
// PackList/GameFrames/* are the game's own frames: the game made in this process with its window
// shown (ShownGame), its server a loopback one, driven through its real main loop, and timed by
// its own frame log (the interval from one presented frame to the next, what FYQ_FRAMELOG writes).
//   FirstEntry   the level select, with the list fetched as the game does soon after its start,
//                then "Levels online" chosen as its row does: the screen opens, the list's items
//                are made, the list is asked for again, and all is drawn through the view host
//                (GL, the level behind the menus);
//   EnterAgain   back to the level select and in again with the list known (built at once, then
//                the fresh answer arrives);
// counted from the frame before the choice to 2 s after the list is on the screen. Reported:
// frame_ms_max (target: under 100), frame_ms_p50, the frames, the slowest frame's sections, and
// pass_cpu_ms_max: the most processor time one pass of the main loop (or the choice) took on the
// window's thread, the frame's own work without what a loaded machine makes it wait.
//
// The pieces of one frame's work, each alone in this process (no window, software canvas):
//   ListArrives      the idle poll when a new list came (every listed pack looked up in the
//                    catalogue for an edition to fetch again, when any pack here was fetched);
//   IdleFrame        the idle poll on a later frame, the list unchanged;
//   LevelsOnlineEnter  the screen entered again with the list's items made (they are kept while
//                    the list and what is here stay), its 30,000 rows built and drawn at 1920 x 1080;
//   LevelsOnlineRefresh  the same list refreshed in place, as while a fetch runs (every 250 ms):
//                    every pack's status asked, the items whose status moved made again;
//   LevelsOnlineDraw the screen drawn again at 1920 x 1080.
// The pieces leave out what only the shown game does (the GL draw of the screen, the faces it
// bakes, the level behind the menus, the main loop's own passes): the game's frames are the figure
// to read. Needs a display:
//   taskset -c 6,7 xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/PackListBench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchFaces.h"
#include "LargeCatalogue.h"
#include "ShownGame.h"
#include "app/FrontEndHook.h"
#include "content/Catalogue.h"
#include "content/DataFolders.h"
#include "diagnostics/TestHttpServer.h"
#include "frontend/LibraryController.h"
#include "frontend/ScreenOutcomes.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "screens/LibraryScreen.h"
#include "world/FrameProfiler.h"
#include "world/Surface.h"

namespace {

constexpr int kListed = 30000;
constexpr double kFrameTargetMs = 100.0;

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

// The loopback server with the list, the game pointed at it, and the catalogue: what is installed
// (when the game was made) and the 1,085 folder packs. Nothing is fetched yet.
struct Served {
    TestHttpServer server;
    std::filesystem::path folder;
    bool started = false;
    size_t bytes = 0;
    Served() {
        std::vector<CTString> packs;
        BuildPackSearchList(packs);
        const std::vector<CTString>& large = fyqbench::Large().Paths();
        packs.insert(packs.end(), large.begin(), large.end());
        TheCatalogue().Reload(packs);
        folder = std::filesystem::temp_directory_path() / ("fyq-pack-list-bench-" + std::to_string(::getpid()));
        RepositoryRootOverride() = fyqbench::Wide(folder);
        ConnectRepositoryToCatalogue();
        const std::string list = ListOf30000();
        bytes = list.size();
        server.SetRoute("/api/v1/packs", 200, list);
        started = server.Start();
        // As --server sets it.
        if (started) ReadServerUrl() = fyqbench::Wide("http://127.0.0.1:" + std::to_string(server.Port()));
    }
    ~Served() {
        server.Stop();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// The game with its window shown and its frame log on; made before the server so that the
// catalogue the server's set-up reloads is the one the game reads.
struct Game : fyqbench::ShownGame {
    Game() : ShownGame(Scratch()) {}
    static std::string Scratch() {
        const std::string name = "fyq-pack-list-game-" + std::to_string(::getpid());
        setenv("FYQ_FRAMELOG", (std::filesystem::temp_directory_path() / (name + ".frames.txt")).c_str(), 1);
        // The frame log's state is made before the game, so it outlives the game's closing report.
        benchmark::DoNotOptimize(FrameLogRecordCount());
        return name;
    }
    ~Game() {
        std::error_code ec;
        std::filesystem::remove(std::filesystem::temp_directory_path() / (Scratch() + ".frames.txt"), ec);
    }
};

Game* TheGame() {
    static Game game;
    return game.ready ? &game : nullptr;
}

Served& TheServer() {
    static Served served;
    return served;
}

// The list fetched once, for the pieces.
struct Listed {
    bool ready = false;
    std::string why = "no server";
    Listed() {
        Served& served = TheServer();
        if (!served.started) return;
        ThePackRepository().Refresh(ServerUrl());
        for (int i = 0; i < 3000 && ThePackRepository().Answers() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const RepositoryListing listing = ThePackRepository().Snapshot();
        ready = listing.packs.size() == static_cast<size_t>(kListed);
        if (!ready)
            why = plat::FormatA("%d packs of %zu bytes listed: %s", static_cast<int>(listing.packs.size()),
                                served.bytes, plat::Utf16ToUtf8(listing.message.View()).c_str());
        AddBenchFaces();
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
    state.counters["list_MB"] = static_cast<double>(TheServer().bytes) / 1048576.0;
}

using Clock = std::chrono::steady_clock;

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The most processor time one pass of the main loop took on the window's thread: a frame's work
// without the waits a loaded machine adds to its interval.
double g_passCpuMax = 0.0;

void TimedPass(Game& game) {
    const double start = ThreadCpuMs();
    game.Pass();
    g_passCpuMax = std::max(g_passCpuMax, ThreadCpuMs() - start);
}

void PassFor(Game& game, double seconds) {
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) TimedPass(game);
}

// Into the levels online from the level select, as its "More online" row does, passes until a new
// answer is on the screen and 2 s after; the game's frame log over that time.
void GameFrames(benchmark::State& state, bool again) {
    Game* game = TheGame();
    if (!game) {
        state.SkipWithError("no window (run under xvfb-run)");
        return;
    }
    Served& served = TheServer();
    if (!served.started) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    if (again && ThePackRepository().Answers() == 0) {
        state.SkipWithError("the list was never fetched: run FirstEntry before it");
        return;
    }
    std::vector<double> frames;
    FrameLogRecord slowest;
    bool arrived = false;
    for (auto _ : state) {
        FrontEnd().SetState(kStateLevelSelect);
        // The game asks for the list soon after it starts: the player enters with it known.
        if (!again) {
            ThePackRepository().Refresh(ServerUrl());
            const auto asked = Clock::now();
            while (ThePackRepository().Answers() == 0 && Clock::now() - asked < std::chrono::seconds(60))
                TimedPass(*game);
        }
        PassFor(*game, 1.0);
        const int32_t first = FrameLogRecordCount();
        const int32_t answers = ThePackRepository().Answers();
        g_passCpuMax = 0.0;
        // As the row's Enter does, on a pass of its own.
        const double chosen = ThreadCpuMs();
        RunFrontEndCommand(36, 0);
        g_passCpuMax = ThreadCpuMs() - chosen;
        const auto entered = Clock::now();
        while (Clock::now() - entered < std::chrono::seconds(60)) {
            TimedPass(*game);
            arrived = ThePackRepository().Answers() > answers && LibraryScreen.items.size() == size_t(kListed);
            if (arrived) break;
        }
        PassFor(*game, 2.0);
        frames.clear();
        slowest = FrameLogRecord{};
        // The first interval reaches back to the last frame before the choice.
        for (int32_t i = first; i < FrameLogRecordCount(); ++i) {
            const FrameLogRecord& r = *FrameLogRecordAt(i);
            frames.push_back(r.interval);
            if (r.interval > slowest.interval) slowest = r;
        }
    }
    if (!arrived) {
        state.SkipWithError("the list never reached the screen");
        return;
    }
    if (frames.empty()) {
        state.SkipWithError("no frame was logged (the window drew nothing)");
        return;
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    state.counters["frame_ms_max"] = sorted.back();
    state.counters["frame_ms_p50"] = sorted[sorted.size() / 2];
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["pass_cpu_ms_max"] = g_passCpuMax;
    state.counters["frames_over_100ms"] =
        static_cast<double>(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > kFrameTargetMs; }));
    state.counters["slowest_msg_ms"] = slowest.messageMs;
    state.counters["slowest_present_ms"] = slowest.sections[kSectionPresent];
    state.counters["items"] = static_cast<double>(LibraryScreen.items.size());
    state.counters["target_ms"] = kFrameTargetMs;
    Note(state);
    state.SetLabel(again ? "the game's frames entering again with the list known, from its frame log"
                         : "the game's frames entering the levels online, from its frame log");
}

const bool kGameRegistered = [] {
    benchmark::RegisterBenchmark("PackList/GameFrames/FirstEntry", [](benchmark::State& s) { GameFrames(s, false); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("PackList/GameFrames/EnterAgain", [](benchmark::State& s) { GameFrames(s, true); })
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    return true;
}();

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
