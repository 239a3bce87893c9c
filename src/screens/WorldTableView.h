// The small world-table panel shown beside a level: up to three lines of the level's world table
// (or a title saying why there are none) and the player's standing under the best time. The level
// table controller fills it; the level select draws it when it belongs to the level on its card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WorldTableLine {
    std::u16string text;
    std::u16string time;
    bool mine = false;
};

struct WorldTableView {
    int32_t levelId = 0;  // the level the panel describes, 0 none
    std::u16string title;  // shown when there are no lines
    std::vector<WorldTableLine> lines;
    std::u16string footer;  // the player's standing

    void Reset() { *this = WorldTableView(); }
};
