// Distance between two floating-point values in representable steps; +0 and -0 count as one.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace test_support {

// Turns each value's bits into an integer that rises with the value, then subtracts. Negative
// values are mirrored below zero, since their raw bits run backwards: -0 gives 0, the next value
// down -1.
inline uint64_t Ulps(double a, double b) {
    auto order = [](double x) {
        const int64_t i = std::bit_cast<int64_t>(x);
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    const int64_t d = order(a) - order(b);
    return d < 0 ? uint64_t(-d) : uint64_t(d);
}

// Both orders are widened to 64 bits first, so values of opposite sign cannot overflow the
// subtraction.
inline uint64_t Ulps(float a, float b) {
    auto order = [](float x) {
        const int32_t i = std::bit_cast<int32_t>(x);
        return i < 0 ? int64_t(std::numeric_limits<int32_t>::min()) - i : int64_t(i);
    };
    const int64_t d = order(a) - order(b);
    return d < 0 ? uint64_t(-d) : uint64_t(d);
}

}  // namespace test_support
