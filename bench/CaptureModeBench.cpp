// The capture mode from start to file, as a person or a script pays for it: the built game run as
// a child process for the main menu, and for the first built-in level after 1,000 flown steps.
// Goal: under 1 s a picture on one core. Needs a display (run it under xvfb-run).
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

void Capture(benchmark::State& state, const std::string& request) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: run the benchmark under xvfb-run");
        return;
    }
    const fs::path build = fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const fs::path scratch = fs::temp_directory_path() / "fyq-capture-bench";
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path picture = scratch / "picture.ppm";
    const std::string command = "XDG_DATA_HOME=" + Quoted((scratch / "data").string()) +
                                " XDG_CONFIG_HOME=" + Quoted((scratch / "cfg").string()) + " SDL_AUDIODRIVER=dummy " +
                                Quoted((build / "quorvane").string()) + " --data " + Quoted(build.string()) +
                                " --capture " + Quoted(picture.string()) + " " + request + " >/dev/null 2>&1";
    for (auto _ : state) {
        fs::remove(picture);
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(picture)) {
            state.SkipWithError("the capture wrote no picture");
            break;
        }
    }
    fs::remove_all(scratch);
}

void BM_CaptureMainMenu(benchmark::State& state) { Capture(state, "--screen main"); }
void BM_CaptureLevelAfter1000Steps(benchmark::State& state) {
    Capture(state, "--level rock-garden --steps 1000 --input-script 7");
}

BENCHMARK(BM_CaptureMainMenu)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CaptureLevelAfter1000Steps)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
