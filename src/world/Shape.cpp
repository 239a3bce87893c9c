/*
 * Turns a rectangle of atlas pixels into a collision silhouette and answers point and segment
 * questions about it. BuildFromArt marks the solid pixels, erodes them, then derives the centroid,
 * the outline, its groups and a signed distance grid. The outline is relative to the rounded
 * centroid, which is the point that bodyX and bodyY place in the world; ToMaskFrame takes a world
 * point back to a mask pixel. Penetration and KeepsClearOf read the grid, ContainsTurnedPoint and
 * CastSegment the plain mask. GetArtShape keeps the results with the current run until the plane's
 * generation changes.
 */
#include "world/Shape.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <string>

#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/RunState.h"
#include "world/TrigTables.h"

namespace {

// The current run's shapes, emptied first when its plane was loaded since they were traced.
ShapeCache& CurrentShapes() {
    ShapeCache& cache = CurrentRun().shapes;
    if (cache.generation != g_AtlasPlane().generation) {
        // Clearing destroys the shapes, so a pointer from GetArtShape does not outlive the first
        // lookup made after the generation changes.
        cache.entries.clear();
        cache.generation = g_AtlasPlane().generation;
    }
    return cache;
}

bool IsSet(const std::vector<uint8_t>& m, int32_t w, int32_t x, int32_t y) { return m[size_t(y) * size_t(w) + size_t(x)] != 0; }

// Wears the silhouette away by inset passes, each clearing every set pixel on the rectangle's rim
// or beside a clear pixel. A pixel outlives inset passes exactly when every pixel within inset
// steps across and down (outside the rectangle counting as clear) is set: when its city-block
// distance to the nearest clear pixel is above inset. Two sweeps find those distances, so the
// work is the mask's size however large the inset a pack gives.
void ErodeMask(std::vector<uint8_t>& m, int32_t w, int32_t h, int32_t inset) {
    if (inset <= 0) return;
    // Distances past the mask's half side never matter: clipped to fit 16 bits.
    const int32_t far = std::min(std::min(w, h) / 2 + 2, 65535);
    std::vector<uint16_t> d(m.size());
    const auto at = [w](int32_t x, int32_t y) { return size_t(y) * size_t(w) + size_t(x); };
    // Each set pixel counts on from the neighbours above and to the left. In a solid 5 by 5 mask
    // the centre gets 3, while (4, 4) is held at far = 4 until the return sweep lowers it to 1.
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (m[at(x, y)] == 0) continue;
            const int32_t up = y > 0 ? d[at(x, y - 1)] : 0;
            const int32_t left = x > 0 ? d[at(x - 1, y)] : 0;
            d[at(x, y)] = uint16_t(std::min(far, std::min(up, left) + 1));
        }
    }
    for (int32_t y = h - 1; y >= 0; --y) {
        for (int32_t x = w - 1; x >= 0; --x) {
            if (m[at(x, y)] == 0) continue;
            const int32_t down = y < h - 1 ? d[at(x, y + 1)] : 0;
            const int32_t right = x < w - 1 ? d[at(x + 1, y)] : 0;
            d[at(x, y)] = uint16_t(std::min<int32_t>(d[at(x, y)], std::min(down, right) + 1));
            // Clearing in place does not disturb the sweep, because neighbours are judged by d,
            // which keeps its value. Inset 2 leaves just the centre of that 5 by 5 square, inset 3
            // nothing.
            if (d[at(x, y)] <= inset) m[at(x, y)] = 0;
        }
    }
}

