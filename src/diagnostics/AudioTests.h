// Test 46: the mixer measured (levels, placement, voices, samples and the device), then the
// sound library, a pack's own sounds and sounds in a world.
#pragma once

void TestAudio();
// The library, pack and world sections of test 46.
void TestSoundLibrary();
