#pragma once

// Test 33: the build's own version record and number type, and a lobby that seats only its own
// build.
void RunBuildVersionTest();
