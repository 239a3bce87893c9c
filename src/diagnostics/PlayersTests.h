// Test 29 of the built-in suite, its first half: where extra players start, and that every
// player has a ship, a drum and a marker of its own and reads only its own input.
#pragma once

void RunSeveralPlayersTest();