void DumpShape(const Shape& shape, const std::string& name) {
    std::string prefix;
    if (!plat::GetEnvA("FYQ_DUMP_SHAPE", prefix) || prefix.empty()) return;
    plat::fs::File file = plat::fs::CreateWrite(plat::Utf8ToUtf16(prefix + "." + name + ".txt"));
    if (!file.IsOpen()) return;
    const std::string head = plat::FormatA("%s: %d outline points, radius %.2f\n", name.c_str(), shape.count, shape.radius);
    file.Write(head.data(), head.size());
    const int32_t w = shape.maskWidth >= 1 && shape.maskWidth <= 256 ? shape.maskWidth : 64;
    const int32_t h = shape.maskHeight >= 1 && shape.maskHeight <= 256 ? shape.maskHeight : 64;
    std::vector<std::string> rows(size_t(h), std::string(size_t(w), ' '));
    for (const ShapePoint& p : shape.points) {
        // Undoes the shift BuildFromArt applied to the outline, giving back the mask's column and
        // row.
        const int32_t x = p.x + shape.roundX + shape.pivotX;
        const int32_t y = p.y + shape.roundY + shape.pivotY;
        if (x >= 0 && x < w && y >= 0 && y < h) rows[size_t(y)][size_t(x)] = '#';
    }
    for (const std::string& row : rows) {
        const std::string line = plat::FormatA("|%s|\n", row.c_str());
        file.Write(line.data(), line.size());
    }
}

}  // namespace

bool Shape::BuildFromArt(const Rect& art, int32_t pivotAtX, int32_t pivotAtY, const uint32_t* pixels, int32_t stride,
                         int32_t inset, int32_t pixelRows) {
    // A failed build therefore leaves an empty shape, never parts of an earlier one.
    Release();
    const int32_t w = art.right - art.left;
    const int32_t h = art.bottom - art.top;
    if (pixels == nullptr || stride <= 0 || w < 1 || h <= 0) return false;

    std::vector<uint8_t> m;
    try {
        m.assign(size_t(w) * size_t(h), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t y = 0; y < h; ++y) {
        // Rows and columns off the plane stay clear; a column past the stride would otherwise read
        // the next row. The 64-bit sum keeps an extreme corner from overflowing.
        const int64_t py = int64_t(art.top) + y;
        if (py < 0 || py >= pixelRows) continue;
        for (int32_t x = 0; x < w; ++x) {
            const int64_t px = int64_t(art.left) + x;
            if (px < 0 || px >= stride) continue;
            if (pixels[size_t(py) * size_t(stride) + size_t(px)] & 0x80000000u) m[size_t(y) * size_t(w) + size_t(x)] = 1;
        }
    }

    ErodeMask(m, w, h, inset);

    double sumX = 0.0;
    double sumY = 0.0;
    int64_t set = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!IsSet(m, w, x, y)) continue;
            sumX += double(x - pivotAtX);
            sumY += double(y - pivotAtY);
            ++set;
        }
    }
    // Taken after erosion, so the inset can move it. With no pixel set it stays 0 instead of
    // dividing by zero, and the empty outline ends the build below.
    const double cx = set > 0 ? sumX / double(set) : 0.0;
    const double cy = set > 0 ? sumY / double(set) : 0.0;
    // Halves go upward on both sides of zero: 2.5 becomes 3 and -2.5 becomes -2.
    const int32_t rx = int32_t(std::floor(cx + 0.5));
    const int32_t ry = int32_t(std::floor(cy + 0.5));

    std::vector<ShapePoint> outline;
    double farthest = 0.0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!IsSet(m, w, x, y)) continue;
            // The edge tests come first and keep the neighbour reads inside the mask. A clear
            // diagonal neighbour alone does not make a rim pixel.
            const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1 || !IsSet(m, w, x - 1, y) ||
                             !IsSet(m, w, x + 1, y) || !IsSet(m, w, x, y - 1) || !IsSet(m, w, x, y + 1);
            if (!rim) continue;
            const ShapePoint p{x - rx - pivotAtX, y - ry - pivotAtY};
            outline.push_back(p);
            // The set pixel farthest from the origin is bound to be on the rim, so this radius
            // covers the whole silhouette and the queries can reject by it.
            farthest = std::max(farthest, std::sqrt(double(p.x) * p.x + double(p.y) * p.y));
        }
    }
    if (outline.empty()) return false;

    points = std::move(outline);
    count = int32_t(points.size());
    radius = farthest;
    centroidX = cx;
    centroidY = cy;
    roundX = rx;
    roundY = ry;
    maskWidth = w;
    maskHeight = h;
    pivotX = pivotAtX;
    pivotY = pivotAtY;
    // Has to follow points and count, which it reads and compares.
    GroupOutline();

    // The grid is a refinement: a shape whose grid cannot be had still stands without one.
    // The transforms run over the mask with a clear border of one pixel, because a silhouette
    // that fills its whole rectangle has no clear pixel of its own: without the border every
    // inside pixel would read the 64 px cap and have no surface to push out through.
    try {
        const int32_t pw = w + 2;
        const int32_t ph = h + 2;
        std::vector<uint8_t> padded(size_t(pw) * size_t(ph), 0);
        for (int32_t y = 0; y < h; ++y) {
            std::copy_n(m.data() + size_t(y) * size_t(w), size_t(w), padded.data() + size_t(y + 1) * size_t(pw) + 1);
        }
        std::vector<float> squared(padded.size());
        std::vector<int16_t> grid(size_t(w) * size_t(h));
        auto inner = [&](int32_t x, int32_t y) { return double(squared[size_t(y + 1) * size_t(pw) + size_t(x + 1)]); };
        if (SquaredDistanceTransform(padded.data(), 1, pw, ph, squared.data())) {
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * size_t(w) + size_t(x);
                    // Sixteenths of a pixel; the cap makes the largest entry 1024, which fits 16
                    // bits. The cast rounds down, 22.6 for a diagonal neighbour becoming 22, so no
                    // outside entry overstates its distance, and KeepsClearOf relies on that.
                    if (m[i] == 0) grid[i] = int16_t(std::min(64.0, std::sqrt(inner(x, y))) * 16.0);
                }
            }
            if (SquaredDistanceTransform(padded.data(), 0, pw, ph, squared.data())) {
                for (int32_t y = 0; y < h; ++y) {
                    for (int32_t x = 0; x < w; ++x) {
                        const size_t i = size_t(y) * size_t(w) + size_t(x);
                        // Inside is negative: a rim pixel reads -16, deeper ones lower.
                        if (m[i] != 0) grid[i] = int16_t(-std::min(64.0, std::sqrt(inner(x, y))) * 16.0);
                    }
                }
                // Kept only with both halves filled, since inside pixels left at 0 would pass for
                // outside.
                dist = std::move(grid);
            }
        }
    } catch (const std::bad_alloc&) {
        dist.clear();
    }
    mask = std::move(m);
    return true;
}

