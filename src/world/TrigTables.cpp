/*
 * Fills the byte-angle tables and boils the platform maths down to one comparable number.
 * BuildTrigTables has to run before the tables are read. ComputeMathsFingerprint fills one buffer
 * per kind through FillMathsTable and chains the bytes of each into a single hash.
 */
#include "world/TrigTables.h"

#include "platform/Maths.h"

float SineTable[256];
float CosineTable[256];

void BuildTrigTables()
{
    for (int i = 0; i < 256; ++i) {
        // In this order: i * pi first, then the exact halving steps.
        const double a = double(i) * 3.141592654 * 0.0078125;
        // Computed in double and rounded to float once; entry 64 is a quarter turn, with a sine of
        // 1.
        SineTable[i] = float(plat::math::Sin(a));
        CosineTable[i] = float(plat::math::Cos(a));
    }
}

// The result can be passed back as h to continue over more data, and n = 0 returns h unchanged.
// The product wraps modulo 2^32.
uint32_t Fnv1a32(uint32_t h, const void* data, size_t n)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= kFnv1aPrime;
    }
    return h;
}

namespace {

// The inputs of entry i: the first quarter steps through byte angles a quarter at a time, the
// rest are scattered over [-128, 128) by a multiplicative hash.
void MathsInputs(int i, double& d, double& e)
{
    if (i < 1024) {
        d = (double(i) * 0.25 + 0.0) * 3.141592654 * 0.0078125;
        e = (double(i) * 0.25 + 0.125) * 3.141592654 * 0.0078125;
        return;
    }
    const uint32_t c = uint32_t(i) * 0x9E3779B1u;
    d = (double(c % 1000003u) / 1000003.0 - 0.5) * 256.0;
    e = (double((c ^ 0x85EBCA77u) % 1000003u) / 1000003.0 - 0.5) * 256.0;
}

}  // namespace

void FillMathsTable(int kind, double* buffer)
{
    namespace m = plat::math;
    for (int i = 0; i < kMathsTableSize; ++i) {
        double d;
        double e;
        MathsInputs(i, d, e);
        double r = 0.0;
        switch (kind) {
        case 0: r = m::Sin(d); break;
        case 1: r = m::Cos(d); break;
        case 2: r = m::Atan2(e, d); break;
        // Dividing by 128 brings the scattered inputs into the domain of asin, -1 to 1.
        case 3: r = m::Asin(d * 0.0078125); break;
        case 4: r = double(m::Sinf(float(d))); break;
        case 5: r = double(m::Cosf(float(d))); break;
        case 6: r = m::Fmod(d * 7.3, (i & 1) != 0 ? 256.0 : 6.283185308); break;
        // An unknown kind fills the buffer with zeros.
        default: break;
        }
        buffer[i] = r;
    }
}

uint32_t ComputeMathsFingerprint()
{
    alignas(32) double buffer[kMathsTableSize];
    uint32_t h = kFnv1aBasis;
    for (int kind = 0; kind < kMathsKinds; ++kind) {
        FillMathsTable(kind, buffer);
        h = Fnv1a32(h, buffer, sizeof buffer);
    }
    return h;
}
