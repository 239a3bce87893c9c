// The capture mode: one picture of the game written as a binary PPM, then the program ends. A
// named screen, a screen with a level behind it, or a level flown for a number of steps with
// scripted input, drawn in a hidden window as a normal frame. Time in the picture is the capture's
// own clock (8 ms a step), never the wall's, so the same request always makes the same bytes.
// It reads the player's files and writes none of them.
#pragma once

struct CaptureRequest;

// 0 a picture was made; 2 the window could not be made, a screen that cannot have a level behind
// it was asked with one, or the ghost could not be read; 3 the level or the preload level was not
// found or could not be loaded.
int RunCaptureMode(const CaptureRequest& request);
