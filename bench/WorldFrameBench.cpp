// A busy frame of the first built-in level at 1920 x 1080: the world's quad pass with exhaust,
// banners and name tags, plus HUD text, through the recording renderer; and the same frame in
// software. Counters: draw calls and quads a frame, and the glyph rasterisations and texture
// uploads after the first frame (both must stay 0).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "app/WorldBanners.h"
#include "content/Catalogue.h"
#include "platform/Font.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "render/FontAtlas.h"
#include "render/RecordingQuadRenderer.h"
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
        if (!BuildLevelCollisionField(&catalogue->level, g_AtlasPlane.edges.data())) return;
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
        g_FrameBlend = 1.0;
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
    Surface plane = g_AtlasPlane.DescribeSurface();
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
    Surface plane = g_AtlasPlane.DescribeSurface();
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

}  // namespace
