// Runs the capture mode and the tests fly without a player: a seeded input script, and the
// ship and its drum put beside the level's finish.
#pragma once

#include <cstdint>

class Catalogue;
class RunRoster;

// The input byte at step a of the script drawn from seed x.
uint8_t ScriptedInput(uint32_t seed, int32_t step);

// Puts the local ship and its drum at rest beside the first finish tile of the loaded level;
// false when there is no such ship, drum, grid or tile.
bool StageAtFinish(RunRoster& roster, Catalogue& catalogue);
