// What a frame of a level draws is bounded whatever its pack's numbers say: a room of a pack of the
// test's own, laid out with the deep field's tileset given one more object, a decoration of the
// whole objects picture (640 x 160), stacked at the ship's start. Loaded and started as the game
// starts a level, and drawn by a view host of the game's on the recording quad renderer (whose
// quads are measured here) and on the software back buffer: a few such decorations are all drawn,
// and nine thousand draw no more than the frame's allowance, ship and drum among them. The same
// room with the deep field's own steam jet, or with ten jets throwing puffs of the largest size a
// tileset gives for as long as it gives, flown until the burst lists hold all a vent throws: the
// jet's puffs are all drawn, and the big jets' draw no more than each renderer's allowance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/LevelFlight.h"
#include "content/Tileset.h"
#include "content/DataFolders.h"
#include "platform/Text.h"
#include "render/ViewHost.h"
#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/RecordingQuadRenderer.h"
#include "support/ScratchPack.h"
#include "world/CollisionField.h"
#include "world/EffectParticles.h"
#include "world/World.h"
#include "world/WorldDrawing.h"
#include "world/WorldSound.h"

namespace frame_draw_budget {

namespace fs = std::filesystem;

constexpr int32_t kViewWidth = 960;
constexpr int32_t kViewHeight = 640;
constexpr double kSlabArea = 640.0 * 160.0;
constexpr char kSlab[] = R"({"name": "slab", "image": "objects", "src": [0, 0, 640, 160], "layer": "under"}, )";
// A jet always blowing smoke as large, as many and as long-lived as a particle row may ask for.
const std::string kBigJet =
    R"({"name": "big-jet", "tile": 54, "layer": "under", "vent": {"every": 1000, "rest": 0, "warn": 0, "blow": 1000,)"
    R"( "reach": 320, "spread": 16, "push": 0.002, "mouth": [0, -20], "idle": 1.0, "emit": {"smoke": {"count": )" +
    std::to_string(kParticleRowMostCount) + R"(, "size": 4096, "endSize": 4096, "speed": 0.32, "life": 600000,)"
    R"( "from": "#F0F0EC", "to": "#6A7078", "opacity": 0.5, "drag": 0.004, "layer": "over"}}}}, )";

// The pack's levels: a 30 x 20 room with its ship and drum, and slabs stacked where the ship starts.
std::string SlabRoom(const std::string& id, int slabs) {
    std::string things = R"({"type": "ship", "pos": [640, 480]}, {"type": "drum", "pos": [900, 480]})";
    for (int i = 0; i < slabs; ++i) things += R"(, {"type": "slab", "pos": [640, 480]})";
    return fyqtest::RoomLevel(id, 30, 20, {}, things);
}

// The room with jets of the type in a row through the ship's start.
std::string JetRoom(const std::string& id, const std::string& type, int jets) {
    std::string things = R"({"type": "ship", "pos": [640, 480]}, {"type": "drum", "pos": [900, 480]})";
    for (int i = 0; i < jets; ++i)
        things += R"(, {"type": ")" + type + R"(", "pos": [)" + std::to_string(400 + 60 * i) + ", 560]}";
    return fyqtest::RoomLevel(id, 30, 20, {}, things);
}

// A co-operative room of the deep field's drums, all stacked where the ship starts, turned.
std::string DrumRoom(const std::string& id, int drums) {
    std::string things = R"({"type": "ship", "pos": [640, 480]})";
    for (int i = 0; i < drums; ++i) things += R"(, {"type": "drum", "pos": [640, 480], "dir": 32})";
    std::string text = fyqtest::RoomLevel(id, 30, 20, {}, things);
    text.replace(text.find("\"tileset\""), 0, "\"mode\": \"coop\", ");
    return text;
}

void ListTheSlabPack() {
    fyqtest::PointTheGameAtTheBuild();
    static const std::string pack = [] {
        const fs::path folder = fs::path(fyqtest::MakeScratchFolder("slab-pack")) / "slabs";
        EXPECT_TRUE(fyqtest::MakeScratchPack(folder, fs::path(FYQ_BUILD_DIR) / "packs" / "deepfield",
                                             "2e6a9c41-7b3d-4f85-a0c2-9d1e5b7f3a68",
                                             {{"slabs-3", SlabRoom("slabs-3", 3)},
                                              {"slabs-9998", SlabRoom("slabs-9998", 9998)},
                                              {"one-steam-jet", JetRoom("one-steam-jet", "steam-jet", 1)},
                                              {"big-jets", JetRoom("big-jets", "big-jet", 10)},
                                              {"drums-250", DrumRoom("drums-250", 250)}}));
        // The tileset gives the slab the whole objects picture, drawn under the bodies.
        EXPECT_TRUE(fyqtest::AddTilesetObjects(folder, kSlab + kBigJet));
        return folder.string();
    }();
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    paths.push_back(CTString(plat::Utf8ToUtf16(pack)));
    TheCatalogue().Reload(paths);
}

// Twice the area of the triangle.
double Cross(const QuadVertex& a, const QuadVertex& b, const QuadVertex& c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

struct QuadsDrawn {
    int32_t slabs = 0;  // quads of a slab's size
    int32_t others = 0;
    double othersArea = 0.0;  // in view pixels
};

// The picture quads of the world pass: textured from the atlas and blended (the tiles are opaque).
QuadsDrawn Measure(const RecordingQuadRenderer& renderer) {
    QuadsDrawn drawn;
    for (const RecordedRun& run : renderer.runs) {
        if (run.screenPass || run.blend != BlendMode::Alpha || run.kind != ShaderKind::Colour) continue;
        for (size_t i = 0; i + 6 <= run.vertices.size(); i += 6) {
            // Two triangles on the doubled canvas: a quarter of their area is view pixels.
            const double area =
                (Cross(run.vertices[i], run.vertices[i + 1], run.vertices[i + 2]) +
                 Cross(run.vertices[i + 3], run.vertices[i + 4], run.vertices[i + 5])) / 2.0 / 4.0;
            if (std::fabs(area - kSlabArea) < 1.0) {
                ++drawn.slabs;
            } else {
                ++drawn.others;
                drawn.othersArea += area;
            }
        }
    }
    return drawn;
}

class FrameDrawBudget : public ::testing::Test {
protected:
    ViewHost host;
    int32_t savedKind = 1;

    void SetUp() override {
        savedKind = RendererKind;
        // The debugger output (what the author of a level is told) to the error output.
        ::setenv("FYQ_DEBUG_OUTPUT", "-", 1);
        SetWorldSoundOutput(nullptr);
        ListTheSlabPack();
        host.clientWidth = kViewWidth;
        host.clientHeight = kViewHeight;
        host.world = &g_World;
        host.renderer = std::make_unique<RecordingQuadRenderer>();
        g_FrameBlend() = 1.0;
    }
    void TearDown() override {
        host.ReleaseRenderer();
        ::unsetenv("FYQ_DEBUG_OUTPUT");
        RendererKind = savedKind;
        ReleaseRunWorld();
        ReloadCatalogue();
    }
    RecordingQuadRenderer& Recorder() { return static_cast<RecordingQuadRenderer&>(*host.renderer); }

    // The level loaded and started for one seat as the game starts it, the camera on the ship.
    void Start(const char16_t* id) {
        Catalogue& catalogue = TheCatalogue();
        CLevelObject* level = catalogue.FindLevel(id);
        ASSERT_NE(level, nullptr);
        CTString why;
        ASSERT_TRUE(LoadLevelForFlight(level, &why)) << plat::Utf16ToUtf8(why.View());
        ASSERT_TRUE(BuildLevelCollisionField(&catalogue, LevelMask()));
        PlayerCount = 1;
        AttachPlayers(1, 0, nullptr);
        host.tileset = &catalogue.CurrentTileset();
        host.cells = catalogue.grid;
        host.cameraX = 640;
        host.cameraY = 480;
    }
    bool Present() { return host.PresentFrame(&TheCatalogue().level); }
    // Flies until the burst lists hold at least `particles`, or for `most` steps.
    void FlyUntilTheListsHold(int32_t particles, int32_t most) {
        for (int32_t step = 0; step < most && g_World.CountBurstParticles() < particles; ++step)
            g_World.Advance(kStepMs, &TheCatalogue(), LevelMask());
    }
};

// The puff quads of the world pass, and the view pixels they cover.
QuadsDrawn MeasurePuffs(const RecordingQuadRenderer& renderer) {
    QuadsDrawn drawn;
    for (const RecordedRun& run : renderer.runs) {
        if (run.screenPass || run.kind != ShaderKind::Puff) continue;
        for (size_t i = 0; i + 6 <= run.vertices.size(); i += 6) {
            ++drawn.others;
            drawn.othersArea += (Cross(run.vertices[i], run.vertices[i + 1], run.vertices[i + 2]) +
                                 Cross(run.vertices[i + 3], run.vertices[i + 4], run.vertices[i + 5])) / 2.0 / 4.0;
        }
    }
    return drawn;
}

TEST_F(FrameDrawBudget, AFewLargeDecorationsAreAllDrawnInBothRenderers) {
    ASSERT_NO_FATAL_FAILURE(Start(u"slabs-3"));
    RendererKind = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Present());
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("more than it can draw"), std::string::npos);
    EXPECT_EQ(Measure(Recorder()).slabs, 3);
    EXPECT_EQ(Measure(Recorder()).others, 2) << "the ship and the drum";
    EXPECT_EQ(LastWorldPicturesDrawn().count, 5) << "three slabs, the ship and the drum";

