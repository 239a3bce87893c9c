// The level's solid matter as one signed distance field, a value per pixel in 1/16 px: positive
// in free space (clamped at 64 px), negative inside rock (clamped at 2000 px). Bodies, particles,
// vents and currents all ask it. Outside the field counts as solid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/UnsetAllocator.h"

class Catalogue;

class CollisionField {
public:
    int32_t width = 0;
    int32_t height = 0;
    // width x height, row by row; empty when there is no grid. The build writes every value.
    std::vector<int16_t, UnsetAllocator<int16_t>> dist;
    // New, and never given to another field, whenever the values are released (and so built).
    uint64_t generation = 0;

    // Builds from a grid of tile ids (columns x rows) over a sheet mask (255 empty, else solid)
    // laid out as the current run's sheet (g_SheetWidth() x g_SheetHeight()). False, with the field
    // left empty, without ids or mask, for a size that is not positive or above 2^26 pixels, or
    // when memory cannot be had.
    bool Build(const uint16_t* ids, int32_t columns, int32_t rows, int32_t pixelWidth, int32_t pixelHeight,
               const uint8_t* mask);
    void Release();
    bool HasGrid() const { return !dist.empty(); }

    // In px. Without a grid every sample is +1 (all free).
    double Sample(int32_t x, int32_t y) const;
    double SampleClamped(int32_t x, int32_t y) const;
    double SampleBilinear(double x, double y) const;
    // The same, inlined where the world's own code calls it often: only there, where every file
    // is built with the world's floating-point options.
    double SampleBilinearInline(double x, double y) const {
        // Inside, short of the last row and column, the four corners are read in one go (the
        // same values Sample gives); from 0 up, truncation is floor.
        if (x >= 0.0 && y >= 0.0 && x < double(width - 1) && y < double(height - 1)) {
            const int32_t ix = int32_t(x);
            const int32_t iy = int32_t(y);
            const double tx = x - double(ix);
            const double ty = y - double(iy);
            const int16_t* row = dist.data() + size_t(iy) * size_t(width) + size_t(ix);
            const double s00 = row[0] / 16.0;
            const double s10 = row[1] / 16.0;
            const double s01 = row[width] / 16.0;
            const double s11 = row[width + 1] / 16.0;
            const double top = s00 + (s10 - s00) * tx;
            const double bottom = s01 + (s11 - s01) * tx;
            return top + (bottom - top) * ty;
        }
        return SampleBilinearNearEdges(x, y);
    }
    bool IsSolidAt(double x, double y) const { return SampleBilinear(x, y) < 0.0; }
    // SampleBilinear anywhere, the field's edges and off it included.
    double SampleBilinearNearEdges(double x, double y) const;
    // Unit vector towards free space; false where the gradient vanishes or there is no grid.
    bool Normal(double x, double y, double& nx, double& ny) const;
    bool Penetration(double x, double y, double& depth, double& nx, double& ny) const;
    // Steps of at most half a pixel; at the first solid sample, the previous point (the last free
    // one) and the normal there.
    bool CastSegment(double x0, double y0, double x1, double y1, double& hitX, double& hitY, double& nx,
                     double& ny) const;

    // How many of the points (x0, y0) + j (sx, sy) after point i (at most left of them) a cast
    // can pass without sampling: points the field proves free. stride bounds a step's length.
    int64_t ClearSteps(double x0, double y0, double sx, double sy, double stride, int64_t i, int64_t left) const;
    // False where ClearSteps from the point (px, py) can pass nothing: off the field, or rock
    // within a few pixels. A cast along a wall asks at every sample.
    bool MayClearSteps(double px, double py, double stride) const;

    // True when the field proves a segment starting at (x0, y0) and as long as the root of
    // length2 meets no rock, so a cast need not sample it.
    bool IsClearAround(double x0, double y0, double x1, double y1, double length2) const;

    // The names the self-tests use.
    double SampleCell(int32_t x, int32_t y) const { return Sample(x, y); }
    bool IsSolid(double x, double y) const { return IsSolidAt(x, y); }
    bool Sample(double x, double y, double& depth, double& nx, double& ny) const {
        return Penetration(x, y, depth, nx, ny);
    }
};

// The current run's level field (world/RunState.h).
CollisionField& g_LevelField();

// Exact squared Euclidean distance of every pixel to the nearest pixel equal to target, as
// floats (1e12 where there is none). False when its scratch memory cannot be had.
bool SquaredDistanceTransform(const uint8_t* mask, uint8_t target, int32_t width, int32_t height, float* out);

// Builds g_LevelField() from the loaded level's working grid, whose turned cells are the baked
// tiles that are drawn; a null level frees it (and answers false).
// With FYQ_DUMP_FIELD naming a path prefix, a built field is dumped as a picture and probes.
bool BuildLevelCollisionField(const Catalogue* level, const uint8_t* mask);

// One pixel of the loaded level's working grid by the sheet mask, without the field: solid
// without a level or mask, off the level, or where the mask says so (a mask position off the
// sheet is solid).
bool IsMaskSolidAt(const Catalogue* level, const uint8_t* mask, int32_t x, int32_t y);