// Sorts the outline into squares and gives each a bounding circle, so a whole square can be ruled
// out at once. False, with no groups, when there are no points or count disagrees with them.
bool Shape::GroupOutline() {
    constexpr int32_t kSide = 8;  // px of a group's square
    groups.clear();
    groupPoints.clear();
    if (points.empty() || count != int32_t(points.size())) return false;
    std::vector<std::pair<int64_t, int32_t>> byCell;  // (cell, point index): a cell's indices rise
    byCell.reserve(points.size());
    groupPoints.reserve(points.size());
    for (int32_t i = 0; i < count; ++i) {
        // Flooring keeps the squares even across zero: -8 to -1 is cell -1 and 0 to 7 is cell 0,
        // where integer division would lump -7 to 7 together.
        const int64_t cx = int64_t(std::floor(double(points[size_t(i)].x) / kSide));
        const int64_t cy = int64_t(std::floor(double(points[size_t(i)].y) / kSide));
        byCell.emplace_back((cy << 32) + cx, i);
    }
    std::sort(byCell.begin(), byCell.end());
    for (size_t from = 0; from < byCell.size();) {
        size_t to = from;
        int32_t loX = INT32_MAX, hiX = INT32_MIN, loY = INT32_MAX, hiY = INT32_MIN;
        for (; to < byCell.size() && byCell[to].first == byCell[from].first; ++to) {
            const ShapePoint& p = points[size_t(byCell[to].second)];
            loX = std::min(loX, p.x);
            hiX = std::max(hiX, p.x);
            loY = std::min(loY, p.y);
            hiY = std::max(hiY, p.y);
        }
        OutlineGroup g;
        g.x = 0.5 * (double(loX) + double(hiX));
        g.y = 0.5 * (double(loY) + double(hiY));
        // groupPoints is filled in the same sorted order, so a position in byCell is also one in
        // groupPoints.
        g.first = int32_t(from);
        g.size = int32_t(to - from);
        double farthest = 0.0;
        for (size_t k = from; k < to; ++k) {
            const int32_t i = byCell[k].second;
            const ShapePoint& p = points[size_t(i)];
            farthest = std::max(farthest, std::hypot(double(p.x) - g.x, double(p.y) - g.y));
            groupPoints.push_back(i);
        }
        // The turn tables are unit length to a float's precision; the slack dwarfs that and
        // any rounding of the positions.
        g.reach = farthest * (1.0 + 1e-6) + 1e-3;
        // No point of the group lies farther than this from the shape's origin, whatever the turn.
        g.outmost = std::hypot(g.x, g.y) * (1.0 + 1e-6) + g.reach;
        groups.push_back(g);
        from = to;
    }
    return true;
}

