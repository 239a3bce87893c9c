// The front end's input script: keys to actions, a made-up controller's presses, stick and
// repeats, the game controls from a pad and the keys, binding, and the names of keys and pad
// controls. Writes "-- the front end's input --" into the report it is handed.
#pragma once

#include <cstdio>

int TestFrontEndInput(std::FILE* report);
