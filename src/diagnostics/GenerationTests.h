// Test 37 of the built-in suite: a fixed world flown the same way by two scripted ships, whose
// hash together with the maths fingerprint must be the generation this build states.
#pragma once

#include <cstdint>

void RunPhysicsGenerationSelfTest();

// Its check of the generation hash against the one this build states; a hash that differs is
// told in a box that counts one failure more.
void CheckStatedGeneration(uint32_t generation, uint32_t stated);
