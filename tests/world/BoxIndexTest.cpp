// The index of boxes finds every box that meets the box asked about, in the order the boxes were
// given and each once, whatever their sizes and however far apart they stand; what it cannot
// place it gives to every question, and a question it cannot place it does not answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "world/BoxIndex.h"

namespace box_index_test {

// A generator of the test's own.
class Draws {
public:
    double Next(double lo, double hi) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * double(state_ >> 11) / double(uint64_t(1) << 53);
    }

private:
    uint64_t state_ = 0x5EED;
};

bool Meet(const PlaneBox& a, const PlaneBox& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

// Boxes of every size from a point to most of the plane, a few past kFar or not numbers.
std::vector<PlaneBox> MixedBoxes(Draws& draws, int32_t count) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<PlaneBox> boxes;
    for (int32_t i = 0; i < count; ++i) {
        const double x = draws.Next(-70000.0, 70000.0);
        const double y = draws.Next(-70000.0, 70000.0);
        const double half = std::pow(2.0, draws.Next(-2.0, 17.0));
        boxes.push_back({x - half, y - draws.Next(0.0, half), x + draws.Next(0.0, half), y + half});
    }
    boxes[7] = {nan, 0.0, 10.0, 10.0};
    boxes[11] = {-2e9, -5.0, 3e9, 5.0};
    boxes[13] = {5.0, 5.0, 5.0, 5.0};  // a point
    return boxes;
}

TEST(BoxIndex, FindsEveryBoxThatMeetsTheQuestionInTheirOrderEachOnce) {
    for (double cell : {64.0, 128.0}) {
        Draws draws;
        const std::vector<PlaneBox> boxes = MixedBoxes(draws, 3000);
        BoxIndex index(cell);
        index.Build(boxes);
        ASSERT_EQ(index.Count(), 3000);
        std::vector<int32_t> found;
        int32_t answered = 0;
        for (int32_t q = 0; q < 2000; ++q) {
            const double x = draws.Next(-80000.0, 80000.0);
            const double y = draws.Next(-80000.0, 80000.0);
            const double half = q % 4 == 0 ? 0.0 : std::pow(2.0, draws.Next(-3.0, 9.0));
            const PlaneBox asked{x - half, y - half, x + half, y + half};
            if (!index.Query(asked.minX, asked.minY, asked.maxX, asked.maxY, found)) continue;
            ++answered;
            for (size_t k = 1; k < found.size(); ++k) ASSERT_LT(found[k - 1], found[k]) << "cell " << cell;
            size_t k = 0;
            for (int32_t i = 0; i < index.Count(); ++i) {
                while (k < found.size() && found[k] < i) ++k;
                const bool listed = k < found.size() && found[k] == i;
                if (Meet(boxes[size_t(i)], asked)) {
                    EXPECT_TRUE(listed) << "box " << i << " meets question " << q;
                }
                if (i == 7 || i == 11) {
                    EXPECT_TRUE(listed) << "a box that is not placed is a candidate of every question";
                }
            }
        }
        EXPECT_GT(answered, 1900) << "small questions are answered";
    }
}

TEST(BoxIndex, LeavesQuestionsItCannotPlaceToTheCaller) {
    Draws draws;
    BoxIndex index(64.0);
    index.Build(MixedBoxes(draws, 100));
    std::vector<int32_t> found{1, 2, 3};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(index.Query(nan, 0.0, 1.0, 1.0, found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(index.Query(0.0, 0.0, inf, 1.0, found));
    EXPECT_FALSE(index.Query(-2e9, 0.0, 0.0, 1.0, found));
    EXPECT_FALSE(index.Query(1.0, 0.0, 0.0, 1.0, found)) << "a box turned inside out";
    EXPECT_FALSE(index.Query(-60000.0, -60000.0, 60000.0, 60000.0, found)) << "more squares than boxes";
    EXPECT_TRUE(index.Query(0.0, 0.0, 100.0, 100.0, found));
}

TEST(BoxIndex, WithoutBoxesFindsNothing) {
    BoxIndex index;
    std::vector<int32_t> found{4};
    EXPECT_TRUE(index.Query(0.0, 0.0, 10.0, 10.0, found));
    EXPECT_TRUE(found.empty());
    index.Build({});
    EXPECT_TRUE(index.Query(0.0, 0.0, 10.0, 10.0, found));
    EXPECT_TRUE(found.empty());
}

}  // namespace box_index_test
