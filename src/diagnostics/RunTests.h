// Tests 9, 11 and 18 of the built-in suite: the real world flown without a window on the first
// listed level (the update loop by hand, frame-rate independence, and what a step costs).
#pragma once

void RunHeadlessUpdateTest();
void RunFrameRateTest();
void RunSimulationCostTest();
// Test 13: how quickly induced spin dies away with the tileset's rotation friction.
void RunSpinDecayTest();
