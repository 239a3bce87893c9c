// End-of-run banners and status lines: text sprites that rise through the level, placed as one
// block that stays inside the level for its whole life.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class World;
class WorldFont;

struct BannerLine {
    CTString text;
    const WorldFont* font = nullptr;
    uint32_t colour = 0xFFFFFF;  // 0x00BBGGRR
    int32_t offset = 0;          // px below the block's centre line
};

inline constexpr double kBannerRisePerMs = 0.02;
inline constexpr int32_t kBannerSideMargin = 8;
inline constexpr int32_t kBannerEdgeMargin = 24;

// The fonts of the banners: 0 the large one, 1 the smaller one.
const WorldFont* BannerTextFont(int32_t index);

// Adds one rising text sprite per line to the world's text list, centred on (x, y) in level
// pixels, moved so that the widest line stays 8 px inside the sides and the block, after rising
// for lifeMs, 24 px inside the top and bottom of a level of the given size.
void LayOutBanners(World& world, const BannerLine* lines, int32_t count, double x, double y, double lifeMs,
                   int32_t levelWidth, int32_t levelHeight);
