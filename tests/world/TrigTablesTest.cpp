#include "world/TrigTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/Ulps.h"

using test_support::Ulps;

namespace {

class TrigTables : public testing::Test {
protected:
    void SetUp() override { BuildTrigTables(); }
};

TEST_F(TrigTables, QuarterTurnsLandWhereTenDigitPiPutsThem)
{
    EXPECT_EQ(SineTable[0], 0.0f);
    EXPECT_FALSE(std::signbit(SineTable[0]));
    EXPECT_EQ(CosineTable[0], 1.0f);
    EXPECT_EQ(SineTable[64], 1.0f);
    // 3.141592654 overshoots pi, so a quarter turn's cosine is a little below zero, not zero.
    const float quarterCosine = float(std::cos(3.141592654 / 2));
    EXPECT_EQ(CosineTable[64], quarterCosine);
    EXPECT_NE(CosineTable[64], 0.0f);
    EXPECT_LT(CosineTable[64], 0.0f);
    EXPECT_EQ(SineTable[192], -1.0f);
}

TEST_F(TrigTables, EveryEntryIsTheRoundedSineAndCosineOfItsAngle)
{
    for (int i = 0; i < 256; ++i) {
        const double a = i * 3.141592654 * 0.0078125;
        EXPECT_LE(Ulps(SineTable[i], float(std::sin(a))), 1u) << "sine " << i;
        EXPECT_LE(Ulps(CosineTable[i], float(std::cos(a))), 1u) << "cosine " << i;
    }
}

TEST_F(TrigTables, ByteToRadIsTenDigitPiOver128)
{
    EXPECT_EQ(kByteToRad, 3.141592654 / 128);
    EXPECT_EQ(64 * kByteToRad, 3.141592654 * 0.5);
}

TEST(Fnv1a32, MatchesTheStandardVectors)
{
    struct Case {
        const char* text;
        uint32_t hash;
    };
    const Case cases[] = {{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}};
    for (const Case& c : cases)
        EXPECT_EQ(Fnv1a32(kFnv1aBasis, c.text, std::strlen(c.text)), c.hash) << '"' << c.text << '"';
}

TEST(Fnv1a32, RunsOnFromAnEarlierHash)
{
    const uint32_t whole = Fnv1a32(kFnv1aBasis, "foobar", 6);
    EXPECT_EQ(Fnv1a32(Fnv1a32(kFnv1aBasis, "foo", 3), "bar", 3), whole);
}

// The tables' inputs written out again from their description; each kind is compared with the
// C library's answer, which may differ in the last bit but no more.
TEST(MathsFingerprint, TablesHoldTheirKindsOnTheirInputs)
{
    static double buffer[kMathsTableSize];
    for (int kind = 0; kind < kMathsKinds; ++kind) {
        FillMathsTable(kind, buffer);
        for (int i = 0; i < kMathsTableSize; ++i) {
            double d;
            double e;
            if (i < 1024) {
                d = (i * 0.25 + 0) * 3.141592654 * 0.0078125;
                e = (i * 0.25 + 0.125) * 3.141592654 * 0.0078125;
            } else {
                const uint32_t c = uint32_t(i) * 0x9e3779b1u;
                d = ((c % 1000003u) / 1000003.0 - 0.5) * 256;
                e = (((c ^ 0x85ebca77u) % 1000003u) / 1000003.0 - 0.5) * 256;
            }
            double c = 0.0;
            uint64_t allowed = 1;
            switch (kind) {
            case 0: c = std::sin(d); break;
            case 1: c = std::cos(d); break;
            case 2: c = std::atan2(e, d); break;
            case 3: c = std::asin(d * 0.0078125); break;
            case 4: c = std::sin(float(d)); allowed = 1u << 29; break;  // one float ulp
            case 5: c = std::cos(float(d)); allowed = 1u << 29; break;
            default:
                c = std::fmod(d * 7.3, (i & 1) != 0 ? 256.0 : 6.283185308);
                allowed = 0;
                break;
            }
            ASSERT_LE(Ulps(buffer[i], c), allowed) << "kind " << kind << ", entry " << i;
        }
    }
}

// The same value on every x86-64 processor and in every build type. (The C library's own
// functions give 6A298AE5 where it takes its fused multiply-add paths and 79BAD6E8 where not.)
TEST(MathsFingerprint, IsTheSameEverywhere)
{
    EXPECT_EQ(ComputeMathsFingerprint(), 0x674B86A4u);
}

}  // namespace
