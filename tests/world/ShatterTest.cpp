// ShatterImage cuts a picture as its rule says, to the bit: each opaque pixel goes to the seed
// nearest by the rippled distance, or to the crack when a second seed is within the crack's
// width. The rule is written out here in full, every seed's ripple worked out for every pixel,
// and compared on pictures of many shapes, knocks and generator states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Maths.h"
#include "world/Shatter.h"

namespace shatter_test {

// Cuts the same pictures twice, once with ShatterImage and once with a slow, literal form of its
// rule, and demands the same answer from both. Picture paints the pixels, the test draws an impact
// point from a running generator state, and both cutters start from equal copies of one generator
// value. Their piece counts and final generator values are compared first, then the label maps,
// then the fragment records. The order and number of draws are therefore part of the rule: one
// draw more or less shows as a different final value, even where the picture does not break.
uint32_t Next(uint32_t s) { return s * 214013u + 2531011u; }

// The rule, one step after another.
int32_t ShatterByTheRule(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, double impactX,
                         double impactY, int32_t wanted, uint32_t& seed, std::vector<uint8_t>& map,
                         FragmentInfo* fragments) {
    const auto opaque = [&](int32_t x, int32_t y) { return (pixels[size_t(y) * size_t(width) + size_t(x)] >> 24) >= 128u; };
    // Clear pixels and crack pixels are never written by the labelling pass, so this fill is what
    // marks them.
    map.assign(size_t(width) * size_t(height), kNoFragment);
    // The upper limit also keeps every piece number inside sumX, sumY and the caller's fragments
    // array.
    wanted = std::clamp(wanted, 2, kMaxShatterPieces);
    struct Seed {
        int32_t x, y;
        double a, b;
    };
    std::vector<Seed> seeds;
    int32_t count = 0;
    double nearest = 0.0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (!opaque(x, y)) continue;
            ++count;
            const double d = (x - impactX) * (x - impactX) + (y - impactY) * (y - impactY);
            // The strict comparison keeps the first pixel in row order on a tie, and assign
            // replaces the earlier choice, so one seed remains. An impact outside the picture
            // still starts from an opaque pixel.
            if (seeds.empty() || d < nearest) {
                seeds.assign(1, Seed{x, y, 0.0, 0.0});
                nearest = d;
            }
        }
    // A piece needs 24 pixels, so fewer than 48 cannot give two. This return comes before the
    // first draw and leaves the generator value as it was.
    if (count < 48) return 0;
    // Each try costs two draws even when the spot is clear or too close. After 400 tries the cut
    // goes on with the seeds it has, perhaps fewer than wanted.
    for (int32_t t = 0; t < 400 && int32_t(seeds.size()) < wanted; ++t) {
        const uint32_t s1 = Next(seed);
        const uint32_t s2 = Next(s1);
        seed = s2;
        // Fifteen random bits are scaled to a column: with a width of 48, 16384 gives 24 and the
        // largest value, 32767, gives 47, so the result stays inside the picture.
        const int32_t cx = int32_t((int64_t((s1 >> 16) & 0x7FFF) * width) >> 15);
        const int32_t cy = int32_t((int64_t((s2 >> 16) & 0x7FFF) * height) >> 15);
        if (!opaque(cx, cy)) continue;
        bool apart = true;
        // Seeds must be at least 0.28 of the shorter side apart. In a 64x64 picture that is 17.92
        // pixels, so a distance of 17 is refused and 18 is accepted.
        for (const Seed& s : seeds)
            apart = apart && std::sqrt(double(cx - s.x) * (cx - s.x) + double(cy - s.y) * (cy - s.y)) >=
                                 0.28 * std::min(width, height);
        if (apart) seeds.push_back(Seed{cx, cy, 0.0, 0.0});
    }
    const int32_t n = int32_t(seeds.size());
    if (n < 2) return 0;
    // The ripple phases are drawn after the last seed is placed, two draws for each seed. Drawing
    // them together with the positions would change every later position.
    for (Seed& s : seeds) {
        const uint32_t s1 = Next(seed);
        const uint32_t s2 = Next(s1);
        seed = s2;
        s.a = double((s1 >> 21) & 0x3FF) / 1024.0 * 6.2831853;
        s.b = double((s2 >> 21) & 0x3FF) / 1024.0 * 6.2831853;
    }
    std::vector<int32_t> counts(static_cast<size_t>(n), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            if (!opaque(x, y)) continue;
            std::vector<double> d(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                const double dx = double(x - seeds[size_t(i)].x);
                const double dy = double(y - seeds[size_t(i)].y);
                double r = std::sqrt(dx * dx + dy * dy);
                // Coordinates are whole, so a distance under 1 means the seed's own pixel, where
                // there is no direction to ripple by. Its distance stays 0.
                if (r >= 1.0) {
                    const double a = plat::math::Atan2(dy, dx);
                    // Three and seven whole waves fit in a turn, so the ripple has no step where
                    // the angle jumps from pi to -pi. Together they shift the distance by at most
                    // 3.7 pixels, and close to a seed the result can be negative.
                    r = r + 2.6 * plat::math::Sin(3.0 * a + seeds[size_t(i)].a) +
                        1.1 * plat::math::Sin(7.0 * a + seeds[size_t(i)].b);
                }
                d[size_t(i)] = r;
            }
            int32_t best = 0;
            // The lowest index wins a tie, but a tie leaves a gap of 0 and the pixel falls into
            // the crack anyway.
            for (int32_t i = 1; i < n; ++i)
                if (d[size_t(i)] < d[size_t(best)]) best = i;
            double second = HUGE_VAL;
            for (int32_t i = 0; i < n; ++i)
                if (i != best) second = std::min(second, d[size_t(i)]);
            // With distances 10.0 and 10.5 the gap is 0.5 and the pixel is crack; with 10.0 and
            // 11.0 it belongs to the nearer seed.
            if (second - d[size_t(best)] >= 0.9) {
                map[size_t(y) * size_t(width) + size_t(x)] = uint8_t(best);
                ++counts[size_t(best)];
            }
        }
    std::vector<int32_t> parent(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) parent[size_t(i)] = i;
    for (int32_t j = 0; j < n; ++j) {
        // A piece of 23 pixels or fewer is folded into the nearest seed that holds more. A
        // receiver is always above the limit and only grows, so it is never folded itself, and one
        // look at parent finds the final owner.
        if (counts[size_t(j)] > 23) continue;
        int32_t into = -1;
        int32_t intoD = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (i == j || parent[size_t(i)] != i || counts[size_t(i)] <= 23) continue;
            const int32_t dx = seeds[size_t(i)].x - seeds[size_t(j)].x;
            const int32_t dy = seeds[size_t(i)].y - seeds[size_t(j)].y;
            if (into < 0 || dx * dx + dy * dy < intoD) {
                into = i;
                intoD = dx * dx + dy * dy;
            }
        }
        // No other seed is large enough here, so none is numbered below and the cut returns 0.
        if (into < 0) continue;
        counts[size_t(into)] += counts[size_t(j)];
        counts[size_t(j)] = 0;
        parent[size_t(j)] = into;
    }
    // Survivors are numbered without gaps. With counts 300, 10 and 200 the numbers are first 0, -1
    // and 1, and then the middle seed takes its receiver's number.
    std::vector<int32_t> number(static_cast<size_t>(n), -1);
    int32_t pieces = 0;
    for (int32_t i = 0; i < n; ++i)
        if (parent[size_t(i)] == i && counts[size_t(i)] > 23) number[size_t(i)] = pieces++;
    if (pieces < 2) return 0;
    for (int32_t i = 0; i < n; ++i)
        if (parent[size_t(i)] != i) number[size_t(i)] = number[size_t(parent[size_t(i)])];
    double sumX[kMaxShatterPieces] = {};
    double sumY[kMaxShatterPieces] = {};
    // The box starts inside out, so the first pixel of the piece sets all four sides.
    for (int32_t i = 0; i < pieces; ++i) fragments[i] = FragmentInfo{width, height, 0, 0, 0, 0.0, 0.0};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The label is replaced in place, from seed index to piece number. Each pixel is
            // visited once, so a new number is never translated again. Cracks between folded
            // pieces stay cracks.
            uint8_t& label = map[size_t(y) * size_t(width) + size_t(x)];
            if (label == kNoFragment) continue;
            const int32_t k = number[label];
            label = k < 0 ? kNoFragment : uint8_t(k);
            if (k < 0) continue;
            FragmentInfo& f = fragments[k];
            f.left = std::min(f.left, x);
            f.top = std::min(f.top, y);
            // Right and bottom lie one past the last pixel: a single pixel at x = 5 gives left 5
            // and right 6.
            f.right = std::max(f.right, x + 1);
            f.bottom = std::max(f.bottom, y + 1);
            ++f.pixelCount;
            sumX[k] += x;
            sumY[k] += y;
        }
    for (int32_t i = 0; i < pieces; ++i) {
        fragments[i].centroidX = sumX[i] / fragments[i].pixelCount;
        fragments[i].centroidY = sumY[i] / fragments[i].pixelCount;
    }
    return pieces;
}

