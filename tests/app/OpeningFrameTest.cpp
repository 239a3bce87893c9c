// The first built-in level's opening frame drawn into a software surface the way a flown run
// draws it: the tile layer, then the world's passes, then a line of HUD text. The pixels that
// must be there are checked, and the frame is written beside the build as a picture to look at.
#include <gtest/gtest.h>

#include <string>

#include "platform/PngWriter.h"
#include "support/FirstLevelFrame.h"
#include "support/SurfaceBlock.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

using Frame = test_support::SurfaceBlock;

// Pixels inside the rectangle whose colour differs between two frames.
int32_t Differences(const Frame& a, const Frame& b, const Rect& r) {
    int32_t n = 0;
    for (int32_t y = std::max(0, r.top); y < std::min(kHeight, r.bottom); ++y)
        for (int32_t x = std::max(0, r.left); x < std::min(kWidth, r.right); ++x)
            n += ((a.At(x, y) ^ b.At(x, y)) & 0xFFFFFFu) != 0;
    return n;
}

Rect Around(CGraphicObject* sprite, int32_t viewX, int32_t viewY, int32_t r) {
    const int32_t cx = static_cast<int32_t>(sprite->x) + viewX, cy = static_cast<int32_t>(sprite->y) + viewY;
    return Rect{cx - r, cy - r, cx + r, cy + r};
}

class OpeningFrame : public ::testing::Test {
protected:
    void SetUp() override { level.SetUp(); }
    void TearDown() override { level.TearDown(); }
    test_support::FirstLevelFrame level;
};

TEST_F(OpeningFrame, ShowsTilesShipDrumAndHudText) {
    ASSERT_TRUE(level.ready);
    int32_t viewX = 0, viewY = 0;
    level.ViewOffset(kWidth, kHeight, viewX, viewY);
    Surface plane = g_AtlasPlane().DescribeSurface();

    Frame tiles(kWidth, kHeight, 0xFF000000u), full(kWidth, kHeight, 0xFF000000u);
    level.DrawTiles(tiles.surface, viewX, viewY);
    level.DrawTiles(full.surface, viewX, viewY);
    level.world.DrawSoftware(&full.surface, &plane, viewX, viewY, Rect{0, 0, kWidth, kHeight});
    level.hud.DrawStyled(&full.surface, test_support::kHudX, test_support::kHudY, test_support::kHudLine,
                         test_support::kHudColour, kAlignLeft, kStyleShadow, 0, 255);

    std::string message;
    const std::string picture = std::string(FYQ_BUILD_DIR) + "/opening-frame-software.png";
    EXPECT_TRUE(plat::WritePngFile(plat::Utf8ToUtf16(picture), full.words.data(), kWidth, kHeight, kWidth, message))
        << picture << " " << message;

    // Tile edges: rock and open cave both in view, and the rock drawn where the level is solid.
    int32_t solid = 0, open = 0, solidDrawn = 0;
    for (int32_t y = 0; y < kHeight; y += 7) {
        for (int32_t x = 0; x < kWidth; x += 7) {
            const bool isSolid = IsLevelPixelSolid(g_AtlasPlane(), level.catalogue->grid, level.catalogue->widthCells,
                                                   level.catalogue->heightCells, x - viewX, y - viewY);
            solid += isSolid;
            open += !isSolid;
            solidDrawn += isSolid && (tiles.At(x, y) & 0xFFFFFFu) != 0;
        }
    }
    EXPECT_GT(solid, 100);
    EXPECT_GT(open, 100);
    EXPECT_GT(solidDrawn, solid * 9 / 10);

    // The ship and its drum cover pixels where they stand.
    ASSERT_NE(level.Drum(), nullptr);
    EXPECT_GT(Differences(full, tiles, Around(level.Ship(), viewX, viewY, 20)), 150) << "ship";
    EXPECT_GT(Differences(full, tiles, Around(level.Drum(), viewX, viewY, 20)), 150) << "drum";

    // HUD text: its box holds text-coloured pixels.
    const Rect textBox{test_support::kHudX, test_support::kHudY,
                       test_support::kHudX + level.hud.MeasureText(test_support::kHudLine),
                       test_support::kHudY + level.hud.lineHeight};
    EXPECT_GT(Differences(full, tiles, textBox), 200) << "HUD text";
    int32_t amber = 0;
    for (int32_t y = textBox.top; y < textBox.bottom; ++y)
        for (int32_t x = textBox.left; x < textBox.right; ++x) amber += (full.At(x, y) & 0xFFFFFFu) == 0xF2B33Du;
    EXPECT_GT(amber, 50);
}

}  // namespace
