#pragma once

// Test 27b: a level's identity on the wire is what the level is made of, read the same from a
// folder and from its one-file export.
void RunLevelIdentityTest();
