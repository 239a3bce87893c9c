/*
 * Places blocks of text in the level and makes the sprites that rise from there. PlaceBanners
 * works out the position for both drawing and measuring: LayOutBanners creates sprites at it, and
 * CountInBox repeats it for the four count-in texts to find the area they cover. Both count-in
 * paths take text, offset and life from the same two helpers, so a change there reaches the
 * sprites and the box together.
 */
#include "app/WorldBanners.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/FrontEndHook.h"
#include "world/TextSprite.h"
#include "world/World.h"
#include "world/WorldFont.h"

const WorldFont* BannerTextFont(int32_t index) { return FrontEnd().WorldText(index); }

void PlaceBanners(const BannerLine* lines, int32_t count, double lifeMs, int32_t levelWidth, int32_t levelHeight,
                  double& x, double& y) {
    int32_t top = 0;
    double half = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        top = std::min(top, lines[i].offset);
        if (lines[i].font && lines[i].font->HasGlyphs())
            half = std::max(half, lines[i].font->MeasureText(lines[i].text.View()) / 2.0);
    }
    half += kBannerSideMargin;
    // The right-hand limit is applied last and wins when the level is too narrow: with half 60 and
    // a width of 100, x becomes 40.
    x = std::min(std::max(x, half), levelWidth - half);
    // The highest point the block reaches, relative to y. A count-in number gives -48 - 900 * 0.02
    // - 24 = -90, so y is moved down to at least 90.
    const double risen = top - lifeMs * kBannerRisePerMs - kBannerEdgeMargin;
    if (risen + y < 0.0) y = -risen;
    y = std::min(y, static_cast<double>(levelHeight - kBannerEdgeMargin));
}

void LayOutBanners(World& world, const BannerLine* lines, int32_t count, double x, double y, double lifeMs,
                   int32_t levelWidth, int32_t levelHeight) {
    // No lines means no sprites. Past this, x and y are this function's own copies, so the move
    // stays hidden from the caller.
    if (!lines || count <= 0) return;
    PlaceBanners(lines, count, lifeMs, levelWidth, levelHeight, x, y);
    for (int32_t i = 0; i < count; ++i) {
        auto* sprite = static_cast<CTextSprite*>(world.CreateSprite(7, 0));
        sprite->Start(lines[i].text.c_str(), lines[i].font, x, y + lines[i].offset, lifeMs, lines[i].colour);
        // y grows downwards, so rising is negative. The speed has to be the one PlaceBanners
        // allowed for, or the text could leave the level.
        sprite->vy = -kBannerRisePerMs;
    }
}

namespace {

BannerLine CountInLine(int32_t seconds) {
    BannerLine line;
    line.font = BannerTextFont(0);
    line.offset = kCountInOffset;
    if (seconds == 0) {
        line.text = u"GO";
        line.colour = 0x9AE38F;
    } else {
        line.text.Format(u"%d", seconds);
        line.colour = 0xF8F6F4;
    }
    return line;
}

double CountInLife(int32_t seconds) { return seconds == 0 ? kCountInGoMs : kCountInNumberMs; }

}  // namespace

void ShowCountIn(World& world, int32_t seconds, double x, double y, int32_t levelWidth, int32_t levelHeight) {
    const BannerLine line = CountInLine(seconds);
    LayOutBanners(world, &line, 1, x, y, CountInLife(seconds), levelWidth, levelHeight);
}

Rect CountInBox(double x, double y, int32_t levelWidth, int32_t levelHeight) {
    const WorldFont* font = BannerTextFont(0);
    if (!font || !font->HasGlyphs()) return Rect{};
    const auto shipX = static_cast<int32_t>(x), shipY = static_cast<int32_t>(y);
    // Starts inside out so that the first text sets all four sides.
    Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t seconds : {3, 2, 1, 0}) {
        const BannerLine line = CountInLine(seconds);
        const double life = CountInLife(seconds);
        double px = x, py = y;
        PlaceBanners(&line, 1, life, levelWidth, levelHeight, px, py);
        // The text centred on px, from where it has risen to at its end to the bottom of its line.
        const double half = font->MeasureText(line.text.View()) / 2.0;
        // The top is taken at the end of the text's life, 18 px up for a number and 14 for "GO";
        // the bottom below is taken at its start.
        const double top = py + line.offset - life * kBannerRisePerMs;
        box.left = std::min(box.left, static_cast<int32_t>(std::floor(px - half)) - 2 - shipX);
        box.right = std::max(box.right, static_cast<int32_t>(std::ceil(px + half)) + 2 - shipX);
        box.top = std::min(box.top, static_cast<int32_t>(std::floor(top)) - 2 - shipY);
        const int32_t bottom = static_cast<int32_t>(std::ceil(py + line.offset)) + font->LineHeight();
        box.bottom = std::max(box.bottom, bottom + 2 - shipY);
    }
    return box;
}
