// Test 29 of the built-in suite, its first half: where extra players start, and that every
// player has a ship, a drum and a marker of its own and reads only its own input.
#pragma once

#include <cstdint>

class Catalogue;
class RunRoster;
class World;

void RunSeveralPlayersTest();

// Every one of the first `seats` seats has its ship and its drum.
bool SeatsAreWhole(RunRoster& roster, int32_t seats);
// The checks of three players on a world built for three: each precondition that fails reports
// FAIL and ends the checks, so nothing later uses what an earlier check found missing.
void CheckThreePlayers(Catalogue* catalogue, World& world, RunRoster& roster);
