// The GL driver keeps the shaders it compiles in a cache folder of the player's, and maps the
// cache's index into memory: on a full disk the mapping fails only when first touched, and that
// ends the process inside the driver. Before the first context is made, a cache folder that
// cannot take the driver's files has the driver's disk cache turned off (a game without it only
// compiles its shaders again at each start).
#pragma once

#include <string>

namespace plat {

// Once per process, before the GL is first loaded: checks the driver's cache folder and turns
// the cache off when the folder cannot take its files, saying so with LogLine. What was found:
// empty when the cache is left as it was.
const std::u16string& SpareTheDriverAFullCache();

}  // namespace plat
