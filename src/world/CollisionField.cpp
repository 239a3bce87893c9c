#include "world/CollisionField.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "content/Catalogue.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "world/AtlasPlane.h"

namespace {

constexpr int64_t kMaxFieldPixels = kLevelMostPixels;
constexpr double kFar = 1e12;

// The lower envelope of parabolas over one line: vertices as integers, boundaries as doubles.
void DistanceLine(const double* f, int32_t n, double* d, int32_t* v, double* z) {
    int32_t k = 0;
    v[0] = 0;
    z[0] = -kFar;
    z[1] = kFar;
    for (int32_t q = 1; q < n; ++q) {
        // A zero right after a zero meets it at q - 0.5 exactly, past the boundary before it,
        // which lies left of q - 1: what the division and the loop give, without them.
        if (f[q] == 0.0 && v[k] == q - 1 && f[q - 1] == 0.0) {
            ++k;
            v[k] = q;
            z[k] = double(q) - 0.5;
            z[k + 1] = kFar;
            continue;
        }
        const double fq = f[q] + double(q) * double(q);
        double s = (fq - (f[v[k]] + double(v[k]) * double(v[k]))) / (2.0 * double(q) - 2.0 * double(v[k]));
        while (k > 0 && s <= z[k]) {
            --k;
            s = (fq - (f[v[k]] + double(v[k]) * double(v[k]))) / (2.0 * double(q) - 2.0 * double(v[k]));
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kFar;
    }
    k = 0;
    for (int32_t q = 0; q < n; ++q) {
        while (z[k + 1] < double(q)) ++k;
        const double dq = double(q) - double(v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

// Clamps a coordinate so that floor() of it fits comfortably in 32 bits.
double Tame(double c) { return std::clamp(c, -1e9, 1e9); }

}  // namespace

bool SquaredDistanceTransform(const uint8_t* mask, uint8_t target, int32_t width, int32_t height, float* out) {
    if (mask == nullptr || out == nullptr || width <= 0 || height <= 0) return false;
    const size_t n = size_t(std::max(width, height));
    // Columns go in bands read and written a row at a time: walking one column down a wide
    // image would miss the cache at every pixel.
    constexpr int32_t kBand = 16;
    const size_t h = size_t(height);
    std::vector<double> f, d, z, fBand, dBand;
    std::vector<int32_t> v;
    try {
        f.resize(n);
        d.resize(n);
        z.resize(n + 1);
        v.resize(n);
        fBand.resize(h * kBand);
        dBand.resize(h * kBand);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t x0 = 0; x0 < width; x0 += kBand) {
        const int32_t band = std::min(kBand, width - x0);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = mask + size_t(y) * size_t(width) + size_t(x0);
            for (int32_t b = 0; b < band; ++b) fBand[size_t(b) * h + size_t(y)] = in[b] == target ? 0.0 : kFar;
        }
        for (int32_t b = 0; b < band; ++b)
            DistanceLine(&fBand[size_t(b) * h], height, &dBand[size_t(b) * h], v.data(), z.data());
        for (int32_t y = 0; y < height; ++y) {
            float* row = out + size_t(y) * size_t(width) + size_t(x0);
            for (int32_t b = 0; b < band; ++b) row[b] = float(dBand[size_t(b) * h + size_t(y)]);
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        float* row = out + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) f[size_t(x)] = double(row[x]);
        DistanceLine(f.data(), width, d.data(), v.data(), z.data());
        for (int32_t x = 0; x < width; ++x) row[x] = float(d[size_t(x)]);
    }
    return true;
}

namespace {

// Gaps at least this long square past every clamp the field puts on a distance (64 px free,
// 2000 px solid), so a longer one is kept as this and the grid can hold them while it is built.
constexpr int32_t kGapCap = 2048;

// One row of the occupancy: 1 solid, 0 free. Solid unless a tile covers the pixel and its sheet
// pixel is empty; a tile's row of pixels is read from the sheet in one run.
void FillOccupancyRow(const uint16_t* ids, int32_t columns, int32_t rows, int32_t pixelWidth, int32_t y,
                      const uint8_t* mask, uint8_t* out) {
    const int32_t sheetWidth = g_SheetWidth();
    const int32_t sheetHeight = g_SheetHeight();
    std::fill(out, out + pixelWidth, uint8_t(1));
    if (y / 64 >= rows) return;
    const int32_t coveredWidth = int32_t(std::min<int64_t>(pixelWidth, int64_t(columns) * 64));
    const uint16_t* tileRow = ids + size_t(y / 64) * size_t(columns);
    for (int32_t x0 = 0; x0 < coveredWidth; x0 += 64) {
        const int32_t t = tileRow[x0 / 64];
        const int32_t my = (t / 10) * 64 + y % 64;
        const int32_t mx0 = (t % 10) * 64;
        if (my >= sheetHeight) continue;
        const int32_t run = std::min({64, coveredWidth - x0, sheetWidth - mx0});
        const uint8_t* in = mask + size_t(my) * size_t(sheetWidth) + size_t(mx0);
        for (int32_t i = 0; i < run; ++i) out[x0 + i] = in[i] == 255 ? 0 : 1;
    }
}

// The lower envelope of the parabolas (x - at[i])^2 + f[i] over roots at increasing positions,
// as DistanceLine builds it: v[j] the root of the j-th piece, z[j] where that piece begins, and a
// sentinel after the last. The number of pieces.
int32_t LowerEnvelope(const int32_t* at, const double* f, int32_t m, int32_t* v, double* z) {
    if (m <= 0) return 0;
    int32_t k = 0;
    v[0] = 0;
    z[0] = -kFar;
    z[1] = kFar;
    for (int32_t i = 1; i < m; ++i) {
        const double q = double(at[i]);
        const double fq = f[i] + q * q;
        double p = double(at[v[k]]);
        double s = (fq - (f[v[k]] + p * p)) / (2.0 * q - 2.0 * p);
        while (k > 0 && s <= z[k]) {
            --k;
            p = double(at[v[k]]);
            s = (fq - (f[v[k]] + p * p)) / (2.0 * q - 2.0 * p);
        }
        ++k;
        v[k] = i;
        z[k] = s;
        z[k + 1] = kFar;
    }
    return k + 1;
}

}  // namespace

// Both exact distance transforms at once (free pixels to the nearest solid one, solid pixels to
// the nearest free one), giving the same values as SquaredDistanceTransform run for each. The
// column pass is two scans: the one up the columns leaves its gaps in the grid itself, the one
// down takes them row by row into the row pass, the same parabola pass over float-rounded input.
// The row pass is exact, so it may leave out every root that cannot be nearest: inside a run of
// one kind only its ends can be nearest to a pixel of the other, and a free pixel reads 64 px
// from anything 64 px away or more. No picture-sized scratch: a level's build touches no more
// memory than its field.
bool CollisionField::Build(const uint16_t* ids, int32_t columns, int32_t rows, int32_t pixelWidth,
                           int32_t pixelHeight, const uint8_t* mask) {
    Release();
    if (ids == nullptr || mask == nullptr || pixelWidth <= 0 || pixelHeight <= 0) return false;
    const int64_t count = int64_t(pixelWidth) * pixelHeight;
    if (count > kMaxFieldPixels) return false;

    decltype(dist) grid;
    const size_t w = size_t(pixelWidth);
    std::vector<uint8_t> row;
    std::vector<int32_t> last;  // per column: the last solid row, the last free row
    std::vector<int32_t> gaps, starts, at, v;
    std::vector<double> f, z;
    try {
        grid.resize(size_t(count));
        row.resize(w);
        last.resize(w * 2);
        gaps.resize(w);
        starts.resize(w + 1);
        at.resize(w);
        v.resize(w);
        f.resize(w);
        z.resize(w + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }

    // Up the columns: how far below each pixel the nearest one of the other kind lies (0: none).
    std::fill(last.begin(), last.end(), -1);
    for (int32_t y = pixelHeight - 1; y >= 0; --y) {
        FillOccupancyRow(ids, columns, rows, pixelWidth, y, mask, row.data());
        int16_t* out = grid.data() + size_t(y) * w;
        for (size_t x = 0; x < w; ++x) {
            const int32_t other = last[x * 2 + (row[x] ? 1 : 0)];
            out[x] = int16_t(other < 0 ? 0 : std::min(other - y, kGapCap));
            last[x * 2 + (row[x] ? 0 : 1)] = y;
        }
    }

    // What a pixel with no root in reach reads: as far as the column pass's "none" is.
    const double none = double(float(kFar));
    std::fill(last.begin(), last.end(), -1);
    for (int32_t y = 0; y < pixelHeight; ++y) {
        FillOccupancyRow(ids, columns, rows, pixelWidth, y, mask, row.data());
        int16_t* out = grid.data() + size_t(y) * w;
        bool anySolid = false;
        bool anyFree = false;
        for (size_t x = 0; x < w; ++x) {
            // The nearer of above and below; 0 when the column has no pixel of the other kind.
            const int32_t other = last[x * 2 + (row[x] ? 1 : 0)];
            const int32_t above = other < 0 ? 0 : std::min(y - other, kGapCap);
            const int32_t below = out[x];
            gaps[x] = above == 0 ? below : (below == 0 ? above : std::min(above, below));
            last[x * 2 + (row[x] ? 0 : 1)] = y;
            anySolid = anySolid || row[x];
            anyFree = anyFree || !row[x];
        }
        // The row's runs of one kind: run r is [starts[r], starts[r + 1]).
        int32_t runs = 0;
        starts[0] = 0;
        for (size_t x = 1; x < w; ++x)
            if (row[x] != row[x - 1]) starts[size_t(++runs)] = int32_t(x);
        starts[size_t(++runs)] = pixelWidth;
        // The roots of one transform: a pixel of the other kind at the end of its run (at 0), or
        // one of the kind answered with its column's gap, squared (as exact as the float the column
        // pass handed over) while that can come nearer than the clamp.
        const auto rootsFor = [&](uint8_t solid, int32_t nearerThan) {
            int32_t m = 0;
            for (int32_t r = 0; r < runs; ++r) {
                const int32_t a = starts[size_t(r)];
                const int32_t b = starts[size_t(r) + 1];
                if (row[size_t(a)] != solid) {
                    if (a > 0) {
                        at[size_t(m)] = a;
                        f[size_t(m++)] = 0.0;
                    }
                    if (b < pixelWidth && (b - 1 > a || a == 0)) {
                        at[size_t(m)] = b - 1;
                        f[size_t(m++)] = 0.0;
                    }
                    continue;
                }
                for (int32_t x = a; x < b; ++x) {
                    const int32_t gap = gaps[size_t(x)];
                    if (gap > 0 && gap < nearerThan) {
                        at[size_t(m)] = x;
                        f[size_t(m++)] = double(gap * gap);
                    }
                }
            }
            return LowerEnvelope(at.data(), f.data(), m, v.data(), z.data());
        };
        // The envelope's squared distance at each pixel of the kind answered (as far as the column
        // pass's "none" without a root), through scale; from the clamp's square on (which a float
        // holds exactly, so rounding to one cannot bring a distance below it) the clamp's value.
        const auto answer = [&](uint8_t solid, int32_t pieces, double clamp2, int16_t clamped, const auto& scale) {
            int32_t k = 0;
            for (int32_t r = 0; r < runs; ++r) {
                const int32_t a = starts[size_t(r)];
                if (row[size_t(a)] != solid) continue;
                const int32_t b = starts[size_t(r) + 1];
                for (int32_t x = a; x < b; ++x) {
                    double d = none;
                    if (pieces > 0) {
                        while (z[size_t(k) + 1] < double(x)) ++k;
                        const double dq = double(x) - double(at[size_t(v[size_t(k)])]);
                        d = dq * dq + f[size_t(v[size_t(k)])];
                    }
                    out[x] = d >= clamp2 ? clamped : scale(std::sqrt(double(float(d))));
                }
            }
        };
        if (anyFree) {
            answer(0, rootsFor(0, 64), 64.0 * 64.0, int16_t(64 * 16),
                   [](double root) { return int16_t(std::min(64.0, root) * 16.0); });
        }
        if (anySolid) {
            answer(1, rootsFor(1, kGapCap + 1), 2000.0 * 2000.0, int16_t(-2000 * 16),
                   [](double root) { return int16_t(-std::min(2000.0, root) * 16.0); });
        }
    }

    dist = std::move(grid);
    width = pixelWidth;
    height = pixelHeight;
    return true;
}

void CollisionField::Release() {
    static std::atomic<uint64_t> generations{0};
    generation = ++generations;
    decltype(dist)().swap(dist);
    width = 0;
    height = 0;
}

double CollisionField::Sample(int32_t x, int32_t y) const {
    if (dist.empty()) return 1.0;
    if (x >= 0 && x < width && y >= 0 && y < height) return dist[size_t(y) * size_t(width) + size_t(x)] / 16.0;
    const double ox = x < 0 ? -double(x) : (x >= width ? double(x) - width + 1 : 0.0);
    const double oy = y < 0 ? -double(y) : (y >= height ? double(y) - height + 1 : 0.0);
    return -(std::min(64.0, std::sqrt(ox * ox + oy * oy)) + 1.0);
}

double CollisionField::SampleClamped(int32_t x, int32_t y) const {
    if (dist.empty()) return 1.0;
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return dist[size_t(y) * size_t(width) + size_t(x)] / 16.0;
}

double CollisionField::SampleBilinear(double x, double y) const { return SampleBilinearInline(x, y); }

double CollisionField::SampleBilinearNearEdges(double x, double y) const {
    if (dist.empty()) return 1.0;
    if (std::isnan(x) || std::isnan(y)) return -65.0;  // nowhere: as far off the field as it gets
    x = Tame(x);
    y = Tame(y);
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const double tx = x - fx;
    const double ty = y - fy;
    const int32_t ix = int32_t(fx);
    const int32_t iy = int32_t(fy);
    // A corner off the field reads as rock; one on it, as SampleBilinearInline reads it.
    const double s00 = Sample(ix, iy);
    const double s10 = Sample(ix + 1, iy);
    const double s01 = Sample(ix, iy + 1);
    const double s11 = Sample(ix + 1, iy + 1);
    const double top = s00 + (s10 - s00) * tx;
    const double bottom = s01 + (s11 - s01) * tx;
    return top + (bottom - top) * ty;
}

bool CollisionField::Normal(double x, double y, double& nx, double& ny) const {
    if (dist.empty() || std::isnan(x) || std::isnan(y)) return false;
    x = Tame(x);
    y = Tame(y);
    double gx;
    double gy;
    if (x < 0.0 || x >= double(width) || y < 0.0 || y >= double(height)) {
        // Off the field: straight back to its nearest pixel.
        gx = std::clamp(x, 0.0, double(width - 1)) - x;
        gy = std::clamp(y, 0.0, double(height - 1)) - y;
    } else {
        const int32_t ix = int32_t(std::floor(x));
        const int32_t iy = int32_t(std::floor(y));
        auto s = [&](int32_t dx, int32_t dy) { return SampleClamped(ix + dx, iy + dy); };
        gx = (s(1, -1) + 2.0 * s(1, 0) + s(1, 1)) - (s(-1, -1) + 2.0 * s(-1, 0) + s(-1, 1));
        gy = (s(-1, 1) + 2.0 * s(0, 1) + s(1, 1)) - (s(-1, -1) + 2.0 * s(0, -1) + s(1, -1));
    }
    const double length = std::sqrt(gx * gx + gy * gy);
    if (length < 1e-9) return false;
    nx = gx / length;
    ny = gy / length;
    return true;
}

bool CollisionField::Penetration(double x, double y, double& depth, double& nx, double& ny) const {
    const double d = SampleBilinear(x, y);
    if (!(d < 0.0)) return false;
    double ax;
    double ay;
    if (!Normal(x, y, ax, ay)) return false;
    depth = -d;
    nx = ax;
    ny = ay;
    return true;
}

bool CollisionField::IsClearAround(double x0, double y0, double x1, double y1, double length2) const {
    // Both ends well inside, so every point between is too and all their corners are read.
    const double right = double(width - 1) - 1e-3;
    const double bottom = double(height - 1) - 1e-3;
    if (dist.empty() || !(x0 >= 1e-3 && x0 < right && y0 >= 1e-3 && y0 < bottom)) return false;
    if (!(x1 >= 1e-3 && x1 < right && y1 >= 1e-3 && y1 < bottom)) return false;
    const int16_t v = dist[size_t(int32_t(y0)) * size_t(width) + size_t(int32_t(x0))];
    // As in ClearSteps: every point of the segment lies within its length of the start.
    const double reach = v / 16.0 - 2.0 * 1.4142135623730951 - 1e-3;
    return reach > 0.0 && length2 < reach * reach;
}

bool CollisionField::MayClearSteps(double px, double py, double stride) const {
    if (!(px >= 0.0 && py >= 0.0 && px < double(width - 1) && py < double(height - 1))) return false;
    const int16_t v = dist[size_t(int32_t(py)) * size_t(width) + size_t(int32_t(px))];
    return v / 16.0 - 2.0 * 1.4142135623730951 - 1e-3 > stride;
}

int64_t CollisionField::ClearSteps(double x0, double y0, double sx, double sy, double stride, int64_t i,
                                   int64_t left) const {
    const double px = x0 + double(i) * sx;
    const double py = y0 + double(i) * sy;
    if (dist.empty() || left <= 0 || !(px >= 0.0) || !(py >= 0.0)) return 0;
    if (!(px < double(width - 1)) || !(py < double(height - 1))) return 0;
    const int32_t ix = int32_t(px);
    const int32_t iy = int32_t(py);
    const int16_t v = dist[size_t(iy) * size_t(width) + size_t(ix)];
    if (v <= 0) return 0;
    // Every pixel nearer than v / 16 to (ix, iy) is free. A later point's four corners lie within
    // its distance from here plus two diagonals of a pixel; with all four free and inside the
    // field its blend is not negative either.
    const double reach = v / 16.0 - 2.0 * 1.4142135623730951 - 1e-3;
    if (!(reach > stride)) return 0;
    int64_t k = std::min(left, int64_t(reach / stride));
    // The skipped points lie on the segment, so they stay inside when the last one does.
    while (k > 0) {
        const double qx = x0 + double(i + k) * sx;
        const double qy = y0 + double(i + k) * sy;
        if (qx >= 0.0 && qy >= 0.0 && qx < double(width - 1) && qy < double(height - 1)) break;
        k /= 2;
    }
    return k;
}

bool CollisionField::CastSegment(double x0, double y0, double x1, double y1, double& hitX, double& hitY, double& nx,
                                 double& ny) const {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    if (IsClearAround(x0, y0, x1, y1, dx * dx + dy * dy)) return false;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= 1e-9) || !std::isfinite(length)) return false;
    const int64_t n = 1 + int64_t(std::floor(2.0 * length));
    const double sx = dx / double(n);
    const double sy = dy / double(n);
    const double stride = std::sqrt(sx * sx + sy * sy) + 1e-6;
    // Open space around the start often clears the whole segment without a sample.
    for (int64_t i = 1 + ClearSteps(x0, y0, sx, sy, stride, 0, n); i <= n; ++i) {
        const double px = x0 + double(i) * sx;
        const double py = y0 + double(i) * sy;
        if (!(SampleBilinearInline(px, py) < 0.0)) {
            if (MayClearSteps(px, py, stride)) i += ClearSteps(x0, y0, sx, sy, stride, i, n - i);
            continue;
        }
        double ax;
        double ay;
        if (!Normal(px, py, ax, ay)) return false;
        hitX = x0 + double(i - 1) * sx;
        hitY = y0 + double(i - 1) * sy;
        nx = ax;
        ny = ay;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

namespace {

void WriteText(plat::fs::File& file, const std::string& text) { file.Write(text.data(), text.size()); }

void DumpField(const CollisionField& field, const std::string& prefix, uint32_t buildMs) {
    {
        plat::fs::File pgm = plat::fs::CreateWrite(plat::Utf8ToUtf16(prefix + ".field.pgm"));
        if (pgm.IsOpen()) {
            WriteText(pgm, plat::FormatA("P5\n%d %d\n255\n", field.width, field.height));
            std::string row(size_t(std::max(field.width, 0)), '\0');
            for (int32_t y = 0; y < field.height; ++y) {
                for (int32_t x = 0; x < field.width; ++x) {
                    const int32_t v = 128 - int32_t(-1.984375 * field.Sample(x, y));
                    row[size_t(x)] = char(uint8_t(std::clamp(v, 0, 255)));
                }
                WriteText(pgm, row);
            }
        }
    }
    plat::fs::File txt = plat::fs::CreateWrite(plat::Utf8ToUtf16(prefix + ".field.txt"));
    if (!txt.IsOpen()) return;
    int32_t solid = 0;
    for (int32_t y = 0; y < field.height; ++y) {
        for (int32_t x = 0; x < field.width; ++x) {
            if (field.Sample(x, y) < 0.0) ++solid;
        }
    }
    const int32_t total = field.width * field.height;
    WriteText(txt, plat::FormatA("field %dx%d built in %lums\n", field.width, field.height, buildMs));
    WriteText(txt, plat::FormatA("solid pixels %d of %d (%.1f%%)\n", solid, total,
                                 total > 0 ? 100.0 * solid / total : 0.0));
    const int32_t k = field.height / 8 + 1;
    for (int32_t y = 0; y < field.height; y += k) {
        for (int32_t x = 0; x < field.width; x += 32) {
            double nx;
            double ny;
            if (!field.Normal(x, y, nx, ny)) continue;
            WriteText(txt, plat::FormatA("(%4d,%4d) d=%7.2f n=(%+.3f,%+.3f)\n", x, y, field.Sample(x, y), nx, ny));
        }
    }
}

}  // namespace

bool BuildLevelCollisionField(const Catalogue* level, const uint8_t* mask) {
    if (level == nullptr) {
        g_LevelField().Release();
        return false;
    }
    const uint32_t started = plat::TimeMs();
    bool built = false;
    if (level->grid != nullptr && level->widthCells > 0 && level->heightCells > 0) {
        built = g_LevelField().Build(level->grid, level->widthCells, level->heightCells, level->widthCells * 64,
                                   level->heightCells * 64, mask);
    } else {
        g_LevelField().Release();
    }
    std::string prefix;
    if (built && plat::GetEnvA("FYQ_DUMP_FIELD", prefix) && !prefix.empty()) {
        DumpField(g_LevelField(), prefix, plat::TimeMs() - started);
    }
    return built;
}

bool IsMaskSolidAt(const Catalogue* level, const uint8_t* mask, int32_t x, int32_t y) {
    if (level == nullptr || mask == nullptr || level->grid == nullptr) return true;
    if (x < 0 || y < 0) return true;
    if (int64_t(x) >= int64_t(level->widthCells) * 64 || int64_t(y) >= int64_t(level->heightCells) * 64) return true;
    const int32_t t = level->grid[size_t(y / 64) * size_t(level->widthCells) + size_t(x / 64)];
    const int32_t mx = (t % 10) * 64 + (x & 63);
    const int32_t my = (t / 10) * 64 + (y & 63);
    if (mx >= g_SheetWidth() || my >= g_SheetHeight()) return true;
    return mask[size_t(my) * size_t(g_SheetWidth()) + size_t(mx)] != 255;
}
