// The most boxes that reach one square of the plane, as a level's check counts them, is what
// counting every square gives, and the square it names holds that many; a vent's box holds all
// its blast may reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "content/LevelCost.h"

namespace level_cost_test {

int64_t SquareOf(double v) { return static_cast<int64_t>(std::floor(v / kSpotPx)); }

// The boxes reaching one square, counted square by square.
int32_t CountAt(const std::vector<PlaneBox>& boxes, int64_t column, int64_t row) {
    int32_t n = 0;
    for (const PlaneBox& b : boxes)
        n += SquareOf(b.minX) <= column && column <= SquareOf(b.maxX) && SquareOf(b.minY) <= row &&
             row <= SquareOf(b.maxY);
    return n;
}

int32_t MostByEverySquare(const std::vector<PlaneBox>& boxes) {
    std::map<std::pair<int64_t, int64_t>, int32_t> counts;
    int32_t most = 0;
    for (const PlaneBox& b : boxes)
        for (int64_t c = SquareOf(b.minX); c <= SquareOf(b.maxX); ++c)
            for (int64_t r = SquareOf(b.minY); r <= SquareOf(b.maxY); ++r) most = std::max(most, ++counts[{c, r}]);
    return most;
}

TEST(MostBoxesAtOneSpot, IsWhatCountingEverySquareGivesAndNamesASquareHoldingThatMany) {
    uint32_t state = 11;
    const auto next = [&state](int32_t lo, int32_t hi) {
        state = state * 1664525u + 1013904223u;
        return lo + int32_t((state >> 8) % uint32_t(hi - lo));
    };
    for (int32_t trial = 0; trial < 300; ++trial) {
        std::vector<PlaneBox> boxes;
        const int32_t count = next(1, 60);
        for (int32_t i = 0; i < count; ++i) {
            const double x = next(-2000, 2000);
            const double y = next(-2000, 2000);
            boxes.push_back({x, y, x + next(0, 900), y + next(0, 900)});
        }
        int64_t column = 0;
        int64_t row = 0;
        const int32_t most = MostBoxesAtOneSpot(boxes, column, row);
        ASSERT_EQ(most, MostByEverySquare(boxes)) << "trial " << trial;
        ASSERT_EQ(CountAt(boxes, column, row), most) << "trial " << trial << " names " << column << "," << row;
    }
}

TEST(MostBoxesAtOneSpot, CountsABoxWithoutEndOnEverySquare) {
    const std::vector<PlaneBox> boxes = {{0.0, 0.0, 10.0, 10.0}, {-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL},
                                         {1e6, 1e6, 1e6 + 5.0, 1e6 + 5.0}};
    int64_t column = 0;
    int64_t row = 0;
    EXPECT_EQ(MostBoxesAtOneSpot(boxes, column, row), 2);
    EXPECT_EQ(MostBoxesAtOneSpot({}, column, row), 0);
}

// The box a vent is counted by holds every point its blast may reach: within its reach of the
// mouth, wherever the mouth stands as the vent turns any way or slides along its heading.
TEST(VentBox, HoldsEveryPointTheBlastMayReach) {
    struct VentCase {
        int32_t mouthX;
        int32_t mouthY;
        int32_t motion;
        double amplitude;
    };
    for (const VentCase& c : {VentCase{0, 0, kMotionNone, 0.0}, VentCase{30, -40, kMotionSpin, 0.0},
                              VentCase{-25, 0, kMotionSwing, 0.0}, VentCase{0, 12, kMotionSlide, 90.0},
                              VentCase{-7, 33, kMotionSlide, -60.0}}) {
        TileObject object;
        object.vent.present = true;
        object.vent.reach = 100.0;
        object.vent.mouthX = c.mouthX;
        object.vent.mouthY = c.mouthY;
        object.motion = c.motion;
        object.amplitude = c.amplitude;
        const double x = 1000.0;
        const double y = -300.0;
        const PlaneBox box = VentBox(object, x, y);
        double farthest = 0.0;
        for (int32_t heading = 0; heading < 256; heading += 4) {
            const double theta = heading * 6.283185307179586 / 256.0;
            for (double slide : {-1.0, 0.0, 1.0}) {
                const double along = c.motion == kMotionSlide ? slide * c.amplitude : 0.0;
                const double mouthX = x + c.mouthX * std::cos(theta) - c.mouthY * std::sin(theta) + along * std::sin(theta);
                const double mouthY = y + c.mouthX * std::sin(theta) + c.mouthY * std::cos(theta) - along * std::cos(theta);
                for (int32_t k = 0; k < 32; ++k) {
                    const double px = mouthX + 99.9 * std::cos(k * 6.283185307179586 / 32.0);
                    const double py = mouthY + 99.9 * std::sin(k * 6.283185307179586 / 32.0);
                    farthest = std::max({farthest, std::fabs(px - x), std::fabs(py - y)});
                    ASSERT_TRUE(box.minX <= px && px <= box.maxX && box.minY <= py && py <= box.maxY)
                        << "mouth " << c.mouthX << "," << c.mouthY << ", heading " << heading << ", slid " << along;
                }
            }
        }
        // The box is no larger than the reach from the farthest mouth, and a pixel or two.
        EXPECT_LE(box.maxX - x, farthest + std::fabs(double(c.mouthX)) + std::fabs(double(c.mouthY)) + 2.0);
    }
}

}  // namespace level_cost_test
