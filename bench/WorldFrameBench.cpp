// A busy frame of the first built-in level at 1920 x 1080: the world's quad pass with exhaust,
// banners and name tags, plus HUD text, through the recording renderer; and the same frame in
// software. Counters: draw calls and quads a frame, and the glyph rasterisations and texture
// uploads after the first frame (both must stay 0). Then the world and HUD of a containment
// flight on the real GL at 1280 x 720 and 1920 x 1080, the clock stopped after glFinish: the
// world's sprites and one line of text only, no tile layer and no HUD screen.
//
// GameFrame/containment/<size> is the frame a player waits for: the game's own window, front end
// and view host, containment started as the level select starts it and flown by the route-finding
// pilot (two 8 ms steps between frames, not timed), and each frame made as the main loop's flying
// pass makes it: the HUD screen brought up to date, then PresentGameFrame (the view host's
// PresentFrame: camera, tile layer, world sprites, HUD text, swap), the clock stopped after
// glFinish. Reported: wall time a frame at p50 and p99 and the process's CPU time a frame (every
// thread, the GL's rasteriser included); the frame wait (the display's refresh) is off while
// they are timed, so a frame's figure is its work. Then the same game is left to its main loop for
// a stretch of the same flight, as a check in the same run: the interval between the frames it
// presents (p50, p99) and its CPU time a frame, world steps and input included, without the frame
// wait ("loop_") and with it as a player has it ("loop_waiting_"). Targets on two
// cores of a software GL: frame p99 under 16.7 ms at 1280 x 720, CPU under 12 ms a frame at
// 1920 x 1080. Needs a display with room for the window:
//   taskset -c 6,7 xvfb-run -a -s "-screen 0 1920x1200x24" build/bench/WorldFrameBench
//     --benchmark_filter=GameFrame
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "app/WorldBanners.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Window.h"
#include "render/ViewHost.h"
#include "ShownGame.h"
#include "content/Catalogue.h"
#include "platform/Font.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "render/FontAtlas.h"
#include "GlFlight.h"
#include "render/GlQuadRenderer.h"
#include "support/RecordingQuadRenderer.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/LevelArt.h"
#include "world/NameTags.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

// The bench programs live in bench/ of the build; the levels and the HUD font beside the game.
std::string BuildFolder() { return plat::Utf16ToUtf8(plat::ProgramFolder()) + "/.."; }

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

struct BusyLevel {
    std::unique_ptr<Catalogue> catalogue;
    World world;
    RunRoster roster;
    FontAtlas hud;
    bool ready = false;

    BusyLevel() {
        BuildTrigTables();
        SetWorldSoundOutput(nullptr);
        catalogue = std::make_unique<Catalogue>(
            std::vector<CTString>{CTString(plat::Utf8ToUtf16(BuildFolder() + "/levels"))});
        const auto* first = static_cast<const CLevelObject*>(catalogue->levels.GetHead());
        CTString art;
        if (!first || !catalogue->LoadLevel(first)) return;
        if (!LoadLevelArt(&catalogue->CurrentTileset(), &catalogue->PackAt(catalogue->current).context, art)) return;
        if (!BuildLevelCollisionField(catalogue.get(), g_AtlasPlane().edges.data())) return;
        if (BuildRunWorld(&world, catalogue.get(), 4, roster) < 1) return;
        SpawnLevelMovers(&world, catalogue.get());
        const std::u16string file = plat::Utf8ToUtf16(BuildFolder() + "/fyq-hud.ttf");
        const char16_t* faces[] = {u"Courier New"};
        if (hud.BakeFirstAvailable(file.c_str(), faces, 1, 22, true) < 0) return;
        // Exhaust everywhere, a banner block and the players' names.
        for (int32_t i = 0; i < 600; ++i) {
            auto* spark = static_cast<CSmallSprite*>(world.CreateSprite(2, 0));
            spark->x = spark->previousX = 100 + (i * 37) % 1700;
            spark->y = spark->previousY = 100 + (i * 53) % 900;
            spark->lifetime = 700;
            spark->age = (i * 11) % 700;
        }
        BannerLine lines[2];
        lines[0].text = u"ALL ITEMS HOME";
        lines[0].font = &hud;
        lines[0].offset = -30;
        lines[1].text = u"42.0 SECONDS";
        lines[1].font = &hud;
        LayOutBanners(world, lines, 2, 900, 500, 3500, catalogue->widthPx, catalogue->heightPx);
        auto* tags = new CNameTags(&hud, 3000.0, kWidth, kHeight);
        const char16_t* names[] = {u"Ada", u"Bo", u"Cy", u"Dee"};
        for (int32_t seat = 0; seat < roster.SeatCount(); ++seat) tags->AddTag(roster.Seat(seat).ship, names[seat & 3], 0xF2B33D);
        tags->age = 1000.0;
        world.lists[kListText].AddTail(tags);
        g_FrameBlend() = 1.0;
        ready = true;
    }
};