void Shape::Release() {
    // Swapping with an empty vector gives the storage back, which clear would not.
    std::vector<ShapePoint>().swap(points);
    std::vector<OutlineGroup>().swap(groups);
    std::vector<int32_t>().swap(groupPoints);
    std::vector<uint8_t>().swap(mask);
    std::vector<int16_t>().swap(dist);
    count = 0;
    radius = 0.0;
    centroidX = centroidY = 0.0;
    roundX = roundY = 0;
    maskWidth = maskHeight = 0;
    pivotX = pivotY = 0;
}

// Distance in pixels at a mask pixel, negative inside. Without a grid it answers 1, an outside
// value.
double Shape::SampleDistance(int32_t x, int32_t y) const {
    if (dist.empty()) return 1.0;
    const int32_t cx = std::clamp(x, 0, maskWidth - 1);
    const int32_t cy = std::clamp(y, 0, maskHeight - 1);
    const double v = dist[size_t(cy) * size_t(maskWidth) + size_t(cx)] / 16.0;
    if (cx == x && cy == y) return v;
    const double ox = double(x) - cx;
    const double oy = double(y) - cy;
    // Off the mask, the way to the nearest edge pixel is added to that pixel's value, with a
    // negative value counted as 0 so that nothing out here reads as inside. On a mask 10 wide, x =
    // 12 beside an edge value of -1 gives 3.
    return std::sqrt(ox * ox + oy * oy) + std::max(0.0, v);
}

void Shape::ToMaskFrame(double px, double py, double bodyX, double bodyY, int32_t angle, int32_t& lx,
                        int32_t& ly) const {
    // The masking wraps any angle into 0..255, so -1 reads entry 255.
    const double c = double(CosineTable[angle & 255]);
    const double s = double(SineTable[angle & 255]);
    const double dx = px - bodyX;
    const double dy = py - bodyY;
    // Turns the offset back into the unturned art and rounds to the nearest pixel. The result may
    // lie off the mask, which callers have to allow for.
    lx = int32_t(std::floor(s * dy + c * dx + 0.5)) + pivotX + roundX;
    ly = int32_t(std::floor(c * dy - s * dx + 0.5)) + pivotY + roundY;
}

