// Our transcendental functions against the C library's, which serve as the oracle: within 1 ulp
// everywhere the game looks, the special values exactly as C gives them, and fmod bit for bit.
#include "platform/Maths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/Ulps.h"

using test_support::Ulps;

namespace m = plat::math;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Hex(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// NaN matches NaN; an exact case must give the same value with the same sign (zeros included);
// any other within 1 ulp with the same sign.
void ExpectAgrees(double ours, double c, bool exact, const std::string& what)
{
    if (std::isnan(c)) {
        EXPECT_TRUE(std::isnan(ours)) << what << " gave " << Hex(ours);
        return;
    }
    if (exact) {
        EXPECT_TRUE(SameBits(ours, c)) << what << " gave " << Hex(ours) << ", C gives " << Hex(c);
        return;
    }
    EXPECT_LE(Ulps(ours, c), 1u) << what << " gave " << Hex(ours) << ", C gives " << Hex(c);
    EXPECT_EQ(std::signbit(ours), std::signbit(c)) << what;
}

bool IsSpecial(double x) { return x == 0.0 || std::isinf(x) || std::isnan(x); }

// The inputs of the maths fingerprint, written out again from its description.
void FingerprintInputs(int i, double& d, double& e)
{
    if (i < 1024) {
        d = (i * 0.25 + 0) * 3.141592654 * 0.0078125;
        e = (i * 0.25 + 0.125) * 3.141592654 * 0.0078125;
    } else {
        const uint32_t c = uint32_t(i) * 0x9e3779b1u;
        d = ((c % 1000003u) / 1000003.0 - 0.5) * 256;
        e = (((c ^ 0x85ebca77u) % 1000003u) / 1000003.0 - 0.5) * 256;
    }
}

struct UnaryCase {
    const char* name;
    double (*ours)(double);
    double (*c)(double);
    double lo;
    double hi;
};

double CSin(double x) { return std::sin(x); }
double CCos(double x) { return std::cos(x); }
double CAtan(double x) { return std::atan(x); }
double CAsin(double x) { return std::asin(x); }

class UnarySweep : public testing::TestWithParam<UnaryCase> {};

TEST_P(UnarySweep, StaysWithinOneUlpOfTheCLibrary)
{
    const UnaryCase& c = GetParam();
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> pick(c.lo, c.hi);
    uint64_t worst = 0;
    double worstX = 0.0;
    for (int i = 0; i < 200000; ++i) {
        const double x = pick(rng);
        const uint64_t d = Ulps(c.ours(x), c.c(x));
        if (d > worst) {
            worst = d;
            worstX = x;
        }
    }
    EXPECT_LE(worst, 1u) << c.name << " at " << Hex(worstX);
}

INSTANTIATE_TEST_SUITE_P(
    Maths, UnarySweep,
    testing::Values(UnaryCase{"sin_small", m::Sin, CSin, -8.0, 8.0},
                    UnaryCase{"sin_game", m::Sin, CSin, -5000.0, 5000.0},
                    UnaryCase{"sin_medium", m::Sin, CSin, -2.0e6, 2.0e6},
                    UnaryCase{"sin_huge", m::Sin, CSin, -1.0e300, 1.0e300},
                    UnaryCase{"cos_small", m::Cos, CCos, -8.0, 8.0},
                    UnaryCase{"cos_game", m::Cos, CCos, -5000.0, 5000.0},
                    UnaryCase{"cos_medium", m::Cos, CCos, -2.0e6, 2.0e6},
                    UnaryCase{"cos_huge", m::Cos, CCos, -1.0e300, 1.0e300},
                    UnaryCase{"atan_unit", m::Atan, CAtan, -3.0, 3.0},
                    UnaryCase{"atan_wide", m::Atan, CAtan, -1.0e6, 1.0e6},
                    UnaryCase{"asin", m::Asin, CAsin, -1.0, 1.0}),
    [](const testing::TestParamInfo<UnaryCase>& info) { return std::string(info.param.name); });

// Every binade from tiny to huge, both signs: catches thresholds between code paths.
TEST(Maths, SineAndCosineAgreeAcrossEveryScale)
{
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    for (int e = -1074; e <= 1023; ++e) {
        for (int k = 0; k < 8; ++k) {
            double x = std::ldexp(mantissa(rng), e);
            if ((k & 1) != 0)
                x = -x;
            if (std::isinf(x) || x == 0.0)
                continue;
            ASSERT_LE(Ulps(m::Sin(x), std::sin(x)), 1u) << "sin " << Hex(x);
            ASSERT_LE(Ulps(m::Cos(x), std::cos(x)), 1u) << "cos " << Hex(x);
        }
    }
}

// Arguments next to multiples of pi/2 lose the most bits in the reduction.
TEST(Maths, SineAndCosineAgreeNextToMultiplesOfHalfPi)
{
    std::vector<double> xs;
    for (int k = 1; k < 4000; ++k) {
        double x = k * 1.5707963267948966;
        for (int j = 0; j < 4; ++j)
            x = std::nextafter(x, 0.0);
        for (int j = 0; j < 9; ++j) {
            xs.push_back(x);
            xs.push_back(-x);
            x = std::nextafter(x, kInf);
        }
    }
    // The boundary between the short reduction and the long one.
    xs.push_back(1647099.3291652855);
    xs.push_back(std::ldexp(1.0, 20) * 1.5707963267948966);
    xs.push_back(std::nextafter(std::ldexp(1.0, 20) * 1.5707963267948966, 0.0));
    xs.push_back(DBL_MAX);
    xs.push_back(-DBL_MAX);
    for (double x : xs) {
        ASSERT_LE(Ulps(m::Sin(x), std::sin(x)), 1u) << "sin " << Hex(x);
        ASSERT_LE(Ulps(m::Cos(x), std::cos(x)), 1u) << "cos " << Hex(x);
    }
}

// The double nearest a multiple of pi/2 of all: the remainder is 2^-61 of a quarter turn, so 61
// more bits of 2/pi are needed than anywhere else. The C library is 8 ulp out here; the true
// values come from 3000-bit arithmetic.
TEST(Maths, SineAndCosineOfTheHardestArgumentAreRight)
{
    const double x = std::ldexp(6381956970095103.0, 797);
    EXPECT_TRUE(SameBits(m::Cos(x), -0x1.14ae72e6ba22fp-61)) << Hex(m::Cos(x));
    EXPECT_TRUE(SameBits(m::Sin(x), 1.0)) << Hex(m::Sin(x));
    EXPECT_TRUE(SameBits(m::Cos(-x), -0x1.14ae72e6ba22fp-61)) << Hex(m::Cos(-x));
    EXPECT_TRUE(SameBits(m::Sin(-x), -1.0)) << Hex(m::Sin(-x));
}

TEST(Maths, Atan2StaysWithinOneUlpInEveryQuadrantAndScale)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> pick(-300.0, 300.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        const double y = pick(rng);
        const double x = pick(rng);
        ASSERT_LE(Ulps(m::Atan2(y, x), std::atan2(y, x)), 1u) << Hex(y) << ", " << Hex(x);
    }
    // Ratios from 2^-80 to 2^80, at magnitudes from the smallest to the largest.
    for (int i = 0; i < 100000; ++i) {
        const int scale = int(rng() % 2040) - 1020;
        const double x = std::ldexp(unit(rng), scale);
        const double y = std::ldexp(unit(rng), scale + int(rng() % 161) - 80);
        if (x == 0.0 || y == 0.0 || std::isinf(x) || std::isinf(y))
            continue;
        ASSERT_LE(Ulps(m::Atan2(y, x), std::atan2(y, x)), 1u) << Hex(y) << ", " << Hex(x);
    }
}

