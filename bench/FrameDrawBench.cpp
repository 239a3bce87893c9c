// What a frame costs the built game when a level's and its tileset's own numbers ask for much
// drawing, in each renderer (FYQ_RENDERER=software, and the GL), and the memory of the largest
// room the reader accepts. Rooms of 30 x 20 cells in a pack of the benchmark's own laid out with
// the deep field's tileset and pictures, given its objects:
//   Decorations: 9,998 decorations stacked at the ship's start, each the whole objects picture
//     (640 x 160): nothing counts decorations; TurnedDecorations: the same, each turned by 45
//     degrees (the software renderer's supersampled turned blit);
//   OneJet / TenJets: one or ten steam jets always blowing smoke of size 4,096 (the largest a
//     particle is thrown), a count of 100,000 a second and a life of 100,000 ms, flown 500 steps
//     first (the burst lists full);
//   Plain: the room with its ship and drum alone.
// A frame's processor time is the built game's --capture of --frames 9 less its --frames 1, over 8
// (the steps, the start and the first frame fall out), the median of three; every thread of the
// child, the GL's rasteriser's included. Largest room: the --capture of an empty room of 128 x 128
// cells (the most a level may have) against the 30 x 20 one, the child's peak resident set.
// Needs a display:
//   taskset -c 6,7 xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/FrameDrawBench
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Median.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/PeakOfRun.h"
#include "support/ScratchPack.h"

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() { return fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path(); }

constexpr char kObjects[] =
    R"({"name": "slab", "image": "objects", "src": [0, 0, 640, 160], "layer": "under"}, )"
    R"({"name": "big-jet", "tile": 54, "layer": "under", "vent": {"every": 1000, "rest": 0, "warn": 0,)"
    R"( "blow": 1000, "reach": 320, "spread": 16, "push": 0.002, "mouth": [0, -20], "idle": 1.0, "emit": {"smoke":)"
    R"( {"count": 100000, "size": 4096, "endSize": 4096, "speed": 0.32, "life": 100000, "from": "#F0F0EC",)"
    R"( "to": "#6A7078", "opacity": 0.5, "drag": 0.004, "layer": "over"}}}}, )";

std::string Room(const std::string& id, int columns, int rows, const std::string& type, int count, int spacing,
                 int dir = 0) {
    std::string things = R"({"type": "ship", "pos": [320, 320]}, {"type": "drum", "pos": [1400, 900]})";
    for (int i = 0; i < count; ++i)
        things += ", {\"type\": \"" + type + "\", \"pos\": [" + std::to_string(320 + spacing * i) +
                  ", 320], \"dir\": " + std::to_string(dir) + "}";
    return fyqtest::RoomLevel(id, columns, rows, {}, things);
}

// The data folder of the benchmark's pack, made once.
const fs::path& Data() {
    static const fs::path data = [] {
        const fs::path folder = fs::temp_directory_path() / ("fyq-frame-draw-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        const fs::path pack = folder / "data" / "packs" / "drawing";
        const bool made =
            fyqtest::MakeScratchPack(pack, BuildFolder() / "packs" / "deepfield", "4f2b8d61-3c7e-4a19-b5d0-8e6f1a2c7b93",
                                     {{"plain", Room("plain", 30, 20, "", 0, 0)},
                                      {"decorations", Room("decorations", 30, 20, "slab", 9998, 0)},
                                      {"turned-decorations", Room("turned-decorations", 30, 20, "slab", 9998, 0, 32)},
                                      {"one-jet", Room("one-jet", 30, 20, "big-jet", 1, 0)},
                                      {"ten-jets", Room("ten-jets", 30, 20, "big-jet", 10, 100)},
                                      {"largest-room", Room("largest-room", 128, 128, "", 0, 0)}}) &&
            fyqtest::AddTilesetObjects(pack, kObjects);
        return made ? folder / "data" : fs::path();
    }();
    return data;
}

struct Run {
    bool ok = false;
    double cpuMs = 0.0;
    double peakMb = 0.0;
};

// The built game's --capture of the level, a child of its own.
Run Capture(const std::string& level, bool software, int steps, int frames) {
    const fs::path home = Data().parent_path() / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_CONFIG_HOME=" + (home / "cfg").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string(), "SDL_AUDIODRIVER=dummy"};
    if (software) env.push_back("FYQ_RENDERER=software");
    struct rusage before {};
    getrusage(RUSAGE_CHILDREN, &before);
    const fyqtest::PeakRun run = fyqtest::RunForPeak(
        {(BuildFolder() / "quorvane").string(), "--data", Data().string(), "--capture", (home / "picture.ppm").string(),
         "--level", level, "--steps", std::to_string(steps), "--frames", std::to_string(frames)},
        env, (home / "err.txt").string(), 900);
    struct rusage after {};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto ms = [](const struct rusage& r) {
        return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 +
               double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
    };
    Run result;
    result.ok = run.started && !run.killedAtGuard && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
    result.cpuMs = ms(after) - ms(before);
    result.peakMb = double(run.peakKb) / 1024.0;
    return result;
}

const char* const kLevels[] = {"plain", "decorations", "turned-decorations", "one-jet", "ten-jets"};
constexpr int kFrames = 8;

// Args: the level (kLevels), the renderer (0 software, 1 GL).
void Frame(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run the benchmark under xvfb-run");
        return;
    }
    if (Data().empty()) {
        state.SkipWithError("the pack could not be written");
        return;
    }
    const std::string level = kLevels[state.range(0)];
    const bool software = state.range(1) == 0;
    const int steps = level.find("jet") != std::string::npos ? 500 : 0;
    std::vector<double> perFrame;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const Run one = Capture(level, software, steps, 1);
            const Run more = Capture(level, software, steps, 1 + kFrames);
            if (!one.ok || !more.ok) {
                state.SkipWithError("a capture did not end well");
                return;
            }
            perFrame.push_back((more.cpuMs - one.cpuMs) / kFrames);
        }
    }
    state.counters["cpu_ms_per_frame"] = fyqbench::Median(perFrame);
    state.SetLabel(level + (software ? ", software" : ", GL"));
}

void LargestRoom(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr || Data().empty()) {
        state.SkipWithError("no display, or the pack could not be written");
        return;
    }
    std::vector<double> largest, plain;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const Run big = Capture("largest-room", state.range(0) == 0, 0, 1);
            const Run small = Capture("plain", state.range(0) == 0, 0, 1);
            if (!big.ok || !small.ok) {
                state.SkipWithError("a capture did not end well");
                return;
            }
            largest.push_back(big.peakMb);
            plain.push_back(small.peakMb);
        }
    }
    state.counters["peak_mb"] = fyqbench::Median(largest);
    state.counters["peak_mb_plain"] = fyqbench::Median(plain);
    state.counters["peak_added_mb"] = fyqbench::Median(largest) - fyqbench::Median(plain);
    state.SetLabel(state.range(0) == 0 ? "128 x 128 cells against 30 x 20, software" : "128 x 128 cells against 30 x 20, GL");
}

BENCHMARK(Frame)
    ->Name("FrameDraw/Frame")
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(LargestRoom)->Name("FrameDraw/LargestRoom")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
