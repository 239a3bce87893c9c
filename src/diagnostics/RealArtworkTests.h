// Tests 8, 8d and 8a of the built-in suite: the built-in tile sheet in the current run's plane, its
// collision map against its solidity plane (and wherever the sheet sits), and the turned and
// mirrored tiles baked into the spare cells.
#pragma once

#include <cstdint>

// Test 8: loads the built-in sheet into the current run's plane and leaves it there. False when the
// sheet did not load: the runner then skips ahead to test 13.
bool RunRealArtworkTest();
// Test 8d: reloads the sheet lower down and then where it belongs; the plane ends as test 8 left it.
void RunCollisionMapTest();
// Test 8a: leaves the plane with no baked variants.
void RunRotatedTilesTest();

// Open, solid-inside and edge pixels of one cell of an edge-angle map of the current run's plane's size.
struct CellGround {
    int32_t open = 0;
    int32_t solid = 0;
    int32_t edge = 0;
};
CellGround CountCellGround(const uint8_t* edgeMap, int32_t tile);