    RendererKind = 0;
    ASSERT_TRUE(Present());
    EXPECT_EQ(LastWorldPicturesDrawn().count, 5) << "three slabs, the ship and the drum";
    EXPECT_GE(LastWorldPicturesDrawn().reach, 3 * kSlabArea);
}

TEST_F(FrameDrawBudget, AStackOfLargeDecorationsDrawsNoMoreThanTheFramesAllowance) {
    ASSERT_NO_FATAL_FAILURE(Start(u"slabs-9998"));
    const double view = double(kViewWidth) * kViewHeight;

    RendererKind = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Present());
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("FYQ: the frame holds 10000 pictures of scenery and bodies, more than it can draw: every "),
              std::string::npos)
        << told;
    const QuadsDrawn quads = Measure(Recorder());
    EXPECT_GT(quads.slabs, 0) << "the stack is still seen";
    EXPECT_LE(quads.slabs * kSlabArea, kSpriteCoverage * view) << quads.slabs << " slabs of the 9998 drawn";
    EXPECT_EQ(quads.others, 2) << "the ship and the drum are drawn whatever the frame holds";
    EXPECT_LT(quads.othersArea, 2 * 96.0 * 96.0);
    EXPECT_EQ(quads.slabs + quads.others, LastWorldPicturesDrawn().count);

    // The software frame weighs the pictures against the whole back buffer it draws on; the
    // author was told once.
    RendererKind = 0;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Present());
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("more than it can draw"), std::string::npos);
    const WorldPicturesDrawn& drawn = LastWorldPicturesDrawn();
    EXPECT_GT(drawn.count, 2);
    EXPECT_GE(drawn.area, view) << "the back buffer holds the view";
    EXPECT_LE(drawn.count - 2, int32_t(kSpriteCoverage * drawn.area / kSlabArea));
    EXPECT_LE(drawn.reach, kSpriteCoverage * drawn.area + 2 * 96.0 * 96.0);
}

