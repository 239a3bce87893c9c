// The quad batch and the view host. Batch building in quads per second; a busy frame of the
// first built-in level at 1280 x 720 through the view host on the recording renderer (draw
// calls must equal the runs of texture, blend and shader; no atlas upload after the first
// frame); the same frame through the software surface, on one core; both again with the level's
// tileset grown to the most tiles its reader takes, the level's own last; and whole frames of a
// containment flight on the real GL at 1280 x 720 and 1920 x 1080, rasterisation included
// (those need a display: run under xvfb-run).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "content/Tileset.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "GlFlight.h"
#include "render/GlQuadRenderer.h"
#include "support/RecordingQuadRenderer.h"
#include "render/ViewHost.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/LevelArt.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

void BatchBuilding(benchmark::State& state) {
    RecordingQuadRenderer renderer;
    renderer.keepVertices = false;
    renderer.BeginFrame(kWidth, kHeight, 0.0f, 0, 0);
    const GpuTexture* white = renderer.WhiteTexture();
    std::vector<Quad> quads(4096);
    for (size_t i = 0; i < quads.size(); ++i) {
        Quad& q = quads[i];
        q.centreX = float(i % 1280);
        q.centreY = float(i % 720);
        q.width = q.height = 16.0f;
        q.sourceWidth = q.sourceHeight = 1.0f;
        q.angle = (i % 3 == 0) ? 0.0f : float(i) * 0.01f;  // two in three turned
    }
    for (auto _ : state) {
        for (const Quad& q : quads) renderer.Batch().AddQuad(white, BlendMode::Alpha, ShaderKind::Colour, q);
        renderer.Batch().Flush();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(quads.size()));
}
BENCHMARK(BatchBuilding);

struct FirstLevel {
    std::unique_ptr<Catalogue> catalogue;
    World world;
    RunRoster roster;
    bool ready = false;

    FirstLevel() {
        BuildTrigTables();
        SetWorldSoundOutput(nullptr);
        const std::string levels = plat::Utf16ToUtf8(plat::ProgramFolder()) + "/../levels";
        catalogue = std::make_unique<Catalogue>(std::vector<CTString>{CTString(plat::Utf8ToUtf16(levels))});
        const auto* first = static_cast<const CLevelObject*>(catalogue->levels.GetHead());
        CTString art;
        if (first == nullptr || !catalogue->LoadLevel(first) ||
            !LoadLevelArt(&catalogue->CurrentTileset(), &catalogue->PackAt(catalogue->current).context, art) ||
            !BuildLevelCollisionField(catalogue.get(), g_AtlasPlane().edges.data()) ||
            BuildRunWorld(&world, catalogue.get(), 4, roster) < 1)
            return;
        SpawnLevelMovers(&world, catalogue.get());
        for (int32_t i = 0; i < 600; ++i) {  // exhaust all over the view
            auto* spark = static_cast<CSmallSprite*>(world.CreateSprite(2, 0));
            spark->x = spark->previousX = 100 + (i * 37) % 1100;
            spark->y = spark->previousY = 100 + (i * 53) % 600;
            spark->lifetime = 700;
            spark->age = (i * 11) % 700;
        }
        g_FrameBlend() = 1.0;
        ready = true;
    }
};

FirstLevel& Level() {
    static FirstLevel level;
    return level;
}

// The level's tileset with tiles of ids its grid never holds put before its own, up to the most
// the tileset reader takes: every cell's tile is found past all of them, or not at all.
const Tileset& MostTiles(FirstLevel& level) {
    static Tileset most = [&] {
        Tileset grown = level.catalogue->CurrentTileset();
        std::vector<bool> taken(65536, false);
        for (uint16_t cell : level.catalogue->level.grid) taken[cell] = true;
        for (const TilesetTile& tile : grown.tiles) taken[size_t(tile.id) & 0xFFFF] = true;
        std::vector<TilesetTile> before;
        for (int32_t id = 65535; id >= 0 && before.size() + grown.tiles.size() < size_t(kMaxTilesetTiles); --id) {
            if (taken[size_t(id)]) continue;
            TilesetTile tile = grown.tiles.front();
            tile.id = id;
            before.push_back(tile);
        }
        grown.tiles.insert(grown.tiles.begin(), before.begin(), before.end());
        return grown;
    }();
    return most;
}

