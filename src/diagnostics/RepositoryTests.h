// Self-test 38: the level repository from the game's side (which copy of a pack is chosen, a
// revision fetched and checked before it is kept, the repository worker), with 38b inside it.
#pragma once

void TestLevelRepository();
