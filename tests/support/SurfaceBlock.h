// A 32-bit surface over memory the test owns, filled with one value.
#pragma once

#include <cstdint>
#include <vector>

#include "world/Surface.h"

namespace test_support {

struct SurfaceBlock {
    std::vector<uint32_t> words;
    Surface surface;
    SurfaceBlock(int32_t w, int32_t h, uint32_t fill = 0) : words(size_t(w) * size_t(h), fill) {
        surface.Init(words.data(), w, h, 0);
    }
    uint32_t At(int32_t x, int32_t y) const { return words[size_t(y) * size_t(surface.width) + size_t(x)]; }
    int32_t CountNot(uint32_t value) const {
        int32_t n = 0;
        for (uint32_t w : words) n += w != value ? 1 : 0;
        return n;
    }
};

}  // namespace test_support
