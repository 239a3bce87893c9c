// Test 39 of the built-in suite, its opening: the run clock counts steps, the first drum home
// wins, and a ghost keeps its finish step, detail and world hashes.
#pragma once

void TestScores();
