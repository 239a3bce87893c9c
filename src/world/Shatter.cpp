#include "world/Shatter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Maths.h"

namespace {

constexpr int32_t kMinOpaquePixels = 48;
constexpr int32_t kSeedTries = 400;
constexpr double kSeedSpacing = 0.28;
// Two ripples make the cut look torn rather than ruled.
constexpr double kRippleA = 2.6;
constexpr double kRippleB = 1.1;
// Two pi to seven places: the shards' phases are drawn from it.
constexpr double kTwoPiToSevenPlaces = 6.2831853;
// Pixels nearly as close to a second seed as to their own form the crack.
constexpr double kCrackWidth = 0.9;
// A piece needs more pixels than this to stand on its own.
constexpr int32_t kSmallPiece = 23;

uint32_t Step(uint32_t s) { return s * 214013u + 2531011u; }

bool IsOpaque(uint32_t pixel) { return (pixel >> 24) >= 128u; }

struct Seed {
    int32_t x = 0;
    int32_t y = 0;
    double phaseA = 0.0;
    double phaseB = 0.0;
};

}  // namespace

int32_t ShatterImage(const uint32_t* pixels, int32_t stride, const Rect& rect, double impactX, double impactY,
                     int32_t piecesWanted, uint32_t& seed, uint8_t* fragmentMap, FragmentInfo* fragments) {
    if (!pixels || !fragmentMap || !fragments || rect.IsEmpty()) return 0;
    const int32_t width = rect.Width();
    const int32_t height = rect.Height();
    const int32_t wanted = std::clamp(piecesWanted, 2, kMaxShatterPieces);
    std::fill(fragmentMap, fragmentMap + size_t(width) * size_t(height), kNoFragment);

    auto at = [&](int32_t x, int32_t y) { return pixels[size_t(rect.top + y) * size_t(stride) + size_t(rect.left + x)]; };

    int32_t opaque = 0;
    Seed seeds[kMaxShatterPieces];
    int32_t seedCount = 0;
    double nearest = 0.0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (!IsOpaque(at(x, y))) continue;
            ++opaque;
            const double dx = x - impactX;
            const double dy = y - impactY;
            const double d = dx * dx + dy * dy;
            if (seedCount == 0 || d < nearest) {
                seeds[0].x = x;
                seeds[0].y = y;
                nearest = d;
                seedCount = 1;
            }
        }
    }
    if (opaque < kMinOpaquePixels) return 0;

    const double spacing = kSeedSpacing * std::min(width, height);
    for (int32_t t = 0; t < kSeedTries && seedCount < wanted; ++t) {
        const uint32_t s1 = Step(seed);
        const uint32_t s2 = Step(s1);
        seed = s2;
        const int32_t cx = int32_t((int64_t((s1 >> 16) & 0x7FFF) * width) >> 15);
        const int32_t cy = int32_t((int64_t((s2 >> 16) & 0x7FFF) * height) >> 15);
        if (!IsOpaque(at(cx, cy))) continue;
        bool apart = true;
        for (int32_t i = 0; i < seedCount && apart; ++i) {
            const double dx = cx - seeds[i].x;
            const double dy = cy - seeds[i].y;
            apart = std::sqrt(dx * dx + dy * dy) >= spacing;
        }
        if (!apart) continue;
        seeds[seedCount].x = cx;
        seeds[seedCount].y = cy;
        ++seedCount;
    }
    if (seedCount < 2) return 0;

    for (int32_t i = 0; i < seedCount; ++i) {
        const uint32_t s1 = Step(seed);
        const uint32_t s2 = Step(s1);
        seed = s2;
        seeds[i].phaseA = double((s1 >> 21) & 0x3FF) / 1024.0 * kTwoPiToSevenPlaces;
        seeds[i].phaseB = double((s2 >> 21) & 0x3FF) / 1024.0 * kTwoPiToSevenPlaces;
    }

    // The ripples move a distance by at most kRipples, so a seed whose plain distance is farther
    // than a crack's width beyond the most the nearest rippled distance can be is neither the
    // nearest nor makes a crack: its ripple is not worked out. Away from the cuts every other seed
    // is that far and a pixel takes no sine at all; near them, the seed nearest by plain distance
    // is rippled first and bounds the rest. The pieces are the same to the bit.
    constexpr double kRipples = kRippleA + kRippleB + 0.05;
    constexpr double kApart = kCrackWidth + 0.05;
    const auto rippled = [&seeds](int32_t i, double d, double dx, double dy) {
        if (d < 1.0) return d;
        const double a = plat::math::Atan2(dy, dx);
        return d + kRippleA * plat::math::Sin(3.0 * a + seeds[i].phaseA) + kRippleB * plat::math::Sin(7.0 * a + seeds[i].phaseB);
    };
    int32_t counts[kMaxShatterPieces] = {};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (!IsOpaque(at(x, y))) continue;
            double plain[kMaxShatterPieces];
            int32_t plainNearest = 0;
            for (int32_t i = 0; i < seedCount; ++i) {
                const double dx = double(x - seeds[i].x);
                const double dy = double(y - seeds[i].y);
                plain[i] = std::sqrt(dx * dx + dy * dy);
                if (plain[i] < plain[plainNearest]) plainNearest = i;
            }
            bool alone = true;
            for (int32_t i = 0; i < seedCount && alone; ++i)
                alone = i == plainNearest || plain[i] - kRipples > plain[plainNearest] + kRipples + kApart;
            if (alone) {
                fragmentMap[size_t(y) * size_t(width) + size_t(x)] = uint8_t(plainNearest);
                ++counts[plainNearest];
                continue;
            }
            const double nearestRippled = rippled(plainNearest, plain[plainNearest], double(x - seeds[plainNearest].x),
                                                  double(y - seeds[plainNearest].y));
            int32_t best = -1;
            double bestD = 0.0;
            double secondD = 0.0;
            bool haveSecond = false;
            bool farSecond = false;  // a seed left out, farther than a crack from the nearest
            for (int32_t i = 0; i < seedCount; ++i) {
                double d = nearestRippled;
                if (i != plainNearest) {
                    if (plain[i] - kRipples > nearestRippled + kApart) {
                        farSecond = true;
                        continue;
                    }
                    d = rippled(i, plain[i], double(x - seeds[i].x), double(y - seeds[i].y));
                }
                if (best < 0 || d < bestD) {
                    if (best >= 0) {
                        secondD = bestD;
                        haveSecond = true;
                    }
                    best = i;
                    bestD = d;
                } else if (!haveSecond || d < secondD) {
                    secondD = d;
                    haveSecond = true;
                }
            }
            if ((haveSecond && secondD - bestD >= kCrackWidth) || (!haveSecond && farSecond)) {
                fragmentMap[size_t(y) * size_t(width) + size_t(x)] = uint8_t(best);
                ++counts[best];
            }
        }
    }

    int32_t parent[kMaxShatterPieces];
    for (int32_t i = 0; i < seedCount; ++i) parent[i] = i;
    for (int32_t j = 0; j < seedCount; ++j) {
        if (counts[j] > kSmallPiece) continue;
        int32_t into = -1;
        int32_t intoD = 0;
        for (int32_t i = 0; i < seedCount; ++i) {
            if (i == j || parent[i] != i || counts[i] <= kSmallPiece) continue;
            const int32_t dx = seeds[i].x - seeds[j].x;
            const int32_t dy = seeds[i].y - seeds[j].y;
            const int32_t d = dx * dx + dy * dy;
            if (into < 0 || d < intoD) {
                into = i;
                intoD = d;
            }
        }
        if (into < 0) continue;
        counts[into] += counts[j];
        counts[j] = 0;
        parent[j] = into;
    }

    int32_t number[kMaxShatterPieces];
    int32_t pieces = 0;
    for (int32_t i = 0; i < seedCount; ++i) number[i] = (parent[i] == i && counts[i] > kSmallPiece) ? pieces++ : -1;
    if (pieces < 2) return 0;
    // A lone small piece with nobody to fold into has no number: its pixels join the crack.
    for (int32_t i = 0; i < seedCount; ++i)
        if (parent[i] != i) number[i] = number[parent[i]];

    double sumX[kMaxShatterPieces] = {};
    double sumY[kMaxShatterPieces] = {};
    for (int32_t i = 0; i < pieces; ++i) {
        fragments[i] = FragmentInfo{};
        fragments[i].left = width;
        fragments[i].top = height;
    }
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t& label = fragmentMap[size_t(y) * size_t(width) + size_t(x)];
            if (label == kNoFragment) continue;
            const int32_t n = number[label];
            if (n < 0) {
                label = kNoFragment;
                continue;
            }
            label = uint8_t(n);
            FragmentInfo& f = fragments[n];
            f.left = std::min(f.left, x);
            f.top = std::min(f.top, y);
            f.right = std::max(f.right, x + 1);
            f.bottom = std::max(f.bottom, y + 1);
            ++f.pixelCount;
            sumX[n] += x;
            sumY[n] += y;
        }
    }
    for (int32_t i = 0; i < pieces; ++i) {
        if (fragments[i].pixelCount > 0) {
            fragments[i].centroidX = sumX[i] / fragments[i].pixelCount;
            fragments[i].centroidY = sumY[i] / fragments[i].pixelCount;
        }
    }
    return pieces;
}
