// Small readers that only the self-tests use: the first member of a record whose first member
// is a pointer (a plane's pixels, a shape's outline points, a growable array's first element).
#pragma once

#include <vector>

#include "world/AtlasPlane.h"
#include "world/Shape.h"

inline const uint32_t* GetFirstMember(const AtlasPlane& plane) {
    return plane.pixels.empty() ? nullptr : plane.pixels.data();
}
inline const ShapePoint* GetFirstMember(const Shape& shape) {
    return shape.points.empty() ? nullptr : shape.points.data();
}
template <typename T>
const T* GetFirstMember(const std::vector<T>& array) {
    return array.empty() ? nullptr : array.data();
}
