// Test 21 of the built-in suite: the local score table end to end, from places and teams to the
// file, separate tables per edition and generation, and a file from before sorted by its ghosts.
#pragma once

void RunScoreTableTest();