// Gives the depth of a world point inside the turned shape and the unit direction out of it. The
// outputs are written only when it answers true.
bool Shape::Penetration(double px, double py, double bodyX, double bodyY, int32_t angle, double& depth, double& nx,
                        double& ny) const {
    if (dist.empty()) return false;
    const double dx = px - bodyX;
    const double dy = py - bodyY;
    const double reach = radius + 2.0;
    // The negated form also refuses a NaN position, before ToMaskFrame would convert it to an
    // integer.
    if (!(dx * dx + dy * dy <= reach * reach)) return false;
    int32_t lx;
    int32_t ly;
    ToMaskFrame(px, py, bodyX, bodyY, angle, lx, ly);
    const double v = SampleDistance(lx, ly);
    if (v >= 0.0) return false;
    auto s = [&](int32_t ox, int32_t oy) { return SampleDistance(lx + ox, ly + oy); };
    // Weighted differences over the 3 by 3 neighbourhood point where distance rises, which is
    // outward. A rise of 1 a pixel to the right alone gives gx = 8 and gy = 0.
    const double gx = (s(1, -1) + 2.0 * s(1, 0) + s(1, 1)) - (s(-1, -1) + 2.0 * s(-1, 0) + s(-1, 1));
    const double gy = (s(-1, 1) + 2.0 * s(0, 1) + s(1, 1)) - (s(-1, -1) + 2.0 * s(0, -1) + s(1, -1));
    const double length = std::sqrt(gx * gx + gy * gy);
    // Opposite sides can cancel, as at the middle of a symmetric shape; with no direction to push,
    // the answer is false although the point is inside.
    if (length < 1e-9) return false;
    const double c = double(CosineTable[angle & 255]);
    const double sn = double(SineTable[angle & 255]);
    // Turns the direction from the art back into the world, the reverse of ToMaskFrame's rotation.
    nx = (gx * c - gy * sn) / length;
    ny = (gx * sn + gy * c) / length;
    depth = -v;
    return true;
}

// Tells whether everything within spread of the point misses the shape. False means not proven,
// not a hit. Without a grid it answers true, in step with Penetration, which then reports nothing.
bool Shape::KeepsClearOf(double px, double py, double spread, double bodyX, double bodyY, int32_t angle) const {
    if (dist.empty()) return true;
    int32_t lx;
    int32_t ly;
    ToMaskFrame(px, py, bodyX, bodyY, angle, lx, ly);
    double free;
    if (lx >= 0 && ly >= 0 && lx < maskWidth && ly < maskHeight) {
        // A pixel outside holds no more than its distance to the nearest inside one.
        const int16_t v = dist[size_t(ly) * size_t(maskWidth) + size_t(lx)];
        if (v < 0) return false;
        // The grid's cap limits this to 64, so a spread of 63 is never granted over the mask's
        // rectangle.
        free = v / 16.0;
    } else {
        // Off the mask: no pixel of it, inside or not, lies nearer than its rectangle.
        const double ox = lx < 0 ? -double(lx) : (lx >= maskWidth ? double(lx) - (maskWidth - 1) : 0.0);
        const double oy = ly < 0 ? -double(ly) : (ly >= maskHeight ? double(ly) - (maskHeight - 1) : 0.0);
        free = std::sqrt(ox * ox + oy * oy);
    }
    // Each end is rounded to its pixel by at most half a diagonal.
    return free > spread + 1.4142135623730951 + 1e-3;
}

bool Shape::ContainsTurnedPoint(double px, double py, double bodyX, double bodyY, int32_t angle) const {
    if (mask.empty()) return false;
    const double dx = px - bodyX;
    const double dy = py - bodyY;
    // Rounding moves a point by at most about 0.71 px, so one pixel of margin loses no hit.
    const double reach = radius + 1.0;
    if (!(dx * dx + dy * dy <= reach * reach)) return false;
    int32_t lx;
    int32_t ly;
    ToMaskFrame(px, py, bodyX, bodyY, angle, lx, ly);
    if (lx < 0 || ly < 0 || lx >= maskWidth || ly >= maskHeight) return false;
    return mask[size_t(ly) * size_t(maskWidth) + size_t(lx)] != 0;
}