// Pictures of the test's own: a full block, a disc, a ring, a thin bar and scattered blots.
std::vector<uint32_t> Picture(int32_t kind, int32_t width, int32_t height, uint32_t& state) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0u);
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    const double r = std::min(width, height) / 2.0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            bool on = true;
            if (kind == 1) on = d < r;
            if (kind == 2) on = d < r && d > r * 0.55;
            if (kind == 3) on = std::abs(y - height / 2) < 3;
            if (kind == 4) {
                // Only the blots step the generator inside the picture, once per pixel, and the
                // new state carries on to the knocks and pictures that follow.
                state = Next(state);
                on = (state >> 16) % 5 != 0;
            }
            if (on) pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | (state & 0xFFFFFF);
        }
    return pixels;
}

TEST(ShatterImage, CutsEveryPixelAsTheRippledDistanceToEverySeedSays) {
    uint32_t state = 0x1234567u;
    const int32_t sides[][2] = {{48, 48}, {64, 64}, {96, 40}, {17, 130}, {128, 128}};
    int32_t broken = 0;
    int32_t cracked = 0;
    for (int32_t kind = 0; kind < 5; ++kind) {
        for (const auto& side : sides) {
            const int32_t w = side[0];
            const int32_t h = side[1];
            const std::vector<uint32_t> pixels = Picture(kind, w, h, state);
            for (int32_t knock = 0; knock < 6; ++knock) {
                state = Next(state);
                // The remainder less 20 runs from -20 to w + 19, so some knocks land outside the
                // picture. The quarter steps add impact points between pixels.
                const double ix = double(int32_t(state >> 8) % (w + 40) - 20) + 0.25 * knock;
                state = Next(state);
                const double iy = double(int32_t(state >> 8) % (h + 40) - 20) - 0.5;
                const int32_t wanted = 2 + knock % 3;
                const uint32_t start = Next(state + uint32_t(knock));
                uint32_t seed = start;
                uint32_t seedByRule = start;
                std::vector<uint8_t> map(size_t(w) * size_t(h));
                std::vector<uint8_t> mapByRule;
                FragmentInfo info[kMaxShatterPieces];
                FragmentInfo infoByRule[kMaxShatterPieces];
                const int32_t pieces = ShatterImage(pixels.data(), w, Rect{0, 0, w, h}, ix, iy, wanted, seed, map.data(), info);
                const int32_t piecesByRule =
                    ShatterByTheRule(pixels, w, h, ix, iy, wanted, seedByRule, mapByRule, infoByRule);
                const std::string where = "picture " + std::to_string(kind) + " " + std::to_string(w) + "x" +
                                          std::to_string(h) + ", knock " + std::to_string(knock);
                ASSERT_EQ(pieces, piecesByRule) << where;
                ASSERT_EQ(seed, seedByRule) << where;
                // Without a cut the rule's map may still hold seed indexes and its fragments are
                // unset, so there is nothing to compare beyond the count and the generator value.
                if (pieces < 2) continue;
                ++broken;
                // The first differing offset is turned back into a pixel for the message: at width
                // 48, offset 100 is pixel 4,2.
                const auto parted = std::mismatch(map.begin(), map.end(), mapByRule.begin());
                ASSERT_TRUE(parted.first == map.end())
                    << where << ": pixel " << (parted.first - map.begin()) % w << "," << (parted.first - map.begin()) / w
                    << " goes to " << int(*parted.first) << " and by the rule to " << int(*parted.second);
                for (int32_t i = 0; i < pieces; ++i) {
                    EXPECT_EQ(info[i].left, infoByRule[i].left) << where;
                    EXPECT_EQ(info[i].top, infoByRule[i].top) << where;
                    EXPECT_EQ(info[i].right, infoByRule[i].right) << where;
                    EXPECT_EQ(info[i].bottom, infoByRule[i].bottom) << where;
                    EXPECT_EQ(info[i].pixelCount, infoByRule[i].pixelCount) << where;
                    EXPECT_EQ(info[i].centroidX, infoByRule[i].centroidX) << where;
                    EXPECT_EQ(info[i].centroidY, infoByRule[i].centroidY) << where;
                }
                // Clear pixels carry kNoFragment as well, so the alpha test is needed to count
                // cracks alone.
                for (size_t p = 0; p < map.size(); ++p) cracked += (pixels[p] >> 24) >= 128u && map[p] == kNoFragment;
            }
        }
    }
    // Most pictures broke, and their cuts left cracks: the comparison had cuts to look at.
    EXPECT_GT(broken, 120);
    EXPECT_GT(cracked, 5000);
}

}  // namespace shatter_test
