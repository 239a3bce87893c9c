// Self-tests of particles and light sprites: particles against the real artwork (17), text
// sprites, and what a thing sounds like with a ship's exhaust plume (45).
#pragma once

// Reads the built-in atlas the earlier tests loaded; releases it and the shape cache at its end.
void RunParticleArtworkTest();
void RunTextSpritesTest();
void TestSounds();
