// Test 37 of the built-in suite: a fixed world flown the same way by two scripted ships, whose
// hash together with the maths fingerprint must be the generation this build states.
#pragma once

void RunPhysicsGenerationSelfTest();
