// The physics generation this build flies: every change to the simulation that alters a flown
// world raises the generation and states the new hash, so runs of different physics never meet
// in one score table. The hash binds the simulation and this platform's maths routines together.
#pragma once

#include <cstdint>

inline constexpr int32_t kPhysicsGeneration = 2;
inline constexpr uint32_t kPhysicsGenerationHash = 0x0114B3E3u;
