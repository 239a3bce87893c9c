// What several controllers read of a catalogue level: its pack's name as the screens show it and
// its entry of this machine's score table.
#pragma once

#include <cstdint>
#include <string>

class CHighScoreLevel;
class CLevelObject;

// The pack's title, or its id when the title is empty.
std::u16string PackNameAt(int32_t packIndex);
std::u16string PackNameOf(const CLevelObject& level);
// The level's entry of this machine's table (merged first), null when it has none.
CHighScoreLevel* LocalRunsOf(const CLevelObject* level);
