// The most boxes that reach one square of the plane, as a level's check counts them, is what
// counting every square gives, and the square it names holds that many.
#include <gtest/gtest.h>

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

}  // namespace level_cost_test
