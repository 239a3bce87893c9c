// Test 42: the window takes the player's size and is never larger than the level.
#pragma once

void TestWindowFit();
