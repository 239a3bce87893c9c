/*
 * Lays out a two-line banner block at points near each edge of a 1000 by 1000 world and reads the
 * resulting sprites back from the text list. A fixed-width font makes the expected clamped
 * positions exact.
 */
#include "app/WorldBanners.h"

#include <gtest/gtest.h>

#include "world/TextSprite.h"
#include "world/World.h"
#include "world/WorldFont.h"

namespace {

// 10 px a character.
class TenPixelFont : public WorldFont {
public:
    bool HasGlyphs() const override { return true; }
    int32_t LineHeight() const override { return 20; }
    int32_t MeasureText(std::u16string_view text) const override { return 10 * static_cast<int32_t>(text.size()); }
    void DrawStyled(Surface*, int32_t, int32_t, std::u16string_view, uint32_t, int32_t, int32_t, uint32_t,
                    int32_t) const override {}
    void DrawQuads(const QuadTarget&, int32_t, int32_t, std::u16string_view, uint32_t, int32_t, int32_t, uint32_t,
                   int32_t) const override {}
};

// The cast is unchecked and the index must exist, so the count is asserted before this is called.
CTextSprite* Line(World& world, int32_t index) {
    return static_cast<CTextSprite*>(world.lists[kListText].GetAt(index));
}

TEST(WorldBanners, ABlockAskedForAtTheEdgesMovesInside) {
    TenPixelFont font;
    BannerLine lines[2];
    lines[0].text = u"ALL ITEMS HOME";  // 140 px wide: half 70
    lines[0].font = &font;
    lines[0].offset = -30;
    lines[1].text = u"12.3 SECONDS";
    lines[1].font = &font;
    lines[1].colour = 0x00FF00;
    // wantY is the second line's height; the first sits 30 higher. At the top, 30 + 70 + 24 = 124
    // puts the first line at 94, and rising 70 leaves it at 24.
    const struct {
        double x, y;
        double wantX, wantY;
    } cases[] = {
        {0.0, 500.0, 78.0, 500.0},              // left edge: 8 px inside
        {2000.0, 500.0, 1000.0 - 78.0, 500.0},  // right edge
        {500.0, 10.0, 500.0, 30.0 + 3500 * 0.02 + 24.0},  // still 24 px inside after rising
        {500.0, 990.0, 500.0, 1000.0 - 24.0},   // bottom
    };
    // A fresh world each time keeps the count at two.
    for (const auto& c : cases) {
        World world;
        LayOutBanners(world, lines, 2, c.x, c.y, 3500.0, 1000, 1000);
        ASSERT_EQ(world.lists[kListText].GetCount(), 2u);
        EXPECT_DOUBLE_EQ(Line(world, 0)->x, c.wantX) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(Line(world, 0)->y, c.wantY - 30.0) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(Line(world, 1)->y, c.wantY) << c.x << "," << c.y;
        // Negative is upward: 0.02 px per ms over 3500 ms gives the 70 px rise.
        EXPECT_DOUBLE_EQ(Line(world, 1)->vy, -0.02);
        EXPECT_EQ(Line(world, 1)->lifetime, 3500);
        EXPECT_EQ(Line(world, 1)->colour, 0x00FF00u);
        EXPECT_EQ(Line(world, 1)->alignment, 1);
    }
}

}  // namespace
