// The level select with a catalogue of 300 levels in 12 packs at 1920 x 1080 on the software
// canvas: filled, built, laid out and drawn (a visit), and drawn again (an idle menu frame).
// Target: well inside the menus' 16 ms idle pass. And entering it as the game does over the
// program's catalogue of 10,000 levels in 1,085 folder packs: the screen filled from the
// catalogue and the score table, built and drawn, for a new player and for one who has flown a
// level in five (three runs each, the best with its ghost file), baking the faces it lacks as the
// game does. Target: under 50 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFaces.h"
#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "LargeCatalogue.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/MenuBuilders.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "support/GameAtBuild.h"
#include "screens/LevelSelectScreen.h"
#include "screens/SlabMenuScreen.h"
#include "ui/UIFaces.h"
#include "world/Surface.h"

namespace {

std::vector<LevelSelectGroup> Catalogue300() {
    std::vector<LevelSelectGroup> groups;
    int32_t n = 0;
    for (int32_t p = 0; p < 12; ++p) {
        LevelSelectGroup group;
        group.title = plat::FormatW(u"Pack number %d of the catalogue", p + 1);
        for (int32_t l = 0; l < 25; ++l, ++n) {
            LevelSelectItem item;
            item.levelId = n + 1;
            item.title = plat::FormatW(u"Level %d, a name of some length", n + 1);
            item.modeLine = n % 4 == 0 ? u"Co-op / 3 items" : u"Race / 2 starts";
            item.coop = n % 4 == 0;
            if (n % 3 != 2) item.best = plat::FormatW(u"%.1fs", 18.4 + 2.3 * n);
            item.hasGhost = n % 3 == 0;
            item.description = u"Tow the drum home through the cave, round the grates and under the pump hall, "
                               u"before the clock runs out.";
            item.editionLine = u"Pack / edition 1.0";
            group.items.push_back(item);
        }
        groups.push_back(group);
    }
    return groups;
}

struct Canvas {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(1920 * 1080, 0);
    Surface surface;
    Canvas() { surface.Init(pixels.data(), 1920, 1080, 0); }
};

void BM_LevelSelectVisit300(benchmark::State& state) {
    AddBenchFaces();
    const std::vector<LevelSelectGroup> groups = Catalogue300();
    Canvas canvas;
    CLevelSelectScreen screen;
    for (auto _ : state) {
        screen.Clear();
        screen.title = u"Choose a job";
        screen.countLine = u"12 packs / 300 levels";
        screen.showMoreOnline = true;
        screen.groups = groups;
        screen.prompts = {{1, 2, u"Level"}, {7, 8, u"Pack"}, {5, 0, u"Play"}, {9, 0, u"Race a ghost"}, {6, 0, u"Back"}};
        screen.Build(137);
        screen.DrawCanvas(canvas.surface, Rect{0, 0, 1920, 1080}, 0, 0);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(BM_LevelSelectVisit300)->Unit(benchmark::kMillisecond);

void BM_LevelSelectIdleFrame300(benchmark::State& state) {
    AddBenchFaces();
    Canvas canvas;
    CLevelSelectScreen screen;
    screen.groups = Catalogue300();
    screen.showMoreOnline = true;
    screen.Build(137);
    screen.DrawCanvas(canvas.surface, Rect{0, 0, 1920, 1080}, 0, 0);
    int32_t step = 0;
    for (auto _ : state) {
        // A level further down each frame: the card follows the focus, as a player holding Down sees.
        screen.Act(++step % 2 ? 2 : 1);
        screen.DrawCanvas(canvas.surface, Rect{0, 0, 1920, 1080}, 0, 0);
        benchmark::DoNotOptimize(canvas.pixels.data());
    }
}
BENCHMARK(BM_LevelSelectIdleFrame300)->Unit(benchmark::kMillisecond);

// Points the game at the large catalogue in a scratch folder of its own, removed at the end.
class LargeCatalogueGame {
public:
    LargeCatalogueGame() {
        const std::filesystem::path build =
            std::filesystem::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path();
        std::filesystem::create_directories(scratch_);
        fyqtest::PointTheGameAt(build.string(), scratch_.string());
        TheCatalogue().Reload(fyqbench::Large().Paths());
        SetBestRunReader(ReadBestLocalRun);
    }
    ~LargeCatalogueGame() {
        g_Settings.scores.DeleteAll();
        SetBestRunReader(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
    }

private:
    std::filesystem::path scratch_ =
        std::filesystem::temp_directory_path() / ("fyq-level-select-bench-" + std::to_string(::getpid()));
};

// Three runs on every fifth level, the best of each with a ghost file.
void FlyEveryFifthLevel() {
    int32_t n = 0;
    for (CLinkedListObject* o = TheCatalogue().levels.GetHead(); o; o = o->next, ++n) {
        if (n % 5 != 0) continue;
        const auto* level = static_cast<CLevelObject*>(o);
        const ScoreKey key = TheCatalogue().ScoreKeyOf(level);
        const uint32_t date = 1700000000u + static_cast<uint32_t>(n);
        for (uint32_t run = 0; run < 3; ++run) AddSoloRun(g_Settings.scores, key, 400 + 10 * run, date + run);
        const std::filesystem::path ghost = plat::Utf16ToUtf8(GhostFilePath(level->id, 400, date).View());
        std::filesystem::create_directories(ghost.parent_path());
        std::ofstream(ghost) << "ghost";
    }
}

// As the game enters a screen: built measuring with stand-ins for the faces not baked yet, and
// every face its draw asks for baked side by side before that draw.
template <typename Build>
void EnterScreen(CUIScreen& screen, Build build, Canvas& canvas) {
    {
        UIFaceNeeds needs;
        build();
        screen.BakeFaces(Rect{0, 0, 1920, 1080}, needs);
    }
    screen.DrawCanvas(canvas.surface, Rect{0, 0, 1920, 1080}, 0, 0);
}

// The main menu as a start shows it.
void ShowMainMenu(Canvas& canvas) { EnterScreen(MainMenuScreen, BuildMainMenu, canvas); }

void EnterLevelSelect10000(benchmark::State& state, bool flown) {
    AddBenchFaces();
    LargeCatalogueGame game;
    if (flown) FlyEveryFifthLevel();
    RefreshBestScores();
    Canvas canvas;
    const auto enter = [&canvas] {
        const auto start = std::chrono::steady_clock::now();
        EnterScreen(LevelSelectScreen, [] { BuildLevelSelect(0); }, canvas);
        benchmark::DoNotOptimize(canvas.pixels.data());
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // The first entry of a process also makes the glyph atlases of the sizes it draws that the
    // main menu, drawn before it as the game draws it first, did not, and fills memory the process
    // never touched. The library calls this function more than once: the figure is the first
    // call's (run each benchmark alone to have its process's first entry).
    static double firstEnterMs[2] = {-1.0, -1.0};
    if (firstEnterMs[flown] < 0.0) ShowMainMenu(canvas);
    const double thisFirstMs = enter();
    if (firstEnterMs[flown] < 0.0) firstEnterMs[flown] = thisFirstMs;
    state.counters["first_enter_ms"] = firstEnterMs[flown];
    double totalMs = 0.0;
    for (auto _ : state) totalMs += enter();
    state.counters["levels"] = static_cast<double>(TheCatalogue().levels.GetCount());
    state.counters["flown"] = static_cast<double>(g_Settings.scores.LevelCount());
    state.counters["enter_ms"] = state.iterations() ? totalMs / static_cast<double>(state.iterations()) : 0.0;
    state.counters["target_ms"] = 50.0;
}

void BM_EnterLevelSelect10000(benchmark::State& state) { EnterLevelSelect10000(state, false); }
BENCHMARK(BM_EnterLevelSelect10000)->Unit(benchmark::kMillisecond);

void BM_EnterLevelSelect10000Flown(benchmark::State& state) { EnterLevelSelect10000(state, true); }
BENCHMARK(BM_EnterLevelSelect10000Flown)->Unit(benchmark::kMillisecond);

}  // namespace
