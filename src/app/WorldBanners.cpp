#include "app/WorldBanners.h"

#include <algorithm>

#include "render/FontAtlas.h"
#include "world/TextSprite.h"
#include "world/World.h"
#include "world/WorldFont.h"

const WorldFont* BannerTextFont(int32_t index) { return index == 0 ? &UiFont : &HudFont; }

void LayOutBanners(World& world, const BannerLine* lines, int32_t count, double x, double y, double lifeMs,
                   int32_t levelWidth, int32_t levelHeight) {
    if (!lines || count <= 0) return;
    int32_t top = 0;
    double half = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        top = std::min(top, lines[i].offset);
        if (lines[i].font && lines[i].font->HasGlyphs())
            half = std::max(half, lines[i].font->MeasureText(lines[i].text.View()) / 2.0);
    }
    half += kBannerSideMargin;
    x = std::min(std::max(x, half), levelWidth - half);
    const double risen = top - lifeMs * kBannerRisePerMs - kBannerEdgeMargin;
    if (risen + y < 0.0) y = -risen;
    y = std::min(y, static_cast<double>(levelHeight - kBannerEdgeMargin));
    for (int32_t i = 0; i < count; ++i) {
        auto* sprite = static_cast<CTextSprite*>(world.CreateSprite(7, 0));
        sprite->Start(lines[i].text.c_str(), lines[i].font, x, y + lines[i].offset, lifeMs, lines[i].colour);
        sprite->vy = -kBannerRisePerMs;
    }
}

void ShowCountIn(World& world, int32_t seconds, double x, double y, int32_t levelWidth, int32_t levelHeight) {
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
    LayOutBanners(world, &line, 1, x, y, seconds == 0 ? kCountInGoMs : kCountInNumberMs, levelWidth, levelHeight);
}

Rect CountInBox() {
    const WorldFont* font = BannerTextFont(0);
    if (!font || !font->HasGlyphs()) return Rect{};
    int32_t widest = 0;
    for (const char16_t* text : {u"1", u"2", u"3", u"GO"}) widest = std::max(widest, font->MeasureText(text));
    const int32_t half = (widest + 1) / 2 + 2;
    // From where the longest-lived text has risen to, to the bottom of its line where it starts.
    const auto rise = static_cast<int32_t>(kCountInNumberMs * kBannerRisePerMs + 0.5);
    return Rect{-half, kCountInOffset - rise - 2, half, kCountInOffset + font->LineHeight() + 2};
}
