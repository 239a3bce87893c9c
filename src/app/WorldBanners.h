// End-of-run banners and status lines: text sprites that rise through the level, placed as one
// block that stays inside the level for its whole life.
#pragma once

#include <cstdint>

#include "foundation/TString.h"
#include "world/Surface.h"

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

// The fonts of the banners: the front end's world-text slots (0 the words, 1 the figures).
const WorldFont* BannerTextFont(int32_t index);

// Where a block of lines asked for at (x, y) is drawn: moved so that the widest line stays 8 px
// inside the sides and the block, after rising for lifeMs, 24 px inside the top and bottom.
void PlaceBanners(const BannerLine* lines, int32_t count, double lifeMs, int32_t levelWidth, int32_t levelHeight,
                  double& x, double& y);
// Adds one rising text sprite per line to the world's text list, centred on (x, y) in level
// pixels of a level of the given size, moved as PlaceBanners moves it.
void LayOutBanners(World& world, const BannerLine* lines, int32_t count, double x, double y, double lifeMs,
                   int32_t levelWidth, int32_t levelHeight);

// The count-in over the local ship of a session's run: "3", "2", "1" (900 ms each) and "GO"
// (700 ms), rising from 48 px above the ship, in the large banner font.
inline constexpr int32_t kCountInOffset = -48;
inline constexpr double kCountInNumberMs = 900.0;
inline constexpr double kCountInGoMs = 700.0;

// Shows the count-in's line for seconds (0 is "GO") at the ship's place (x, y) in a level of the
// given size.
void ShowCountIn(World& world, int32_t seconds, double x, double y, int32_t levelWidth, int32_t levelHeight);
// Where the count-in's texts shown for a ship at (x, y) are drawn while they rise, relative to
// the ship (its position truncated), 2 px more on each side: centred on the ship, or moved with
// the texts where the level's edges move them. Empty without the font's glyphs.
Rect CountInBox(double x, double y, int32_t levelWidth, int32_t levelHeight);
