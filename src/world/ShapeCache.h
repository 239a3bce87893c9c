// The collision shapes traced from one run's atlas plane, and the plane's generation they were
// traced at: a plane loaded since holds other pictures at the same rectangles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct ShapeCacheEntry;

struct ShapeCache {
    ShapeCache();
    ~ShapeCache();
    ShapeCache(const ShapeCache&) = delete;
    ShapeCache& operator=(const ShapeCache&) = delete;

    std::vector<std::unique_ptr<ShapeCacheEntry>> entries;
    uint64_t generation = 0;
};