BusyLevel& Level() {
    static BusyLevel level;
    return level;
}

void DrawHud(const FontAtlas& hud, const QuadTarget& target) {
    hud.DrawQuads(target, 16, 12, u"TIME 12.3   DRUMS 1/4   BEST 40.2", 0x3DB3F2, kAlignLeft, kStyleShadow, 0, 255);
    hud.DrawQuads(target, kWidth - 16, 12, u"PLAYERS 4", 0xF8F6F4, kAlignRight, kStyleOutline, 0, 255);
}

void QuadFrame(benchmark::State& state) {
    BusyLevel& level = Level();
    if (!level.ready) {
        state.SkipWithError("the first built-in level could not be built");
        return;
    }
    RecordingQuadRenderer renderer;
    renderer.keepVertices = false;
    SetFontRenderer(&renderer);
    Surface plane = g_AtlasPlane().DescribeSurface();
    GpuTexture* atlas = renderer.CreateTexture(plane);
    const Rect view{0, 0, kWidth, kHeight};
    const auto frame = [&] {
        renderer.BeginFrame(kWidth, kHeight, 0.0f, kWidth, kHeight);
        const QuadTarget target{&renderer.Batch(), atlas, 2};
        level.world.DrawQuads(target, 0, 0, view);
        renderer.BeginScreenPass();
        DrawHud(level.hud, QuadTarget{&renderer.Batch(), atlas, 1});
        renderer.EndFrame(nullptr);
    };
    frame();  // the first frame makes the font textures
    const uint64_t rasters = plat::font::GlyphRasterCount();
    const uint64_t fontUploads = FontAtlasTextureUploads();
    renderer.ClearStats();
    for (auto _ : state) frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["draw_calls"] = renderer.Stats().drawCalls / frames;
    state.counters["quads"] = renderer.Stats().quads / frames;
    state.counters["uploads_after_first"] = static_cast<double>(renderer.Stats().textureUploads);
    state.counters["font_uploads_after_first"] = static_cast<double>(FontAtlasTextureUploads() - fontUploads);
    state.counters["glyph_bakes_after_first"] = static_cast<double>(plat::font::GlyphRasterCount() - rasters);
    renderer.ReleaseTexture(atlas);
    SetFontRenderer(nullptr);
}
BENCHMARK(QuadFrame)->Unit(benchmark::kMillisecond);