bool Shape::CastSegment(double x0, double y0, double x1, double y1, double bodyX, double bodyY, int32_t angle,
                        double& freeX, double& freeY, double& hitX, double& hitY) const {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(length)) return false;
    // Every sample lies in the segment's box; a box a pixel clear of the reach cannot hit.
    const double reach = radius + 2.0;
    if (std::fmin(x0, x1) > bodyX + reach || std::fmax(x0, x1) < bodyX - reach || std::fmin(y0, y1) > bodyY + reach ||
        std::fmax(y0, y1) < bodyY - reach)
        return false;
    // Keeps the steps under 2 px: length 5 gives 3 samples about 1.67 apart, and length 0 gives
    // one.
    const int64_t n = 1 + int64_t(length / 2.0);
    double lastX = x0;
    double lastY = y0;
    for (int64_t i = 1; i <= n; ++i) {
        const double px = x0 + double(i) * dx / double(n);
        const double py = y0 + double(i) * dy / double(n);
        if (ContainsTurnedPoint(px, py, bodyX, bodyY, angle)) {
            // The start is still untested here: when the first sample hits, the free point is the
            // start, even if that is inside too.
            freeX = lastX;
            freeY = lastY;
            hitX = px;
            hitY = py;
            return true;
        }
        lastX = px;
        lastY = py;
    }
    // Catches a segment that starts inside and whose later samples are all clear; both results are
    // then the start.
    if (ContainsTurnedPoint(x0, y0, bodyX, bodyY, angle)) {
        freeX = hitX = x0;
        freeY = hitY = y0;
        return true;
    }
    return false;
}

// The cache owns the shape. Null means that the plane has no pixels or the build failed.
const Shape* GetArtShape(const Rect& art, int32_t pivotX, int32_t pivotY, int32_t inset) {
    ShapeCache& cache = CurrentShapes();
    for (const auto& entry : cache.entries) {
        if (entry->art == art && entry->pivotX == pivotX && entry->pivotY == pivotY && entry->inset == inset) {
            // Failed builds are remembered as well, so hopeless art is not traced again at every
            // call.
            return entry->built ? &entry->shape : nullptr;
        }
    }
    const uint32_t* pixels = g_AtlasPlane().GetPlanePixels();
    // Not recorded as a failure, so the request is tried afresh once the plane has pixels.
    if (pixels == nullptr) return nullptr;
    auto entry = std::make_unique<ShapeCacheEntry>();
    entry->art = art;
    entry->pivotX = pivotX;
    entry->pivotY = pivotY;
    entry->inset = inset;
    entry->built = entry->shape.BuildFromArt(art, pivotX, pivotY, pixels, g_AtlasPlane().width, inset,
                                             g_AtlasPlane().height)
                       ? 1
                       : 0;
    if (entry->built) {
        DumpShape(entry->shape, plat::FormatA("art%ldx%ld_%ldx%ld_inset%d", art.left, art.top, art.Width(),
                                              art.Height(), inset));
    }
    // Growing the vector moves the owning pointers, not the entries, so shapes handed out earlier
    // stay where they are.
    cache.entries.push_back(std::move(entry));
    const ShapeCacheEntry& added = *cache.entries.back();
    return added.built ? &added.shape : nullptr;
}

// Tiles share the art cache, with (31, 31) as the pivot of every cell.
const Shape* GetTileShape(int32_t tile, int32_t inset) { return GetArtShape(GetTileCellRect(tile), 31, 31, inset); }

ShapeCache::ShapeCache() = default;
// Destroying the entries needs ShapeCacheEntry to be a complete type, as it is here.
ShapeCache::~ShapeCache() = default;

// Ends the life of every shape handed out for this run; the next request traces again.
void ClearShapeCache() { CurrentRun().shapes.entries.clear(); }

// Drops stale entries before counting, and counts failed builds too.
int32_t ShapeCacheSize() { return int32_t(CurrentShapes().entries.size()); }
