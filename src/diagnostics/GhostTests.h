// Test 26 of the built-in suite: a run recorded, replayed, written and read as a ghost, its file
// path, the ghost sprite drawn against the solid one, and the ghost pass that is never stepped.
#pragma once

void RunGhostTest();
