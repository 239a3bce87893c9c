// What several controllers read of a catalogue level: its pack's name as the screens show it and
// its entry of this machine's score table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CHighScoreLevel;
class CLevelObject;

// The pack's title, or its id when the title is empty.
std::u16string PackNameAt(int32_t packIndex);
std::u16string PackNameOf(const CLevelObject& level);
// The level's entry of this machine's table (merged first), null when it has none.
CHighScoreLevel* LocalRunsOf(const CLevelObject* level);
// The catalogue's levels in its order.
std::vector<CLevelObject*> CatalogueLevels();
// The key of a level's world table and of its summary ("%s/%s/%d/%d/%d" over its score key).
std::u16string TableKeyOf(const CLevelObject* level);
