// Fixture helpers the self-tests share: bodies placed at rest or on a script, and where a body's
// pivot lies in the world.
#pragma once

#include <cstdint>

#include "content/Tileset.h"
#include "foundation/LinkedList.h"
#include "world/Surface.h"

class Catalogue;
class CObjectSprite;
class CKinematicSprite;
class CRotatableSprite;

// A plain 48 x 48 block of the given mass with no tile cell of its own.
TileObject TestRock(const char16_t* name, double mass);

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

// The atlas plane's edge mask, or null while no plane is loaded.
const uint8_t* PlaneMask();

// The centre of the loaded level's first finish tile in row-major order; false without one.
bool FindPad(Catalogue* catalogue, double& padX, double& padY);
// FindPad with the check "the level has a finish".
bool CheckLevelHasPad(Catalogue* catalogue, double& padX, double& padY);
