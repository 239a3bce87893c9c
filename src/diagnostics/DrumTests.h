// Test 24 of the built-in suite: a towed drum written off by a hard knock comes apart, goes back
// to its marker at once, and grows whole again there.
#pragma once

void RunDrumWriteOffTest();
// Test 28: a written-off drum is absent, then grows back at its marker; a delivered one is drawn
// into the pad; and a drum drawn at a scale, by the turned blit and as a quad.
void RunDrumRegrowthTest();
