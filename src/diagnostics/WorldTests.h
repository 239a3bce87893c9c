// Self-tests of the world's small rules: the heading of a vector (14), the knock volume (16) and
// scenery that is drawn but never simulated (22).
#pragma once

void RunCartToVectTest();
void RunImpactVolumeTest();
void RunSceneryTest();
