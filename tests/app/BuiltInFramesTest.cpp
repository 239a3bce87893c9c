// Every built-in level draws all it holds: the frame's allowances for pictures and effect particles
// only thin out what a pack asks for past them. Each level is loaded as the game loads it, flown,
// and drawn by a view host of the game's on both renderers with its camera swept over the whole
// level; what each frame's pictures and particles reach is kept well within the allowance, so a
// moment of flight the sweep does not see still draws them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/LevelFlight.h"
#include "platform/Text.h"
#include "render/ViewHost.h"
#include "support/AppTestSupport.h"
#include "support/RecordingQuadRenderer.h"
#include "world/CollisionField.h"
#include "world/World.h"
#include "world/WorldDrawing.h"
#include "world/WorldSound.h"

namespace builtin_frames {

// The most of its allowance a built-in level's frame may reach.
constexpr double kShareOfAllowance = 0.5;

struct Worst {
    double pictures = 0.0;   // of the pictures' allowance
    double particles = 0.0;  // of the particles' allowance
    std::string where;
};

TEST(BuiltInFrames, EveryLevelDrawsAllItHoldsWellWithinTheFramesAllowances) {
    SetWorldSoundOutput(nullptr);
    fyqtest::PointTheGameAtTheBuild();
    ReloadCatalogue();
    const int32_t savedKind = RendererKind;
    Catalogue& catalogue = TheCatalogue();
    int32_t levels = 0;
    for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next) {
        auto* level = static_cast<CLevelObject*>(o);
        const std::string id = plat::Utf16ToUtf8(level->id.View());
        CTString why;
        ASSERT_TRUE(LoadLevelForFlight(level, &why)) << id << ": " << plat::Utf16ToUtf8(why.View());
        ASSERT_TRUE(BuildLevelCollisionField(&catalogue, LevelMask())) << id;
        ++levels;
        PlayerCount = 1;
        AttachPlayers(1, 0, nullptr);
        ViewHost host;
        host.clientWidth = 960;
        host.clientHeight = 640;
        host.world = &g_World;
        host.renderer = std::make_unique<RecordingQuadRenderer>();
        host.tileset = &catalogue.CurrentTileset();
        host.cells = catalogue.grid;
        g_FrameBlend() = 1.0;
        const int32_t width = catalogue.level.width * catalogue.level.tileSize;
        const int32_t height = catalogue.level.height * catalogue.level.tileSize;
        Worst worst;
        int32_t step = 0;
        // The vents' and rivers' particles build up over the first seconds.
        for (const int32_t at : {1, 300, 900, 1800}) {
            for (; step < at; ++step) g_World.Advance(kStepMs, &catalogue, LevelMask());
            for (int32_t y = 0; y <= height; y += host.clientHeight / 4)
                for (int32_t x = 0; x <= width; x += host.clientWidth / 4)
                    for (const int32_t kind : {0, 1}) {
                        host.cameraX = x;
                        host.cameraY = y;
                        RendererKind = kind;
                        ASSERT_TRUE(host.PresentFrame(&catalogue.level)) << id;
                        const WorldPicturesDrawn& pictures = LastWorldPicturesDrawn();
                        const WorldParticlesDrawn& particles = LastWorldParticlesDrawn();
                        const std::string here = id + " at step " + std::to_string(step) + ", camera " +
                                                 std::to_string(x) + "," + std::to_string(y) +
                                                 (kind ? ", quads" : ", software");
                        ASSERT_EQ(pictures.stride, 1) << here;
                        ASSERT_EQ(particles.stride, 1) << here;
                        ASSERT_EQ(pictures.count, pictures.offered) << here;
                        ASSERT_EQ(particles.count, particles.offered) << here;
                        const double pictureShare = pictures.reach / (kSpriteCoverage * pictures.area);
                        const double particleShare = particles.allowed > 0.0 ? particles.reach / particles.allowed : 0.0;
                        if (pictureShare > worst.pictures) worst = {pictureShare, worst.particles, here};
                        if (particleShare > worst.particles) worst = {worst.pictures, particleShare, here};
                    }
        }
        EXPECT_LE(worst.pictures, kShareOfAllowance) << worst.where;
        EXPECT_LE(worst.particles, kShareOfAllowance) << worst.where;
        host.ReleaseRenderer();
        ReleaseRunWorld();
    }
    RendererKind = savedKind;
    EXPECT_GT(levels, 30);
}

}  // namespace builtin_frames
