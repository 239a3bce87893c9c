// A whole idle pass of the menus at 1920 x 1080 on the software canvas: the pad's queue, the
// front end's tick (the level select's settling focus and world table poll included) and the
// current screen drawn, on the main menu and on the level select over the built catalogue.
// Target: well inside the menus' 16 ms idle pass.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "BenchFaces.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "content/Catalogue.h"
#include "support/GameAtBuild.h"
#include "ui/UIScreen.h"
#include "world/Surface.h"

namespace {

void PointAtTheBuild() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::filesystem::path build = std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "fyq-front-end-tick-bench";
    std::filesystem::remove_all(scratch);
    std::filesystem::create_directories(scratch);
    fyqtest::PointTheGameAt(build.string(), scratch.string());
    AddBenchFaces();
    ConnectFrontEndToApp();
}

void FrontEndTickAt(benchmark::State& state, int32_t frontEndState) {
    PointAtTheBuild();
    std::vector<uint32_t> pixels(1920 * 1080, 0);
    Surface surface;
    surface.Init(pixels.data(), 1920, 1080, 0);
    SetFrontEndState(frontEndState);
    CUIScreen* screen = CurrentScreen();
    if (!screen) {
        state.SkipWithError("the state has no screen");
        return;
    }
    for (auto _ : state) {
        PollPadInput();
        FrontEndTick();
        CurrentScreen()->DrawCanvas(surface, Rect{0, 0, 1920, 1080}, 0, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["levels"] = static_cast<double>(TheCatalogue().levels.GetCount());
}

void BM_FrontEndTickMainMenu(benchmark::State& state) { FrontEndTickAt(state, kStateMainMenu); }
void BM_FrontEndTickLevelSelect(benchmark::State& state) { FrontEndTickAt(state, kStateLevelSelect); }

BENCHMARK(BM_FrontEndTickMainMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrontEndTickLevelSelect)->Unit(benchmark::kMillisecond);

}  // namespace
