/*
 * Draws small test pictures, builds a Shape from each and measures the result against figures
 * worked out by hand. The first two tests look at the shape alone: its outline, radius, inset and
 * inside test. The third builds a CollisionField from a small tile grid and brings a turned shape
 * against it, so it is the one that needs the caller's mask. The tests share no shapes and can run
 * in any order.
 */
#include "diagnostics/SilhouetteTests.h"

#include <cmath>
#include <vector>

#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Contacts.h"
#include "world/Shape.h"

namespace {

void SilhouetteExtraction() {
    ReportPrintf("\n6. silhouette extraction\n");
    SheetPicture picture;
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            // A disc of radius 20 about (31, 31): (51, 31) gives 400 and is drawn, (52, 31) gives
            // 441 and is not.
            if ((x - 31) * (x - 31) + (y - 31) * (y - 31) <= 400) picture.Set(x, y, kSheetBlack);
        }
    }
    Shape a;
    Shape b;
    const bool built = BuildTestShape(a, picture, 0);
    BuildTestShape(b, picture, 2);
    CheckFlag("shape builds from artwork", built, 1);
    // The filled disc would be about 1257 pixels, so the limit of 200 tells a rim from an area.
    CheckFlag("outline is a rim, not a filled disc", a.count > 60 && a.count < 200, 1);
    CheckNear("radius matches the artwork", a.radius, 20.0, 1.0);
    CheckNear("no point beyond the stated radius", FarthestFromMass(a), a.radius, 1e-9);
    CheckNear("2px inset shrinks the radius by 2", b.radius, a.radius - 2.0, 0.5);
    a.Release();
    b.Release();
}

// The picture is a quarter disc of radius 24 about the bottom left corner of a 24x18 box. It
// reaches all four sides, so no empty margin separates the artwork from the edge of its rectangle.
void ShapeFillingItsRectangle() {
    ReportPrintf("\n6b. a shape that fills its own rectangle\n");
    SheetPicture picture;
    int32_t artPixels = 0;
    for (int32_t y = 0; y < 18; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            if (x * x + (y - 17) * (y - 17) <= 576) {
                picture.Set(x, y, kSheetBlack);
                ++artPixels;
            }
        }
    }
    Shape shape;
    const bool built = shape.BuildFromArt(Rect{0, 0, 24, 18}, 12, 9, picture.pixels.data(), picture.width, 0,
                                          picture.height);
    const double bx = 200.0;
    const double by = 200.0;

    int32_t claimed = 0;
    int32_t disagreements = 0;
    // The sweep runs well past the box on each side, so area claimed wrongly outside it is counted
    // too.
    for (int32_t dy = -40; dy <= 40; ++dy) {
        for (int32_t dx = -40; dx <= 40; ++dx) {
            double depth, nx, ny;
            const bool field = shape.SurfaceAt(bx + dx, by + dy, bx, by, 0, depth, nx, ny);
            const bool maskSays = shape.ContainsTurnedPoint(bx + dx, by + dy, bx, by, 0);
            if (field) ++claimed;
            if (field != maskSays) ++disagreements;
        }
    }
    ReportPrintf("       %d pixels of artwork in a %dx%d box, field claims %d\n", artPixels, 24, 18, claimed);

    int32_t outside = 0;
    for (int32_t k = 10; k <= 17; ++k) {
        // About its centre (12, 9) the box spans -12 to 11 across and -9 to 8 down. The nearest
        // probes, 13 across and 10 down, already lie outside.
        const double probes[4][2] = {{bx - (k + 3), by}, {bx + (k + 3), by}, {bx, by - k}, {bx, by + k}};
        for (const auto& p : probes) {
            double depth, nx, ny;
            if (shape.SurfaceAt(p[0], p[1], bx, by, 0, depth, nx, ny)) ++outside;
        }
    }

    CheckFlag("a shape touching all four sides builds", built, 1);
    CheckNear("the field claims the artwork's area and no more", claimed, artPixels, 4.0);
    CheckNear("nothing beyond its four sides is inside it", outside, 0, 0);
    CheckNear("the field and the mask agree about every point", disagreements, 0, 4.0);
    shape.Release();
}

void RotatedPlacement(const uint8_t* mask) {
    ReportPrintf("\n7. rotated silhouette placement\n");
    SheetPicture picture;
    picture.Set(31, 11, kSheetBlack);
    picture.Set(31, 51, kSheetBlack);
    Shape shape;
    BuildTestShape(shape, picture, 0);

    std::vector<uint16_t> grid(16, 1);
    // The top row, y 0 to 64, differs from the rest. The sample at y = 200 lies 136 below that
    // boundary, hence the depth near 137 and a normal pointing up. The sides and bottom of the
    // level are nearer, so they must not count as a way out.
    for (int32_t c = 0; c < 4; ++c) grid[size_t(c)] = 0;
    CollisionField field;
    field.Build(grid.data(), 4, 4, 256, 256, mask);
    double depth = 0.0, nx = 0.0, ny = 0.0;
    const bool buried = field.Sample(128.0, 200.0, depth, nx, ny);

    CheckNear("two outline points", shape.count, 2, 0);
    CheckNear("the centre of mass is midway between them", shape.GetRoundY(), 0, 0);
    CheckNear("marker sits on the sprite's centre line", shape.count > 0 ? shape.points[0].x : 0, 0, 0);
    CheckNear("marker sits 20px forward of centre", shape.count > 0 ? shape.points[0].y : 0, -20, 0);
    CheckFlag("deeply buried point still has a normal", buried, 1);
    CheckNear("deep burial reports its true depth", depth, 137.0, 1.0);
    CheckNear("and points back out of the wall", ny, -1.0, 0.001);

    struct Heading {
        int32_t angle;
        const char* labelX;
        const char* labelY;
        double wantX;
        double wantY;
    };
    // A full turn is 256 units. The nose, 20 above the centre at angle 0, moves to the right at 64
    // and below at 128. It is expected in contacts[0] at each heading, even where the other marker
    // lies deeper.
    static const Heading kHeadings[] = {
        {0, "dir 0: nose x", "dir 0: nose y", 128.0, 108.0},
        {64, "dir 90: nose x", "dir 90: nose y", 148.0, 128.0},
        {128, "dir 180: nose x", "dir 180: nose y", 128.0, 148.0},
    };
    for (const Heading& h : kHeadings) {
        Contact contacts[kMaxContacts];
        const int32_t found = ShapeFieldContacts(&shape, 128.0, 128.0, h.angle, field, contacts);
        if (h.angle == 0) CheckNear("dir 0: contacts", found, 2, 0);
        // A heading with no contact has no nose to place: NaN fails both lines.
        CheckNear(h.labelX, found >= 1 ? contacts[0].x : std::nan(""), h.wantX, 0.01);
        CheckNear(h.labelY, found >= 1 ? contacts[0].y : std::nan(""), h.wantY, 0.01);
    }
    field.Release();
    shape.Release();
}

}  // namespace

void RunSilhouetteTests(const uint8_t* testSheetMask) {
    SilhouetteExtraction();
    ShapeFillingItsRectangle();
    RotatedPlacement(testSheetMask);
}