TEST(Maths, SinglePrecisionStaysWithinOneFloatUlp)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<float> pick(-1000.0f, 1000.0f);
    for (int i = 0; i < 200000; ++i) {
        const float x = pick(rng);
        ASSERT_LE(Ulps(m::Sinf(x), std::sin(x)), 1u) << Hex(x);
        ASSERT_LE(Ulps(m::Cosf(x), std::cos(x)), 1u) << Hex(x);
    }
    for (float x : {1.0e10f, -3.0e30f, FLT_MAX, 1.0e-30f, FLT_MIN, 1.0e-45f}) {
        EXPECT_LE(Ulps(m::Sinf(x), std::sin(x)), 1u) << Hex(x);
        EXPECT_LE(Ulps(m::Cosf(x), std::cos(x)), 1u) << Hex(x);
    }
}

// The fingerprint's own inputs, every one of them, kind by kind.
TEST(Maths, FingerprintInputsAgreeWithTheCLibrary)
{
    for (int i = 0; i < 4096; ++i) {
        double d;
        double e;
        FingerprintInputs(i, d, e);
        ASSERT_LE(Ulps(m::Sin(d), std::sin(d)), 1u) << "sin, entry " << i;
        ASSERT_LE(Ulps(m::Cos(d), std::cos(d)), 1u) << "cos, entry " << i;
        ASSERT_LE(Ulps(m::Atan2(e, d), std::atan2(e, d)), 1u) << "atan2, entry " << i;
        ASSERT_LE(Ulps(m::Asin(d * 0.0078125), std::asin(d * 0.0078125)), 1u) << "asin, entry " << i;
        ASSERT_LE(Ulps(m::Sinf(float(d)), std::sin(float(d))), 1u) << "sinf, entry " << i;
        ASSERT_LE(Ulps(m::Cosf(float(d)), std::cos(float(d))), 1u) << "cosf, entry " << i;
        const double divisor = (i & 1) != 0 ? 256.0 : 6.283185308;
        ASSERT_TRUE(SameBits(m::Fmod(d * 7.3, divisor), std::fmod(d * 7.3, divisor))) << "fmod, entry " << i;
    }
}

