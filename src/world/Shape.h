// A body's collision shape, taken from the silhouette of its artwork: the opaque pixels of the art
// rectangle eroded by the object's inset, their centre of mass, the outline points that touch the
// level and other bodies, the radius, and a small signed distance grid for point queries in the
// body's turned frame. Shapes are cached per art rectangle, pivot and inset, by the run whose plane
// they were traced from, for as long as that plane holds the same art.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "world/ShapeCache.h"
#include "world/Surface.h"

struct ShapePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The longest outline a body of a pack may have: every contact test of a body walks the part of
// its outline near rock or the other body, so a level of many bodies traced from large art (an
// object's art may be 16,777,216 px, its outline millions of points) would cost many times the
// step. Art of 640 x 256 px, the largest built-in picture, traces 1,788 points; 256 bodies of it
// step in about 3 ms, and the cost grows about as the square of the length (4,015 points: 17 ms).
inline constexpr int32_t kMostBodyOutlinePoints = 2048;

// Outline points lying in one small square of the shape's frame: their centre and a reach that
// holds every one of them however the shape is turned, and where their indices lie in the shape's
// groupPoints.
struct OutlineGroup {
    double x = 0.0;
    double y = 0.0;
    double reach = 0.0;
    double outmost = 0.0;  // the farthest any member can lie from the shape's centre
    int32_t first = 0;
    int32_t size = 0;
};

class Shape {
public:
    std::vector<ShapePoint> points;  // offsets from the rounded centroid, in row order
    int32_t count = 0;
    double radius = 0.0;
    double centroidX = 0.0;  // mean of the silhouette's pixels, relative to the pivot
    double centroidY = 0.0;
    int32_t roundX = 0;      // floor(centroid + 0.5)
    int32_t roundY = 0;
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    int32_t pivotX = 0;
    int32_t pivotY = 0;
    std::vector<uint8_t> mask;  // 1 inside the eroded silhouette
    std::vector<int16_t> dist;  // 1/16 px, positive outside, negative inside, clamped to 64 px; may be empty
    // The outline by groups, so a pass can skip whole groups out of reach; groupPoints holds the
    // point indices group by group, each group's rising. Empty (every point visited) until
    // GroupOutline. Both are as long as the outline at most.
    std::vector<OutlineGroup> groups;
    std::vector<int32_t> groupPoints;

    // Pixels are 0xAARRGGBB words with stride words a row. Pixels left of 0 or right of the
    // stride, and rows from pixelRows on, count as transparent, so a rectangle hanging off the
    // picture never reads past it.
    bool BuildFromArt(const Rect& art, int32_t pivotX, int32_t pivotY, const uint32_t* pixels, int32_t stride,
                      int32_t inset, int32_t pixelRows = INT32_MAX);
    void Release();
    // Groups the outline as it stands (BuildFromArt does it); false, ungrouped, when it has no
    // points or its count is not its points'.
    bool GroupOutline();
    bool IsGrouped() const {
        return !groups.empty() && groupPoints.size() == points.size() && count == int32_t(points.size());
    }

    int32_t GetRoundY() const { return roundY; }

    // In px, at integer coordinates of the mask's frame; keeps growing outside the mask.
    double SampleDistance(int32_t x, int32_t y) const;
    // The point (px, py) against the body at (bodyX, bodyY) turned by the angle byte.
    bool Penetration(double px, double py, double bodyX, double bodyY, int32_t angle, double& depth, double& nx,
                     double& ny) const;
    // True when Penetration finds nothing for any point within spread of (px, py): the pixel the
    // centre falls on lies farther from the inside than spread and two roundings.
    bool KeepsClearOf(double px, double py, double spread, double bodyX, double bodyY, int32_t angle) const;
    bool ContainsTurnedPoint(double px, double py, double bodyX, double bodyY, int32_t angle) const;
    // Steps of about 2 px; the last free point and the first point inside.
    bool CastSegment(double x0, double y0, double x1, double y1, double bodyX, double bodyY, int32_t angle,
                     double& freeX, double& freeY, double& hitX, double& hitY) const;

    // The names the self-tests use.
    bool SurfaceAt(double px, double py, double bodyX, double bodyY, int32_t angle, double& depth, double& nx,
                   double& ny) const {
        return Penetration(px, py, bodyX, bodyY, angle, depth, nx, ny);
    }
    bool SweepSegment(double x0, double y0, double x1, double y1, double bodyX, double bodyY, int32_t angle,
                      double& hitX, double& hitY) const {
        double freeX;
        double freeY;
        return CastSegment(x0, y0, x1, y1, bodyX, bodyY, angle, freeX, freeY, hitX, hitY);
    }

private:
    void ToMaskFrame(double px, double py, double bodyX, double bodyY, int32_t angle, int32_t& lx, int32_t& ly) const;
};

struct ShapeCacheEntry {
    Rect art;
    int32_t pivotX = 0;
    int32_t pivotY = 0;
    int32_t inset = 0;
    int32_t built = 0;
    Shape shape;
};

// The shape of an art rectangle of the current run's atlas plane, built on first use and cached
// in that run; null when it cannot be built (remembered) or when the plane has no pixels (not
// remembered).
const Shape* GetArtShape(const Rect& art, int32_t pivotX, int32_t pivotY, int32_t inset);
// A tile's 64 x 64 cell with pivot (31, 31).
const Shape* GetTileShape(int32_t tile, int32_t inset);
// The current run's cache.
void ClearShapeCache();
int32_t ShapeCacheSize();
