// Self-test 38: the level repository from the game's side (which copy of a pack is chosen, a
// revision fetched and checked before it is kept, the repository worker), with 38b inside it.
#pragma once

#include <vector>

#include "content/PackArchive.h"

void TestLevelRepository();
// 38b: publishing and approving a pack of the minimal pack's entries at the real server named by
// FYQ_TEST_SERVER, as the player 36b registered; a note alone without them.
void TestLevelRepositoryAtRealServer(const std::vector<PackEntry>& minimal);
