// Tests 7a, 7c and 10 of the built-in suite: the turned software blit draws a picture where its
// silhouette says the body is, carries soft edges through, and antialiases only when it samples.
#pragma once

// 7a and 7c: drawn into a sheet-sized picture of their own.
void RunPictureLandingTest();
void RunSoftEdgeTest();
// 10: the ship cell of the current run's atlas plane, as the earlier tests left it loaded.
void RunRotationAntialiasingTest();
