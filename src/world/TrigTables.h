// Byte-angle sine and cosine tables, and the maths fingerprint that tells two builds or two
// machines apart before their worlds can drift. FNV-1a 32 lives here too: the world hash uses it.
#pragma once

#include <cstddef>
#include <cstdint>

// Radians per byte-angle step: 3.141592654 / 128 exactly, pi to ten digits rather than the
// double nearest pi. Every byte-angle conversion of the simulation and its drawing uses it.
inline constexpr double kByteToRad = 0.024543692609375;

// The doubles nearest pi and two pi, for the radian angles of currents, vents, particles and swings.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// Indexed by byte angle; filled once at start-up by BuildTrigTables, read-only afterwards.
extern float SineTable[256];
extern float CosineTable[256];

void BuildTrigTables();

inline constexpr uint32_t kFnv1aBasis = 0x811C9DC5u;
inline constexpr uint32_t kFnv1aPrime = 0x01000193u;

// Folds n bytes into h; start from kFnv1aBasis.
uint32_t Fnv1a32(uint32_t h, const void* data, size_t n);

inline constexpr int kMathsKinds = 7;
inline constexpr int kMathsTableSize = 4096;

// The 4096 results of one kind (0 sin, 1 cos, 2 atan2, 3 asin, 4 sinf, 5 cosf, 6 fmod).
void FillMathsTable(int kind, double* buffer);

// FNV-1a 32 over the bytes of the seven tables in kind order.
uint32_t ComputeMathsFingerprint();
// What it is in every build on every processor: the maths is our own, with nothing fused.
inline constexpr uint32_t kMathsFingerprint = 0x674B86A4u;
