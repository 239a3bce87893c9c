// The count-in over the local ship of a session's run is set in the world's large face, outlined,
// and the box the name tags keep clear of is where its texts are drawn, edge by edge, wherever the
// level's edges move them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "app/WorldBanners.h"
#include "render/FontAtlas.h"
#include "support/SurfaceBlock.h"
#include "ui/UIFaces.h"
#include "world/RunState.h"
#include "world/TextSprite.h"
#include "world/World.h"

namespace {

constexpr int32_t kLevelWidth = 1200;
constexpr int32_t kLevelHeight = 900;
constexpr uint32_t kGround = 0x808080;

struct Drawn {
    Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};  // every pixel changed, right and bottom exclusive
    int32_t pixels = 0;
    int32_t dark = 0;  // darker than the ground on every channel: the outline
};

// Every count-in text shown for a ship at (x, y), drawn at every step of its rise on one picture.
Drawn DrawCountIn(double x, double y) {
    g_FrameBlend() = 1.0;
    test_support::SurfaceBlock picture(kLevelWidth, kLevelHeight, kGround);
    World world;
    for (int32_t seconds : {3, 2, 1, 0}) {
        ShowCountIn(world, seconds, x, y, kLevelWidth, kLevelHeight);
        auto* text = dynamic_cast<CTextSprite*>(world.lists[kListText].GetTail());
        EXPECT_NE(text, nullptr);
        if (!text) continue;
        EXPECT_EQ(text->font, WorldTextFont(0)) << "the count-in is not in the world's first face";
        EXPECT_EQ(text->style, kStyleOutline);
        while (text->Opacity() > 0) {
            text->DrawSoftware(&picture.surface, nullptr, 0, 0);
            text->Update(kStepMs, nullptr, nullptr, nullptr);
        }
    }
    world.Clear();
    Drawn drawn;
    const auto shipX = static_cast<int32_t>(x), shipY = static_cast<int32_t>(y);
    for (int32_t py = 0; py < kLevelHeight; ++py) {
        for (int32_t px = 0; px < kLevelWidth; ++px) {
            const uint32_t rgb = picture.At(px, py) & 0xFFFFFFu;
            if (rgb == kGround) continue;
            ++drawn.pixels;
            drawn.dark += ((rgb >> 16) & 0xFF) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80;
            drawn.box.left = std::min(drawn.box.left, px - shipX);
            drawn.box.top = std::min(drawn.box.top, py - shipY);
            drawn.box.right = std::max(drawn.box.right, px + 1 - shipX);
            drawn.box.bottom = std::max(drawn.box.bottom, py + 1 - shipY);
        }
    }
    return drawn;
}

TEST(CountIn, IsSetInTheWorldsLargeFaceBakedFromTheProgramsFaces) {
    const FontAtlas* words = WorldTextFont(0);
    ASSERT_TRUE(words->HasGlyphs());
    EXPECT_NE(words, &UiFont) << "the world's first face was not baked";
    EXPECT_EQ(words->faceName, u"Barlow Condensed");
    EXPECT_EQ(BannerTextFont(0), words);
    EXPECT_EQ(BannerTextFont(1), WorldTextFont(1));
    EXPECT_EQ(WorldTextFont(1)->faceName, u"IBM Plex Mono Medium");
}

