// Test 29 of the built-in suite, its second half: one seat recorded and replayed, a team's ghost
// (format 2) that replays to the world the team flew, cutting and refusing team ghosts, the run
// time of a finish, and the winner of a race to the pad.
#pragma once

class Catalogue;

// Goes on with the first half's catalogue, loaded level and collision field.
void RunSeveralPlayersRecordingTest(Catalogue* catalogue);