TEST_F(FrameDrawBudget, AJetsPuffsAreAllDrawnInBothRenderers) {
    ASSERT_NO_FATAL_FAILURE(Start(u"one-steam-jet"));
    FlyUntilTheListsHold(40, 2000);
    const int32_t puffs = g_World.CountBurstParticles();
    ASSERT_GE(puffs, 40);

    RendererKind = 0;
    ASSERT_TRUE(Present());
    const WorldParticlesDrawn software = LastWorldParticlesDrawn();
    EXPECT_EQ(software.offered, puffs);
    EXPECT_EQ(software.count, puffs);
    EXPECT_EQ(software.stride, 1);
    EXPECT_GT(software.reach, 0.0) << "the puffs are in the picture";

    RendererKind = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Present());
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("effect particles"), std::string::npos);
    EXPECT_EQ(LastWorldParticlesDrawn().count, puffs);
    EXPECT_EQ(MeasurePuffs(Recorder()).others, puffs) << "a quad a puff";
}

// The ship is drawn whatever the frame holds, and so are a few loose drums, one for each ship a run
// may have; the rest of a co-operative level's drums are thinned as bodies are: on the software
// surface each turned drum weighs what its blit samples.
TEST_F(FrameDrawBudget, ACoOperativeLevelsHundredsOfDrumsAreThinnedAsBodiesAre) {
    ASSERT_NO_FATAL_FAILURE(Start(u"drums-250"));
    RendererKind = 0;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Present());
    const std::string told = testing::internal::GetCapturedStderr();
    const WorldPicturesDrawn drawn = LastWorldPicturesDrawn();
    EXPECT_NE(told.find("FYQ: the frame holds " + std::to_string(drawn.offered) +
                        " pictures of scenery and bodies, more than it can draw"),
              std::string::npos)
        << told;
    EXPECT_EQ(drawn.offered, 251);
    ASSERT_GT(drawn.stride, 1);
    // The ship, eight loose drums, and every stride-th of the others in view.
    const int32_t others = drawn.offered - 9;
    EXPECT_LE(drawn.count, 9 + (others + drawn.stride - 1) / drawn.stride);
    EXPECT_GE(drawn.count, 9 + others / drawn.stride);
}

