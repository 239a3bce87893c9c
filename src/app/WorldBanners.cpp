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
