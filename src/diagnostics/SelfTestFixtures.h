// Fixture helpers the self-tests share: bodies placed at rest or on a script, where a body's pivot
// lies in the world, pictures the size of the sheet, paths and the world's step.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "content/Tileset.h"
#include "foundation/LinkedList.h"
#include "world/AtlasPlane.h"
#include "world/Surface.h"

class Catalogue;
class CObjectSprite;
class CKinematicSprite;
class CRotatableSprite;
class Shape;
class World;

// A plain 48 x 48 block of the given mass with no tile cell of its own.
TileObject TestRock(const char16_t* name, double mass);
// The tests' drum ("test-drum", cell 44, mass 1.5) and ship ("test-ship", cell 48, mass 1, inset 1),
// each drawn from a 64 x 64 rectangle of the sheet.
TileObject TestDrum();
TileObject TestShip();

// The body takes the definition and stands at rest at (x, y), angle 0.
void PlaceAtRest(CRotatableSprite* body, const TileObject& def, double x, double y);

// A CObjectSprite appended to the list with the definition applied, at rest at (x, y), angle 0.
CObjectSprite* SpawnObjectSprite(CLinkedList* list, const TileObject& def, double x, double y);

// A CKinematicSprite appended to the list from a copy of the definition with no tile cell, the
// given art rectangle, art point, motion, period (ms), amplitude and a mass of 1, its path started
// at (p1, p2) heading p3 with phase p4, run backwards when mode is 1.
CKinematicSprite* SpawnKinematicSprite(CLinkedList* list, const TileObject& def, int32_t artX, int32_t artY,
                                       int32_t artWidth, int32_t artHeight, int32_t pointX, int32_t pointY,
                                       int32_t motion, double period, double amplitude, double p1, double p2,
                                       double p3, double p4, int32_t mode);

// Loads the built-in sheet again and labels its tile regions, checking both.
void ReloadRealSheet();

// The sheet reloaded and a new catalogue with its first listed level loaded, checking that it
// loads; loaded says whether it did. The caller deletes the catalogue.
Catalogue* ReloadSheetAndFirstLevel(bool& loaded);

// Where four bodies ended a run of a small world, and the particle generator after it.
struct FourBodiesRun {
    double values[16] = {};
    uint32_t seed = 0;
};
void RecordFourBodies(CObjectSprite* const bodies[4], FourBodiesRun& out);
// Checks that the first run moved a body and that the two runs agree to the bit.
void CheckRunsAgree(const FourBodiesRun& first, const FourBodiesRun& second, const char* movedLabel);

// Deletes every broken-off piece (CObjectSprite) from the list.
void DeletePieces(CLinkedList& list);

// The world position of the body's pivot: its position less its turned, rounded centroid offset.
void PivotInWorld(CRotatableSprite* body, double& outX, double& outY);

// The 16-pixel blocks that cover a rectangle (the fragment band's unit).
int32_t RectBlockCount(int32_t left, int32_t top, int32_t right, int32_t bottom);

// The 16-pixel blocks of the fragment band that cover the rectangle.
int32_t RectBlockCount(const Rect& rect);

// The farthest pixel of the shape's silhouette mask from its mass (the mask's own mean pixel,
// rounded): what its radius must be. 0 for an empty mask.
double FarthestFromMass(const Shape& shape);

// Opaque black in a sheet picture.
inline constexpr uint32_t kSheetBlack = 0xFF000000u;
// A picture the size of the current sheet, transparent until a fixture is drawn into it.
struct SheetPicture {
    std::vector<uint32_t> pixels;
    int32_t width = g_SheetWidth();
    int32_t height = g_SheetHeight();

    SheetPicture() : pixels(size_t(g_SheetWidth()) * size_t(g_SheetHeight()), 0u) {}
    void Clear() { std::fill(pixels.begin(), pixels.end(), 0u); }
    void Set(int32_t x, int32_t y, uint32_t colour) { pixels[size_t(y) * size_t(width) + size_t(x)] = colour; }
    void Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
        for (int32_t y = top; y <= bottom; ++y) {
            for (int32_t x = left; x <= right; ++x) Set(x, y, colour);
        }
    }
};
// The shape of the picture's top-left 64 x 64 cell about the cell's middle pixel, (31, 31).
bool BuildTestShape(Shape& shape, const SheetPicture& picture, int32_t erosion);

// The atlas plane's edge mask, or null while no plane is loaded.
const uint8_t* PlaneMask();
// folder/name.
CTString Join(const CTString& folder, std::u16string_view name);

// One 8 ms step of the world against that mask.
void AdvanceFrame(World& world, Catalogue* catalogue);

// The centre of the loaded level's first finish tile in row-major order; false without one.
bool FindPad(Catalogue* catalogue, double& padX, double& padY);
// FindPad with the check "the level has a finish".
bool CheckLevelHasPad(Catalogue* catalogue, double& padX, double& padY);