// The box is the texts' advances and line, 2 px more on each side: the ink lies inside it, the
// outline reaching at most 1 px past the advances, and no edge is further from the ink than the
// face's side bearings across, its room above the figures (16 px) at the top and below the
// baseline (12 px) at the bottom.
TEST(CountIn, TheTagsBoxIsWhereItsTextsAreDrawnEdgeByEdge) {
    const struct {
        const char* where;
        double x, y;
    } ships[] = {
        {"in the open", 600.4, 500.7},
        {"at the left edge", 3.0, 450.0},
        {"at the right edge", kLevelWidth - 2.5, 450.0},
        {"at the top", 600.0, 4.0},
        {"at the bottom", 600.0, kLevelHeight - 3.0},
        {"in the top left corner", 2.0, 2.0},
        {"in the bottom right corner", kLevelWidth - 1.0, kLevelHeight - 1.0},
    };
    for (const auto& ship : ships) {
        SCOPED_TRACE(ship.where);
        const Rect box = CountInBox(ship.x, ship.y, kLevelWidth, kLevelHeight);
        const Drawn drawn = DrawCountIn(ship.x, ship.y);
        ASSERT_GT(drawn.pixels, 200) << "no count-in drawn";
        EXPECT_GT(drawn.dark, 50) << "the count-in has no outline";
        // Each edge of the box against the drawn pixels': outside them, and not far.
        const int32_t outsideLeft = drawn.box.left - box.left, outsideRight = box.right - drawn.box.right;
        const int32_t outsideTop = drawn.box.top - box.top, outsideBottom = box.bottom - drawn.box.bottom;
        EXPECT_GE(outsideLeft, 1) << box.left << " against " << drawn.box.left;
        EXPECT_LE(outsideLeft, 3) << box.left << " against " << drawn.box.left;
        EXPECT_GE(outsideRight, 1) << box.right << " against " << drawn.box.right;
        EXPECT_LE(outsideRight, 3) << box.right << " against " << drawn.box.right;
        EXPECT_GE(outsideTop, 1) << box.top << " against " << drawn.box.top;
        EXPECT_LE(outsideTop, 17) << box.top << " against " << drawn.box.top;
        EXPECT_GE(outsideBottom, 1) << box.bottom << " against " << drawn.box.bottom;
        EXPECT_LE(outsideBottom, 14) << box.bottom << " against " << drawn.box.bottom;
    }
}

// "GO" is the widest of the texts: in the open it alone reaches the box's sides, at the left edge
// its right side, at the right edge its left side.
TEST(CountIn, GoAloneReachesTheBoxesSides) {
    const FontAtlas* words = WorldTextFont(0);
    const int32_t go = words->MeasureText(u"GO");
    for (const char16_t* figure : {u"1", u"2", u"3"}) ASSERT_GT(go, words->MeasureText(figure) + 4);
    const struct {
        const char* where;
        double x;
        bool left, right;  // sides only GO reaches
    } ships[] = {
        {"in the open", 600.0, true, true},
        {"at the left edge", 3.0, false, true},
        {"at the right edge", kLevelWidth - 3.0, true, false},
    };
    for (const auto& ship : ships) {
        SCOPED_TRACE(ship.where);
        const Rect box = CountInBox(ship.x, 450.0, kLevelWidth, kLevelHeight);
        // The same ship with a count-in of figures only: drawn, they stop short of where GO goes.
        World world;
        g_FrameBlend() = 1.0;
        test_support::SurfaceBlock picture(kLevelWidth, kLevelHeight, kGround);
        for (int32_t seconds : {3, 2, 1}) {
            ShowCountIn(world, seconds, ship.x, 450.0, kLevelWidth, kLevelHeight);
            auto* text = dynamic_cast<CTextSprite*>(world.lists[kListText].GetTail());
            ASSERT_NE(text, nullptr);
            text->DrawSoftware(&picture.surface, nullptr, 0, 0);
        }
        world.Clear();
        int32_t left = INT32_MAX, right = INT32_MIN;
        for (int32_t py = 0; py < kLevelHeight; ++py)
            for (int32_t px = 0; px < kLevelWidth; ++px)
                if ((picture.At(px, py) & 0xFFFFFFu) != kGround) {
                    left = std::min(left, px);
                    right = std::max(right, px + 1);
                }
        ASSERT_LT(left, right);
        const int32_t shipX = static_cast<int32_t>(ship.x);
        if (ship.left) {
            EXPECT_GT(left - shipX - box.left, 6) << "the box's left is the figures'";
        }
        if (ship.right) {
            EXPECT_GT(box.right - (right - shipX), 6) << "the box's right is the figures'";
        }
    }
}

}  // namespace
