// The floor the start-up benchmark holds the game against: a window with an OpenGL 3.3 core
// context, asked for as the game asks for its own, cleared once and shown, and nothing else.
#pragma once

namespace plat {

// Opens the bare window, swaps its first frame, writes one line to markFile (when given) and
// waits until the window is closed. 0 when it ran; 1-3 when the system refused a step.
int RunBareWindow(int width, int height, const char* markFile);

}  // namespace plat