// The C library's log10 is itself up to 2 ulp out, so the oracle here is long double.
TEST(Maths, Log10StaysWithinOneUlpOfTheTrueValue)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    for (int i = 0; i < 200000; ++i) {
        const double x = std::ldexp(mantissa(rng), int(rng() % 2098) - 1074);
        if (x == 0.0 || std::isinf(x))
            continue;
        const long double truth = std::log10(static_cast<long double>(x));
        const double ours = m::Log10(x);
        const long double ulp = std::fabs(static_cast<long double>(std::nextafter(ours, kInf)) - ours);
        ASSERT_LE(std::fabs(static_cast<long double>(ours) - truth), ulp) << Hex(x);
    }
    for (int k = 0; k <= 22; ++k)
        EXPECT_EQ(m::Log10(std::pow(10.0, k)), double(k)) << "10^" << k;
    // The positional sound rule's volumes at three and 6.25 times the quiet distance.
    EXPECT_EQ(int(m::Log10(480.0 / 160.0) * -3500), -1669);
    EXPECT_EQ(int(m::Log10(1000.0 / 160.0) * -3500), -2785);
}

TEST(Maths, SpecialValuesComeOutAsInC)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<double> specials = {0.0, -0.0, 1.0, -1.0, kInf, -kInf, kNaN, -kNaN, tiny, -tiny,
                                          DBL_MIN, -DBL_MIN, DBL_MAX, -DBL_MAX, 0.5, -0.5, 2.0, -2.0};
    for (double x : specials) {
        const std::string at = " of " + Hex(x);
        const bool special = IsSpecial(x);
        const bool unit = special || std::fabs(x) == 1.0;
        ExpectAgrees(m::Sin(x), std::sin(x), special, "sin" + at);
        ExpectAgrees(m::Cos(x), std::cos(x), special, "cos" + at);
        ExpectAgrees(m::Atan(x), std::atan(x), special, "atan" + at);
        ExpectAgrees(m::Asin(x), std::asin(x), unit, "asin" + at);
        ExpectAgrees(m::Log10(x), std::log10(x), unit, "log10" + at);
        const float f = float(x);
        ExpectAgrees(m::Sinf(f), std::sin(f), IsSpecial(f), "sinf" + at);
        ExpectAgrees(m::Cosf(f), std::cos(f), IsSpecial(f), "cosf" + at);
        for (double y : specials) {
            const std::string pair = " of " + Hex(y) + ", " + Hex(x);
            ExpectAgrees(m::Fmod(y, x), std::fmod(y, x), true, "fmod" + pair);
            ExpectAgrees(m::Atan2(y, x), std::atan2(y, x), special || IsSpecial(y), "atan2" + pair);
        }
    }
    // Just outside the arc functions' domain.
    EXPECT_TRUE(std::isnan(m::Asin(std::nextafter(1.0, 2.0))));
    EXPECT_TRUE(std::isnan(m::Log10(-tiny)));
}

// fmod is exact, so nothing but the very same bits will do: over wide exponent gaps, across
// subnormals, with both signs.
TEST(Maths, FmodMatchesTheCLibraryBitForBit)
{
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    auto any = [&](int lo, int hi) {
        const double v = std::ldexp(mantissa(rng), lo + int(rng() % uint64_t(hi - lo + 1)));
        return (rng() & 1) != 0 ? -v : v;
    };
    for (int i = 0; i < 300000; ++i) {
        double x;
        double y;
        switch (i % 4) {
        case 0: x = any(-10, 12); y = any(-10, 10); break;   // the game's sizes
        case 1: x = any(-1074, 1023); y = any(-1074, 1023); break;
        case 2: x = any(900, 1023); y = any(-1074, -1000); break;  // the longest divisions
        default: x = any(-1074, -1000); y = any(-1074, -1020); break;
        }
        const double a = m::Fmod(x, y);
        const double c = std::fmod(x, y);
        ASSERT_TRUE(SameBits(a, c)) << "fmod(" << Hex(x) << ", " << Hex(y) << ") gave " << Hex(a) << ", C gives " << Hex(c);
    }
    // Exact multiples leave a zero with the dividend's sign.
    EXPECT_TRUE(SameBits(m::Fmod(-7.5, 2.5), -0.0));
    EXPECT_TRUE(SameBits(m::Fmod(7.5, -2.5), 0.0));
    EXPECT_EQ(m::Fmod(-7.0, 2.5), -2.0);
    EXPECT_EQ(m::Fmod(1.0e300, 3.0), std::fmod(1.0e300, 3.0));
}

}  // namespace
