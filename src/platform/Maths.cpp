// Deterministic sine, cosine, arc functions, log10 and fmod. Every constant is written as its
// bit pattern so that no decimal conversion stands between the source and the value. The build
// forbids contraction into fused multiply-add, so each expression rounds exactly as written.
#include "platform/Maths.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace plat::math {
namespace {

__extension__ typedef unsigned __int128 U128;

constexpr double K(uint64_t bits) { return std::bit_cast<double>(bits); }

inline uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }
inline uint32_t HighWord(double x) { return uint32_t(Bits(x) >> 32); }
inline uint32_t LowWord(double x) { return uint32_t(Bits(x)); }
inline double ClearLowWord(double x) { return std::bit_cast<double>(Bits(x) & 0xFFFFFFFF00000000ull); }

// 2^p for -1022 <= p <= 1023.
inline double Pow2(int p) { return std::bit_cast<double>(uint64_t(1023 + p) << 52); }

// The rounding error of a * b, from Veltkamp's split: p + error is the exact product.
double ProductError(double a, double b, double p)
{
    const double kSplit = 134217729.0;  // 2^27 + 1
    double c = kSplit * a;
    const double ah = c - (c - a);
    const double al = a - ah;
    c = kSplit * b;
    const double bh = c - (c - b);
    const double bl = b - bh;
    return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// ---------------------------------------------------------------------------------------------
// Reduction by quarter turns: x = n * pi/2 + y0 + y1 with |y0 + y1| a little over pi/4 at most.

const double kInvPio2 = K(0x3FE45F306DC9C883);  // 2/pi
const double kToInt = K(0x4338000000000000);    // 1.5 * 2^52: adding it rounds to an integer
// pi/2 in three 33-bit pieces, each with the rest of pi/2 beyond it, so that n * piece is exact.
const double kPio2_1 = K(0x3FF921FB54400000);
const double kPio2_1t = K(0x3DD0B4611A626331);
const double kPio2_2 = K(0x3DD0B4611A600000);
const double kPio2_2t = K(0x3BA3198A2E037073);
const double kPio2_3 = K(0x3BA3198A2E000000);
const double kPio2_3t = K(0x397B839A252049C1);
const double kPio2Hi = K(0x3FF921FB54442D18);
const double kPio2Lo = K(0x3C91A62633145C07);

// The bits of 2/pi after the point, enough for the largest double.
const uint64_t kTwoOverPi[] = {
    0xA2F9836E4E441529, 0xFC2757D1F534DDC0, 0xDB6295993C439041, 0xFE5163ABDEBBC561,
    0xB7246E3A424DD2E0, 0x06492EEA09D1921C, 0xFE1DEB1CB129A73E, 0xE88235F52EBB4484,
    0xE99C7026B45F7E41, 0x3991D639835339F4, 0x9C845F8BBDF9283B, 0x1FF897FFDE05980F,
    0xEF2F118B5A0A6D1F, 0x6D367ECF27CB09B7, 0x4F463F669E5FEA2D, 0x7527BAC7EBE5F17B,
    0x3D0739F78A5292EA, 0x6BFB5FB11F8D5D08, 0x56033046FC7B6BAB, 0xF0CFBC209AF4361D,
};

// 64 bits of a 256-bit number (p[0] least significant) from bit t upwards.
uint64_t BitsAt(const uint64_t p[4], int t)
{
    const int limb = t / 64;
    const int shift = t % 64;
    uint64_t v = p[limb] >> shift;
    if (shift != 0 && limb + 1 < 4)
        v |= p[limb + 1] << (64 - shift);
    return v;
}

// Huge arguments: multiply the integer mantissa by the 192 bits of 2/pi that matter modulo 8.
int ReduceHuge(double x, double& y0, double& y1)
{
    const uint64_t b = Bits(x);
    const bool xNegative = (b >> 63) != 0;
    const uint64_t m = (b & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const int e = int((b >> 52) & 0x7FF) - 1075;  // |x| = m * 2^e, e >= -32 here
    // Bits of 2/pi before first make multiples of 8 quarter turns, which change nothing.
    const int first = e >= 3 ? e - 2 : 1;
    const int fractionBits = first + 191 - e;

    uint64_t w[3];  // w[0] the most significant
    const int word = (first - 1) / 64;
    const int shift = (first - 1) % 64;
    for (int i = 0; i < 3; ++i) {
        w[i] = kTwoOverPi[word + i] << shift;
        if (shift != 0)
            w[i] |= kTwoOverPi[word + i + 1] >> (64 - shift);
    }
    const U128 lo = U128(m) * w[2];
    const U128 mid = U128(m) * w[1] + (lo >> 64);
    const U128 hi = U128(m) * w[0] + (mid >> 64);
    const uint64_t p[4] = {uint64_t(lo), uint64_t(mid), uint64_t(hi), uint64_t(hi >> 64)};

    int quarter = int(BitsAt(p, fractionBits) & 7);
    U128 f = (U128(BitsAt(p, fractionBits - 64)) << 64) | BitsAt(p, fractionBits - 128);
    bool rNegative = false;
    if ((f >> 127) != 0) {  // half a quarter turn or more: round up and go back
        quarter += 1;
        f = ~f + 1;
        rNegative = true;
    }

    if (f == 0) {
        y0 = 0.0;
        y1 = 0.0;
    } else {
        const uint64_t fHigh = uint64_t(f >> 64);
        const int lz = fHigh != 0 ? std::countl_zero(fHigh) : 64 + std::countl_zero(uint64_t(f));
        const U128 g = f << lz;
        // f / 2^128 = a + b, a exact with 53 bits and b the next 64 bits rounded once.
        const double a = double(uint64_t(g >> 75)) * Pow2(-53 - lz);
        const double bPart = double(uint64_t(g >> 11)) * Pow2(-117 - lz);
        const double ph = a * kPio2Hi;
        const double tail = ProductError(a, kPio2Hi, ph) + (a * kPio2Lo + bPart * kPio2Hi);
        y0 = ph + tail;
        y1 = tail - (y0 - ph);
    }
    if (rNegative != xNegative) {
        y0 = -y0;
        y1 = -y1;
    }
    return xNegative ? -quarter : quarter;
}

int ReduceQuarterTurns(double x, double& y0, double& y1)
{
    const uint32_t ix = HighWord(x) & 0x7FFFFFFF;
    if (ix >= 0x413921FB)  // |x| >= 2^20 * pi/2: n * piece would no longer be exact
        return ReduceHuge(x, y0, y1);

    const double fn = (x * kInvPio2 + kToInt) - kToInt;
    const int n = int(fn);
    double r = x - fn * kPio2_1;
    double w = fn * kPio2_1t;
    y0 = r - w;
    const int j = int(ix >> 20);
    int lost = j - int((HighWord(y0) >> 20) & 0x7FF);
    if (lost > 16) {  // x is near a multiple of pi/2: take the next piece
        double t = r;
        w = fn * kPio2_2;
        r = t - w;
        w = fn * kPio2_2t - ((t - r) - w);
        y0 = r - w;
        lost = j - int((HighWord(y0) >> 20) & 0x7FF);
        if (lost > 49) {  // and nearer still
            t = r;
            w = fn * kPio2_3;
            r = t - w;
            w = fn * kPio2_3t - ((t - r) - w);
            y0 = r - w;
        }
    }
    y1 = (r - y0) - w;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Sine and cosine on [-pi/4, pi/4]; y is the tail of the reduced argument.

const double kS1 = K(0xBFC5555555555549);
const double kS2 = K(0x3F8111111110F8A6);
const double kS3 = K(0xBF2A01A019C161D5);
const double kS4 = K(0x3EC71DE357B1FE7D);
const double kS5 = K(0xBE5AE5E68A2B9CEB);
const double kS6 = K(0x3DE5D93A5ACFD57C);

const double kC1 = K(0x3FA555555555554C);
const double kC2 = K(0xBF56C16C16C15177);
const double kC3 = K(0x3EFA01A019CB1590);
const double kC4 = K(0xBE927E4F809C52AD);
const double kC5 = K(0x3E21EE9EBDB4B1C4);
const double kC6 = K(0xBDA8FAE9BE8838D4);

double KernelSin(double x, double y, bool hasTail)
{
    const double z = x * x;
    const double w = z * z;
    const double r = kS2 + z * (kS3 + z * kS4) + z * w * (kS5 + z * kS6);
    const double v = z * x;
    if (!hasTail)
        return x + v * (kS1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

double KernelCos(double x, double y)
{
    const double z = x * x;
    double w = z * z;
    const double r = z * (kC1 + z * (kC2 + z * kC3)) + w * w * (kC4 + z * (kC5 + z * kC6));
    const double hz = 0.5 * z;
    w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

// ---------------------------------------------------------------------------------------------
// Arc tangent.

const double kAtanHi[] = {K(0x3FDDAC670561BB4F), K(0x3FE921FB54442D18), K(0x3FEF730BD281F69B),
                          K(0x3FF921FB54442D18)};  // atan(0.5), atan(1), atan(1.5), pi/2
const double kAtanLo[] = {K(0x3C7A2B7F222F65E2), K(0x3C81A62633145C07), K(0x3C7007887AF0CBBD),
                          K(0x3C91A62633145C07)};
const double kAT[] = {
    K(0x3FD555555555550D), K(0xBFC999999998EBC4), K(0x3FC24924920083FF), K(0xBFBC71C6FE231671),
    K(0x3FB745CDC54C206E), K(0xBFB3B0F2AF749A6D), K(0x3FB10D66A0D03D51), K(0xBFADDE2D52DEFD9A),
    K(0x3FA97B4B24760DEB), K(0xBFA2B4442C6A6C2F), K(0x3F90AD3AE322DA11),
};

const double kPi = K(0x400921FB54442D18);
const double kPiLo = K(0x3CA1A62633145C07);
const double kPio4 = K(0x3FE921FB54442D18);

// ---------------------------------------------------------------------------------------------
// Arc sine and arc cosine: a rational approximation of (asin(x) - x) / x^3 in x^2.

const double kPS0 = K(0x3FC5555555555555);
const double kPS1 = K(0xBFD4D61203EB6F7D);
const double kPS2 = K(0x3FC9C1550E884455);
const double kPS3 = K(0xBFA48228B5688F3B);
const double kPS4 = K(0x3F49EFE07501B288);
const double kPS5 = K(0x3F023DE10DFDF709);
const double kQS1 = K(0xC0033A271C8A2D4B);
const double kQS2 = K(0x40002AE59C598AC8);
const double kQS3 = K(0xBFE6066C1B8D0159);
const double kQS4 = K(0x3FB3B8C5B12E9282);

double AsinRatio(double t)
{
    const double p = t * (kPS0 + t * (kPS1 + t * (kPS2 + t * (kPS3 + t * (kPS4 + t * kPS5)))));
    const double q = 1.0 + t * (kQS1 + t * (kQS2 + t * (kQS3 + t * kQS4)));
    return p / q;
}

// ---------------------------------------------------------------------------------------------
// Logarithm: log(1 + f) - f + f^2/2 for f in [sqrt(2)/2 - 1, sqrt(2) - 1].

const double kLg1 = K(0x3FE5555555555593);
const double kLg2 = K(0x3FD999999997FA04);
const double kLg3 = K(0x3FD2492494229359);
const double kLg4 = K(0x3FCC71C51D8E78AF);
const double kLg5 = K(0x3FC7466496CB03DE);
const double kLg6 = K(0x3FC39A09D078C69F);
const double kLg7 = K(0x3FC2F112DF3E5244);

const double kTwo54 = K(0x4350000000000000);
const double kInvLn10Hi = K(0x3FDBCB7B15200000);
const double kInvLn10Lo = K(0x3DBB9438CA9AADD5);
const double kLog10Of2Hi = K(0x3FD34413509F6000);
const double kLog10Of2Lo = K(0x3D59FEF311F12B36);

double Log1pTail(double f)
{
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
    const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
    const double r = t2 + t1;
    const double hfsq = 0.5 * f * f;
    return s * (hfsq + r);
}

// atan(x + xl) as hi + lo for x > 0, xl a tail far below x. Four intervals
// are moved next to a point with a known arc tangent; a polynomial does the rest.
void AtanSplit(double x, double xl, double& hi, double& lo)
{
    const uint32_t ix = HighWord(x);
    if (ix >= 0x44100000) {  // x >= 2^66
        hi = kAtanHi[3];
        lo = kAtanLo[3];
        return;
    }
    int id;
    if (ix < 0x3FDC0000) {  // x < 0.4375
        id = -1;
    } else if (ix < 0x3FE60000) {  // 7/16 <= x < 11/16
        id = 0;
        const double d = 2.0 + x;
        xl = 5.0 * xl / (d * d);
        x = (2.0 * x - 1.0) / d;
    } else if (ix < 0x3FF30000) {  // 11/16 <= x < 19/16
        id = 1;
        const double d = x + 1.0;
        xl = 2.0 * xl / (d * d);
        x = (x - 1.0) / d;
    } else if (ix < 0x40038000) {  // 19/16 <= x < 2.4375
        id = 2;
        const double d = 1.0 + 1.5 * x;
        xl = 3.25 * xl / (d * d);
        x = (x - 1.5) / d;
    } else {  // 2.4375 <= x < 2^66
        id = 3;
        xl = xl / (x * x);
        x = -1.0 / x;
    }
    const double z = x * x;
    const double w = z * z;
    // The odd and even terms apart, so that both sums stay short.
    const double s1 = z * (kAT[0] + w * (kAT[2] + w * (kAT[4] + w * (kAT[6] + w * (kAT[8] + w * kAT[10])))));
    const double s2 = w * (kAT[1] + w * (kAT[3] + w * (kAT[5] + w * (kAT[7] + w * kAT[9]))));
    if (id < 0) {
        const double u = x * (s1 + s2) - xl;
        hi = x - u;
        lo = (x - hi) - u;
        return;
    }
    const double u = ((x * (s1 + s2) - kAtanLo[id]) - xl) - x;
    hi = kAtanHi[id] - u;
    lo = (kAtanHi[id] - hi) - u;
}

// ay / ax as q + ql, for finite nonzero operands less than 2^62 apart in size.
void DivideSplit(double ay, double ax, double& q, double& ql)
{
    // Scale both so that ax lies in [1, 2): the product split below then neither overflows
    // nor loses bits to underflow. Scaling by powers of two is exact and leaves the ratio alone.
    if ((HighWord(ax) >> 20) == 0) {
        ax *= kTwo54;
        ay *= kTwo54;
    }
    const int d = 1023 - int(HighWord(ax) >> 20);
    const int half = d / 2;
    ax = ax * Pow2(half) * Pow2(d - half);
    ay = ay * Pow2(half) * Pow2(d - half);
    q = ay / ax;
    const double p = q * ax;
    ql = ((ay - p) - ProductError(q, ax, p)) / ax;
}

}  // namespace

double Sin(double x)
{
    const uint32_t ix = HighWord(x) & 0x7FFFFFFF;
    if (ix <= 0x3FE921FB) {
        if (ix < 0x3E400000)  // |x| < 2^-27: sin x rounds to x
            return x;
        return KernelSin(x, 0.0, false);
    }
    if (ix >= 0x7FF00000)
        return x - x;  // NaN for NaN and infinities
    double y0;
    double y1;
    switch (ReduceQuarterTurns(x, y0, y1) & 3) {
    case 0: return KernelSin(y0, y1, true);
    case 1: return KernelCos(y0, y1);
    case 2: return -KernelSin(y0, y1, true);
    default: return -KernelCos(y0, y1);
    }
}

double Cos(double x)
{
    const uint32_t ix = HighWord(x) & 0x7FFFFFFF;
    if (ix <= 0x3FE921FB) {
        if (ix < 0x3E46A09E)  // |x| < 2^-27 * sqrt(2): cos x rounds to 1
            return 1.0;
        return KernelCos(x, 0.0);
    }
    if (ix >= 0x7FF00000)
        return x - x;
    double y0;
    double y1;
    switch (ReduceQuarterTurns(x, y0, y1) & 3) {
    case 0: return KernelCos(y0, y1);
    case 1: return -KernelSin(y0, y1, true);
    case 2: return -KernelCos(y0, y1);
    default: return KernelSin(y0, y1, true);
    }
}

float Sinf(float x) { return float(Sin(double(x))); }

float Cosf(float x) { return float(Cos(double(x))); }

double Atan(double x)
{
    const uint32_t ix = HighWord(x) & 0x7FFFFFFF;
    if (ix > 0x7FF00000 || (ix == 0x7FF00000 && LowWord(x) != 0))
        return x + x;  // NaN
    if (ix < 0x3E400000)  // |x| < 2^-27, zeros included: atan x rounds to x
        return x;
    double hi;
    double lo;
    AtanSplit(std::fabs(x), 0.0, hi, lo);
    return std::signbit(x) ? -hi : hi;
}

double Atan2(double y, double x)
{
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    if (x == 1.0)
        return Atan(y);
    const uint32_t ix = HighWord(x) & 0x7FFFFFFF;
    const uint32_t iy = HighWord(y) & 0x7FFFFFFF;
    const bool xNegative = std::signbit(x);
    const bool yNegative = std::signbit(y);
    const int m = (yNegative ? 1 : 0) | (xNegative ? 2 : 0);

    if (y == 0.0) {
        switch (m) {
        case 0:
        case 1: return y;
        case 2: return kPi;
        default: return -kPi;
        }
    }
    if (x == 0.0)
        return yNegative ? -kPio2Hi : kPio2Hi;
    if (std::isinf(x)) {
        if (std::isinf(y)) {
            switch (m) {
            case 0: return kPio4;
            case 1: return -kPio4;
            case 2: return 3.0 * kPio4;
            default: return -3.0 * kPio4;
            }
        }
        switch (m) {
        case 0: return 0.0;
        case 1: return -0.0;
        case 2: return kPi;
        default: return -kPi;
        }
    }
    if (std::isinf(y))
        return yNegative ? -kPio2Hi : kPio2Hi;

    const int k = (int(iy) - int(ix)) >> 20;
    double hi;
    double lo = 0.0;
    int quadrant = m;
    if (k > 60) {  // |y/x| > 2^60
        hi = kPio2Hi + 0.5 * kPiLo;
        quadrant &= 1;
    } else if (k < -60) {  // |y/x| < 2^-60: atan rounds to the quotient
        hi = xNegative ? 0.0 : std::fabs(y / x);
    } else {
        // The quotient's rounding would cost up to a whole ulp where it crosses a power of two
        // that the angle does not: carry its error along.
        double q;
        double ql;
        DivideSplit(std::fabs(y), std::fabs(x), q, ql);
        AtanSplit(q, ql, hi, lo);
    }
    if (quadrant < 2)
        return quadrant == 0 ? hi : -hi;
    // pi - (hi + lo), with pi - hi kept exact in two parts before the last rounding.
    const double s = kPi - hi;
    const double err = (kPi - s) - hi;
    const double r = s + ((err + kPiLo) - lo);
    return quadrant == 2 ? r : -r;
}

double Asin(double x)
{
    const uint32_t hx = HighWord(x);
    const uint32_t ix = hx & 0x7FFFFFFF;
    if (ix >= 0x3FF00000) {  // |x| >= 1
        if (((ix - 0x3FF00000) | LowWord(x)) == 0)
            return x * kPio2Hi + x * kPio2Lo;  // asin(+-1) = +-pi/2
        return (x - x) / (x - x);              // NaN
    }
    if (ix < 0x3FE00000) {      // |x| < 0.5
        if (ix < 0x3E500000)    // |x| < 2^-26
            return x;
        return x + x * AsinRatio(x * x);
    }
    // 0.5 <= |x| < 1: asin(x) = pi/2 - 2 asin(sqrt((1 - |x|) / 2))
    const double t = (1.0 - std::fabs(x)) * 0.5;
    const double s = std::sqrt(t);
    double r;
    if (ix >= 0x3FEF3333) {  // |x| > 0.975
        const double w = AsinRatio(t);
        r = kPio2Hi - (2.0 * (s + s * w) - kPio2Lo);
    } else {
        // s split into a short head and the rest, to keep the bits the subtraction would lose
        const double head = ClearLowWord(s);
        const double c = (t - head * head) / (s + head);
        const double p = 2.0 * s * AsinRatio(t) - (kPio2Lo - 2.0 * c);
        const double q = kPio4 - 2.0 * head;
        r = kPio4 - (p - q);
    }
    return (hx >> 31) != 0 ? -r : r;
}

double Log10(double x)
{
    uint64_t b = Bits(x);
    int32_t hx = int32_t(b >> 32);
    int k = 0;
    if (hx < 0x00100000) {  // x < 2^-1022
        if ((b & 0x7FFFFFFFFFFFFFFFull) == 0)
            return -kTwo54 / 0.0;  // log(+-0) = -inf
        if (hx < 0)
            return (x - x) / 0.0;  // log(negative) = NaN
        k -= 54;
        x *= kTwo54;  // subnormal: scale up into the normal range
        b = Bits(x);
        hx = int32_t(b >> 32);
    }
    if (hx >= 0x7FF00000)
        return x + x;
    if (b == 0x3FF0000000000000ull)
        return 0.0;
    k += (hx >> 20) - 1023;
    hx &= 0x000FFFFF;
    // Mantissa into [sqrt(2)/2, sqrt(2)), the exponent adjusted to match.
    const int32_t i = (hx + 0x95F64) & 0x100000;
    x = std::bit_cast<double>((uint64_t(uint32_t(hx | (i ^ 0x3FF00000))) << 32) | (b & 0xFFFFFFFFull));
    k += i >> 20;
    const double y = double(k);
    const double f = x - 1.0;
    const double hfsq = 0.5 * f * f;
    const double r = Log1pTail(f);
    // f - hfsq as a short head and a tail, so that the multiplications by 1/ln 10 stay exact.
    const double hi = ClearLowWord(f - hfsq);
    const double lo = (f - hi) - hfsq + r;
    double valHi = hi * kInvLn10Hi;
    const double y2 = y * kLog10Of2Hi;
    double valLo = y * kLog10Of2Lo + (lo + hi) * kInvLn10Lo + lo * kInvLn10Hi;
    const double w = y2 + valHi;
    valLo += (y2 - w) + valHi;
    valHi = w;
    return valLo + valHi;
}

double Fmod(double x, double y)
{
    const uint64_t kSign = 0x8000000000000000ull;
    const uint64_t kExponent = 0x7FF0000000000000ull;
    const uint64_t kMantissa = 0x000FFFFFFFFFFFFFull;
    uint64_t ux = Bits(x);
    uint64_t uy = Bits(y) & ~kSign;
    const uint64_t sign = ux & kSign;
    ux &= ~kSign;
    if (uy == 0 || ux >= kExponent || uy > kExponent)
        return (x * y) / (x * y);  // NaN for a NaN operand, infinite x or zero y
    if (ux < uy)
        return x;  // |x| < |y|, y infinite included
    if (ux == uy)
        return std::bit_cast<double>(sign);

    // |x| = mx * 2^ex and |y| = my * 2^ey with integer mantissas; subnormals have exponent 1.
    int ex = int(ux >> 52);
    int ey = int(uy >> 52);
    uint64_t mx = ux & kMantissa;
    uint64_t my = uy & kMantissa;
    if (ex == 0)
        ex = 1;
    else
        mx |= kMantissa + 1;
    if (ey == 0)
        ey = 1;
    else
        my |= kMantissa + 1;

    // Long division a few bits at a time; every remainder stays below my < 2^53.
    uint64_t r = mx % my;
    for (int d = ex - ey; d > 0 && r != 0;) {
        const int step = d < 11 ? d : 11;
        r = (r << step) % my;
        d -= step;
    }
    if (r == 0)
        return std::bit_cast<double>(sign);

    // r * 2^ey back into a double: exact, the remainder is smaller than |y|.
    const int shift = std::countl_zero(r) - 11;
    r <<= shift;
    const int e = ey - shift;
    uint64_t bits;
    if (e >= 1)
        bits = (uint64_t(e) << 52) | (r & kMantissa);
    else
        bits = r >> (1 - e);
    return std::bit_cast<double>(bits | sign);
}

}  // namespace plat::math