std::unique_ptr<ViewHost> MakeHost(FirstLevel& level, bool mostTiles = false) {
    auto host = std::make_unique<ViewHost>();
    host->clientWidth = kWidth;
    host->clientHeight = kHeight;
    host->world = &level.world;
    host->tileset = mostTiles ? &MostTiles(level) : &level.catalogue->CurrentTileset();
    host->cameraTarget = level.roster.Seat(0).ship;
    host->renderer = std::make_unique<RecordingQuadRenderer>();
    return host;
}

// Runs a draw call could have shared with the one before: same state and room left.
int32_t NeedlessSplits(const std::vector<RecordedRun>& runs) {
    int32_t splits = 0;
    for (size_t i = 1; i < runs.size(); ++i) {
        const RecordedRun& a = runs[i - 1];
        const RecordedRun& b = runs[i];
        if (a.texture == b.texture && a.blend == b.blend && a.kind == b.kind && a.screenPass == b.screenPass &&
            a.vertexCount < kBatchVertexCapacity)
            ++splits;
    }
    return splits;
}

void ViewHostQuadFrame(benchmark::State& state) {
    FirstLevel& level = Level();
    if (!level.ready) {
        state.SkipWithError("the first built-in level could not be built");
        return;
    }
    RendererKind = 1;
    auto host = MakeHost(level, state.range(0) != 0);
    auto& recorder = static_cast<RecordingQuadRenderer&>(*host->renderer);
    recorder.keepVertices = false;
    host->PresentFrame(&level.catalogue->level);  // the first frame uploads the atlas
    recorder.ClearStats();
    int32_t splits = 0;
    for (auto _ : state) {
        recorder.runs.clear();
        host->PresentFrame(&level.catalogue->level);
        splits += NeedlessSplits(recorder.runs);
    }
    const double frames = double(state.iterations());
    state.counters["draw_calls"] = recorder.Stats().drawCalls / frames;
    state.counters["quads"] = recorder.Stats().quads / frames;
    state.counters["needless_splits"] = splits;
    state.counters["atlas_uploads_after_first"] = recorder.Stats().textureUploads;
    host->ReleaseRenderer();
}
BENCHMARK(ViewHostQuadFrame)->ArgName("most_tiles")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ViewHostSoftwareFrame(benchmark::State& state) {
    FirstLevel& level = Level();
    if (!level.ready) {
        state.SkipWithError("the first built-in level could not be built");
        return;
    }
    RendererKind = 0;
    auto host = MakeHost(level, state.range(0) != 0);
    for (auto _ : state) host->PresentFrame(&level.catalogue->level);
    RendererKind = 1;
    host->ReleaseRenderer();
}
BENCHMARK(ViewHostSoftwareFrame)->ArgName("most_tiles")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole frame on the real GL while containment is flown: the view host places the camera on
// the ship, draws tiles and world, and presents; the clock stops after glFinish.
void ViewHostGlFrame(benchmark::State& state, int32_t width, int32_t height) {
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
    RendererKind = 1;
    GlQuadRenderer& renderer = *gl.renderer;
    ViewHost host;
    host.window = gl.window.get();
    host.world = flight.world.get();
    host.tileset = &flight.catalogue->CurrentTileset();
    host.cameraTarget = flight.pilot.ship;
    host.renderer = std::move(gl.renderer);
    const ::Level* level = &flight.catalogue->level;
    host.PresentFrame(level);  // the first frame uploads the atlas
    renderer.ClearStats();
    glflight::TimeFrames(state, flight, renderer, [&] { host.PresentFrame(level); });
    state.counters["draw_calls"] = renderer.Stats().drawCalls / double(state.iterations());
    host.ReleaseRenderer();
}

const bool kGlRegistered = [] {
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const std::string name = "ViewHostGlFrame/containment/" + std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(name.c_str(), [w, h](benchmark::State& s) { ViewHostGlFrame(s, w, h); })
            ->Iterations(glflight::kFrames)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