TEST_F(FrameDrawBudget, TheLargestPuffsDrawNoMoreThanEachRenderersAllowance) {
    ASSERT_NO_FATAL_FAILURE(Start(u"big-jets"));
    FlyUntilTheListsHold(kVentParticleCap, 4000);
    ASSERT_GE(g_World.CountBurstParticles(), kVentParticleCap);
    const double view = double(kViewWidth) * kViewHeight;
    // A puff of the largest size covers the whole surface.
    const double screenfuls = double(kVentParticleCap);

    // The software surface: the puffs' boxes on the back buffer within its allowance of them. The
    // author is told.
    RendererKind = 0;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Present());
    const std::string told = testing::internal::GetCapturedStderr();
    const WorldParticlesDrawn software = LastWorldParticlesDrawn();
    EXPECT_NE(told.find("FYQ: the frame holds " + std::to_string(software.offered) +
                        " effect particles, more than it can draw: " + std::to_string(software.count) + " are drawn"),
              std::string::npos)
        << told;
    EXPECT_EQ(software.offered, g_World.CountBurstParticles());
    EXPECT_GT(software.count, 0) << "the smoke is still seen";
    // The back buffer holds the view and is less than twice it.
    EXPECT_GE(software.allowed, kSoftwareParticleCoverage * view);
    EXPECT_LE(software.reach, software.allowed);
    EXPECT_LE(software.reach, kSoftwareParticleCoverage * std::max(2.0 * view, kSoftwareParticleLeastArea));
    EXPECT_LE(software.count, int32_t(std::ceil(kSoftwareParticleCoverage)) + 1) << "of " << screenfuls;

    // The quads: each puff's quad cut to the view, within the view's allowance.
    RendererKind = 1;
    ASSERT_TRUE(Present());
    const QuadsDrawn quads = MeasurePuffs(Recorder());
    EXPECT_GT(quads.others, 0) << "the smoke is still seen";
    EXPECT_EQ(quads.others, LastWorldParticlesDrawn().count);
    EXPECT_LE(quads.others, int32_t(kParticleCoverage) + 1);
    EXPECT_LE(LastWorldParticlesDrawn().reach, kParticleCoverage * view);
}

}  // namespace frame_draw_budget