void SoftwareFrame(benchmark::State& state) {
    BusyLevel& level = Level();
    if (!level.ready) {
        state.SkipWithError("the first built-in level could not be built");
        return;
    }
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    Surface surface;
    surface.Init(pixels.data(), kWidth, kHeight, 0);
    Surface plane = g_AtlasPlane().DescribeSurface();
    const Rect view{0, 0, kWidth, kHeight};
    const uint64_t rasters = plat::font::GlyphRasterCount();
    for (auto _ : state) {
        level.world.DrawSoftware(&surface, &plane, 0, 0, view);
        level.hud.DrawStyled(&surface, 16, 12, u"TIME 12.3   DRUMS 1/4   BEST 40.2", 0x3DB3F2, kAlignLeft, kStyleShadow, 0,
                             255);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["glyph_bakes"] = static_cast<double>(plat::font::GlyphRasterCount() - rasters);
}
BENCHMARK(SoftwareFrame)->Unit(benchmark::kMillisecond);

// The world's quads round the flown ship and a line of HUD text, drawn and presented on the GL.
void GlWorldFrame(benchmark::State& state, int32_t width, int32_t height) {
    glflight::Flight flight(u"containment");
    if (!flight.ready) {
        state.SkipWithError("containment could not be built");
        return;
    }
    glflight::GlWindow gl(width, height);
    if (!gl.Ready()) {
        state.SkipWithError(("no GL window (run under xvfb-run): " + gl.error).c_str());
        return;
    }
    GlQuadRenderer& renderer = *gl.renderer;
    SetFontRenderer(&renderer);
    FontAtlas hud;
    const std::u16string file = plat::Utf8ToUtf16(BuildFolder() + "/fyq-hud.ttf");
    const char16_t* faces[] = {u"Courier New"};
    if (hud.BakeFirstAvailable(file.c_str(), faces, 1, 22, true) < 0) {
        state.SkipWithError("the HUD font could not be baked");
        SetFontRenderer(nullptr);
        return;
    }
    Surface plane = g_AtlasPlane().DescribeSurface();
    GpuTexture* atlas = renderer.CreateTexture(plane);
    const Rect view{0, 0, width, height};
    const auto frame = [&] {
        const CShipSprite* ship = flight.pilot.ship;
        const int32_t left = std::clamp(int32_t(ship->x) - width / 2, 0, std::max(flight.catalogue->widthPx - width, 0));
        const int32_t top = std::clamp(int32_t(ship->y) - height / 2, 0, std::max(flight.catalogue->heightPx - height, 0));
        renderer.BeginFrame(width, height, 0.0f, width, height);
        flight.world->DrawQuads(QuadTarget{&renderer.Batch(), atlas, 2}, -left, -top, view);
        renderer.BeginScreenPass();
        hud.DrawQuads(QuadTarget{&renderer.Batch(), atlas, 1}, 16, 12, u"TIME 12.3   DRUMS 1/4   BEST 40.2", 0x3DB3F2,
                      kAlignLeft, kStyleShadow, 0, 255);
        renderer.EndFrame(nullptr);
    };
    frame();  // the first frame makes the font textures
    renderer.ClearStats();
    glflight::TimeFrames(state, flight, renderer, frame);
    state.counters["quads"] = renderer.Stats().quads / double(state.iterations());
    renderer.ReleaseTexture(atlas);
    SetFontRenderer(nullptr);
}

// The game itself, made once for every size.
using Game = fyqbench::ShownGame;

Game& TheGame() {
    static Game game("fyq-game-frame-bench");
    return game;
}

// The level started as the level select starts it, in a window of the asked size, and handed to
// the pilot; false when it cannot be.
bool StartFlight(fyqtest::RoutePilot& pilot, int32_t width, int32_t height) {
    BackdropDisabled = true;
    StopBackdropRun();
    const CLevelObject* level = TheCatalogue().FindLevel(u"containment");
    if (!level) return false;
    RunSeed() = glflight::kSeed;
    g_ViewHost.placement->width = width;
    g_ViewHost.placement->height = height;
    PlayChosenLevel(level->number);
    if (FrontEndState != kStateFlying) return false;
    pilot = fyqtest::RoutePilot();
    pilot.ship = g_RunRoster.LocalShip();
    pilot.drum = g_RunRoster.LocalTowedObject();
    if (!pilot.drum && g_RunRoster.ItemCount() > 0) pilot.drum = g_RunRoster.Item(0);
    if (!pilot.ship || !pilot.drum) return false;
    pilot.ship->SetInputSource(&pilot);
    return true;
}

void EndFlight(fyqtest::RoutePilot& pilot) {
    if (pilot.ship) pilot.ship->SetInputSource(nullptr);
    CloseLevel(kStateMainMenu);
}

double Mean(const std::vector<double>& values) {
    double sum = 0.0;
    for (double v : values) sum += v;
    return values.empty() ? 0.0 : sum / double(values.size());
}

// The main loop's own frames over a stretch of the flight: the interval from one presented frame
// to the next, and the process's CPU time over it, under the counters' prefix.
void TimeTheLoop(benchmark::State& state, Game& game, int32_t frames, const std::string& prefix) {
    QuadRenderer& renderer = *g_ViewHost.renderer;
    // The steps stepped by hand before left the world's clock behind: a run that has to make up
    // that much time is paused by the loop.
    g_World.ResetClock();
    std::vector<double> wall, cpu;
    int32_t seen = renderer.Stats().frames;
    auto last = std::chrono::steady_clock::now();
    double lastCpu = glflight::ProcessCpuMs();
    const auto giveUp = last + std::chrono::seconds(60);
    while (int32_t(wall.size()) < frames && FrontEndState == kStateFlying && !RunPaused &&
           std::chrono::steady_clock::now() < giveUp) {
        if (!game.Pass()) break;
        if (renderer.Stats().frames == seen) continue;
        seen = renderer.Stats().frames;
        const auto now = std::chrono::steady_clock::now();
        const double nowCpu = glflight::ProcessCpuMs();
        wall.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        cpu.push_back(nowCpu - lastCpu);
        last = now;
        lastCpu = nowCpu;
    }
    state.counters[prefix + "frames"] = double(wall.size());
    state.counters[prefix + "interval_ms_p50"] = glflight::Percentile(wall, 0.5);
    state.counters[prefix + "interval_ms_p99"] = glflight::Percentile(wall, 0.99);
    state.counters[prefix + "cpu_ms_mean"] = Mean(cpu);
}

void GameFrame(benchmark::State& state, int32_t width, int32_t height) {
    Game& game = TheGame();
    if (!game.ready) {
        state.SkipWithError("no game window (run under xvfb-run)");
        return;
    }
    fyqtest::RoutePilot pilot;
    if (!StartFlight(pilot, width, height)) {
        state.SkipWithError("containment could not be started");
        EndFlight(pilot);
        return;
    }
    auto* gl = dynamic_cast<GlQuadRenderer*>(g_ViewHost.renderer.get());
    if (gl == nullptr || RendererKind != 1) {
        state.SkipWithError("the game is not drawing through the GL quad renderer");
        EndFlight(pilot);
        return;
    }
    Catalogue& catalogue = TheCatalogue();
    // The frame's own work: no wait for the display's refresh, which would pace every frame.
    const bool frameWait = FrameWaitOn();
    SetFrameWait(false);
    const auto frame = [&] {
        SetHudOverlay(FrontEnd().UpdateHud());
        PresentGameFrame(&catalogue, FrontEnd().Overlay());
    };
    frame();  // the first frame makes the font textures
    gl->ClearStats();
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t i = 0; i < glflight::kStepsPerFrame; ++i) g_World.Advance(kStepMs, &catalogue, LevelMask());
        const double cpuStart = glflight::ProcessCpuMs();
        const auto start = std::chrono::steady_clock::now();
        state.ResumeTiming();
        frame();
        gl->Finish();
        state.PauseTiming();
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpu.push_back(glflight::ProcessCpuMs() - cpuStart);
        state.ResumeTiming();
    }
    state.counters["frame_ms_p50"] = glflight::Percentile(wall, 0.5);
    state.counters["frame_ms_p99"] = glflight::Percentile(wall, 0.99);
    state.counters["cpu_ms_p50"] = glflight::Percentile(cpu, 0.5);
    state.counters["cpu_ms_mean"] = Mean(cpu);
    int32_t viewWidth = 0, viewHeight = 0;
    g_ViewHost.ViewSize(TheCatalogue().level, viewWidth, viewHeight);
    state.counters["view_width"] = viewWidth;
    state.counters["view_height"] = viewHeight;
    state.counters["quads"] = gl->Stats().quads / double(state.iterations());
    state.counters["draw_calls"] = gl->Stats().drawCalls / double(state.iterations());
    state.counters["frames_skipped"] = gl->Stats().framesSkipped;
    state.counters["software_rasteriser"] = gl->SoftwareRasteriser() ? 1.0 : 0.0;
    // The check: the loop itself, first unpaced as the frames above, then with its frame wait.
    TimeTheLoop(state, game, 300, "loop_");
    SetFrameWait(frameWait);
    TimeTheLoop(state, game, 300, "loop_waiting_");
    state.SetLabel("the game's frame: HUD update, tiles, sprites, HUD text, swap, glFinish; not the world's steps "
                   "nor the wait for the display (loop_: the main loop's own passes, steps included)");
    EndFlight(pilot);
}

const bool kGlRegistered = [] {
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const std::string name = "GlWorldFrame/containment/" + std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(name.c_str(), [w, h](benchmark::State& s) { GlWorldFrame(s, w, h); })
            ->Iterations(glflight::kFrames)
            ->Unit(benchmark::kMillisecond);
    }
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const std::string name = "GameFrame/containment/" + std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(name.c_str(), [w, h](benchmark::State& s) { GameFrame(s, w, h); })
            ->Iterations(glflight::kFrames)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
