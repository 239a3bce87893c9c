// Test 40: tile ids above 255 kept whole in a level's grid, in the level and tileset documents
// (which then say version 2), in a plane 32 cells deep, its collision map, a collision field and
// a turned copy.
#pragma once

void TestWideTileIds();
