/*
 * Sets up what the self-tests measure: bodies placed in a list, silhouettes built from a drawn
 * picture, and the built-in sheet with a level loaded after it. A spawned sprite is appended to
 * the caller's list before its definition is applied. Setup steps that can fail report through
 * CheckFlag, so a broken fixture shows up as a failed check in the shared report. The measuring
 * helpers work out their answers from the shape, rectangle or level grid passed in, for a test to
 * compare with the engine's own.
 */
#include "diagnostics/SelfTestFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/LevelFlight.h"
#include "content/Catalogue.h"
#include "diagnostics/SelfTestReport.h"
#include "world/AtlasPlane.h"

#include "world/KinematicSprite.h"
#include "world/Shape.h"
#include "world/Sprite.h"
#include "world/TrigTables.h"
#include "world/World.h"

CObjectSprite* SpawnObjectSprite(CLinkedList* list, const TileObject& def, double x, double y) {
    if (!list) return nullptr;
    auto* sprite = new CObjectSprite(def.tile);
    list->AddTail(sprite);
    PlaceAtRest(sprite, def, x, y);
    return sprite;
}

void PlaceAtRest(CRotatableSprite* body, const TileObject& def, double x, double y) {
    // The definition goes in first, so the position, speed and angle written below are the ones
    // that stand, whatever it set. Previous and current values are made equal, so nothing
    // comparing the two sees a movement that never happened.
    body->ApplyObjectDef(def);
    body->x = body->previousX = x;
    body->y = body->previousY = y;
    body->vx = body->vy = 0.0;
    body->angle = body->previousAngle = 0.0;
    body->angularVelocity = 0.0f;
}

CKinematicSprite* SpawnKinematicSprite(CLinkedList* list, const TileObject& def, int32_t artX, int32_t artY,
                                       int32_t artWidth, int32_t artHeight, int32_t pointX, int32_t pointY,
                                       int32_t motion, double period, double amplitude, double p1, double p2,
                                       double p3, double p4, int32_t mode) {
    if (!list) return nullptr;
    // The changes are made to a copy, so the caller can spawn several sprites from one definition.
    TileObject copy = def;
    copy.tile = -1;
    copy.x = artX;
    copy.y = artY;
    copy.w = artWidth;
    copy.h = artHeight;
    copy.pivotX = pointX;
    copy.pivotY = pointY;
    copy.motion = motion;
    copy.period = period;
    copy.amplitude = amplitude;
    copy.mass = 1.0;
    auto* sprite = new CKinematicSprite(-1);
    list->AddTail(sprite);
    sprite->ApplyObjectDef(copy);
    // The path starts only after the definition, with its motion, period and amplitude, has been
    // applied.
    sprite->StartPath(p1, p2, p3, p4, mode);
    return sprite;
}

// The outputs are always written: (0, 0) without a body, and the body's own position when it has
// no shape.
void PivotInWorld(CRotatableSprite* body, double& outX, double& outY) {
    outX = body ? body->x : 0.0;
    outY = body ? body->y : 0.0;
    if (!body) return;
    const Shape* shape = body->GetShape();
    if (!shape) return;
    // The fraction is dropped and the result wraps at 256, the range the tables are indexed by
    // here: 64.9 reads entry 64, 256 reads entry 0 and -1 reads entry 255.
    const int32_t a = static_cast<int32_t>(body->angle) & 255;
    const double c = CosineTable[a];
    const double s = SineTable[a];
    const double cx = shape->roundX;
    const double cy = shape->roundY;
    // Turns the offset (-roundX, -roundY) by the angle and adds it to the position. With c = 1 and
    // s = 0, a body at (100, 50) whose rounded offset is (3, -2) has its pivot at (97, 52).
    outX = body->x + c * -cx - s * -cy;
    outY = body->y + s * -cx + c * -cy;
}

// Each side is rounded up to whole blocks, with right and bottom exclusive. A 48 x 48 rectangle
// gives 3 * 3 = 9, one 50 wide and 48 high gives 4 * 3 = 12, and a side of 0 gives 0.
int32_t RectBlockCount(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return ((bottom - top + 15) / 16) * ((right - left + 15) / 16);
}

int32_t RectBlockCount(const Rect& rect) {
    return ((rect.bottom - rect.top + 15) / 16) * ((rect.right - rect.left + 15) / 16);
}

void DeletePieces(CLinkedList& list) {
    CLinkedListObject* e = list.GetHead();
    while (e) {
        // The link is read before the element can be deleted, since it may not be readable
        // afterwards. The cast below relies on every element of the list being a CGraphicObject.
        CLinkedListObject* next = e->next;
        if (dynamic_cast<CObjectSprite*>(static_cast<CGraphicObject*>(e))) list.Delete(e);
        e = next;
    }
}

void ReloadRealSheet() {
    CheckFlag("the real sheet loads again", g_AtlasPlane().LoadBuiltIn(), 1);
    CheckFlag("and its collision derives", g_AtlasPlane().LabelTileRegions(), 1);
}

Catalogue* ReloadSheetAndFirstLevel(bool& loaded) {
    ReloadRealSheet();
    auto* catalogue = new Catalogue;
    const auto* first = static_cast<const CLevelObject*>(catalogue->levels.GetHead());
    // An empty level list leaves loaded false without calling LoadLevel. The catalogue is returned
    // either way, so the caller has one to delete even when the check fails.
    loaded = first && catalogue->LoadLevel(first);
    CheckFlag("a level loads", loaded, 1);
    return catalogue;
}

void RecordFourBodies(CObjectSprite* const bodies[4], FourBodiesRun& out) {
    for (int32_t i = 0; i < 4; ++i) {
        // Each body takes four slots in the order x, y, vx, vy, so body 2 fills 8 to 11.
        // CheckRunsAgree picks the speeds out by these same offsets.
        out.values[4 * i + 0] = bodies[i]->x;
        out.values[4 * i + 1] = bodies[i]->y;
        out.values[4 * i + 2] = bodies[i]->vx;
        out.values[4 * i + 3] = bodies[i]->vy;
    }
    out.seed = RunSeed();
}

void CheckRunsAgree(const FourBodiesRun& first, const FourBodiesRun& second, const char* movedLabel) {
    bool moved = false;
    // Moved means a non-zero final velocity in the first run. Without this check, two runs in
    // which nothing happened would agree and prove nothing.
    for (int32_t i = 0; i < 4; ++i) moved = moved || first.values[4 * i + 2] != 0.0 || first.values[4 * i + 3] != 0.0;
    bool same = true;
    // Compares bytes rather than using ==, so 0.0 and -0.0 count as different and identical NaNs
    // count as equal.
    for (int32_t i = 0; i < 16; ++i) same = same && std::memcmp(&first.values[i], &second.values[i], sizeof(double)) == 0;
    CheckFlag(movedLabel, moved, 1);
    CheckFlag("and the two worlds agree to the bit", same, 1);
}

TileObject TestRock(const char16_t* name, double mass) {
    TileObject def;
    def.name = name;
    def.tile = -1;
    def.x = 0;
    def.y = 0;
    def.w = 48;
    def.h = 48;
    def.mass = mass;
    return def;
}

double FarthestFromMass(const Shape& shape) {
    const int32_t w = shape.maskWidth;
    const int32_t h = shape.maskHeight;
    // The mask must hold at least w * h entries, because both passes index it by row * w + column.
    if (w <= 0 || h <= 0 || shape.mask.size() < size_t(w) * size_t(h)) return 0.0;
    double sumX = 0.0;
    double sumY = 0.0;
    int64_t set = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!shape.mask[size_t(y) * size_t(w) + size_t(x)]) continue;
            sumX += x - shape.pivotX;
            sumY += y - shape.pivotY;
            ++set;
        }
    }
    if (set == 0) return 0.0;
    // Halves round upwards for negative means too: 2.5 becomes 3 and -2.5 becomes -2, where
    // std::round would give -3.
    const double massX = std::floor(sumX / double(set) + 0.5);
    const double massY = std::floor(sumY / double(set) + 0.5);
    double farthest = 0.0;
    // A second pass is needed because the mean is known only after the first. Two pixels in one
    // row at pivot offsets 0 and 3 have mean 1.5, rounded to 2, so the farthest distance is 2.
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            if (!shape.mask[size_t(y) * size_t(w) + size_t(x)]) continue;
            const double dx = x - shape.pivotX - massX;
            const double dy = y - shape.pivotY - massY;
            farthest = std::max(farthest, std::sqrt(dx * dx + dy * dy));
        }
    }
    return farthest;
}

namespace {

TileObject SheetObject(const char16_t* name, int32_t tile, int32_t x, int32_t y, double mass) {
    TileObject def;
    def.name = name;
    def.tile = tile;
    def.x = x;
    def.y = y;
    def.w = 64;
    def.h = 64;
    def.mass = mass;
    return def;
}

}  // namespace

TileObject TestDrum() { return SheetObject(u"test-drum", 44, 256, 256, 1.5); }

TileObject TestShip() {
    TileObject def = SheetObject(u"test-ship", 48, 512, 256, 1.0);
    def.inset = 1;
    return def;
}

const uint8_t* PlaneMask() { return LevelMask(); }

bool BuildTestShape(Shape& shape, const SheetPicture& picture, int32_t erosion) {
    return shape.BuildFromArt(Rect{0, 0, 64, 64}, 31, 31, picture.pixels.data(), picture.width, erosion,
                              picture.height);
}

// The slash is added unconditionally, so the folder is passed without one at its end.
CTString Join(const CTString& folder, std::u16string_view name) {
    CTString path = folder;
    path.Append(u"/");
    path.Append(CTString(name));
    return path;
}

// The mask is fetched anew for each step, so a step taken after the sheet is reloaded uses the
// mask current at that time.
void AdvanceFrame(World& world, Catalogue* catalogue) { world.Advance(8.0, catalogue, PlaneMask()); }

bool FindPad(Catalogue* catalogue, double& padX, double& padY) {
    const Tileset& tileset = catalogue->CurrentTileset();
    for (int32_t row = 0; row < catalogue->heightCells; ++row) {
        for (int32_t column = 0; column < catalogue->widthCells; ++column) {
            const int32_t id = SourceTileId(catalogue->grid[row * catalogue->widthCells + column]);
            const TilesetTile* tile = tileset.FindTile(id);
            // Ids that the tileset does not know are skipped. The outputs are written only on a
            // match, so they keep the caller's values when the result is false.
            if (tile && tile->role == kRoleFinish) {
                // Cells are 64 pixels wide, and the half moves from corner to centre: column 3,
                // row 1 gives (224, 96).
                padX = (column + 0.5) * 64.0;
                padY = (row + 0.5) * 64.0;
                return true;
            }
        }
    }
    return false;
}

bool CheckLevelHasPad(Catalogue* catalogue, double& padX, double& padY) {
    const bool hasPad = FindPad(catalogue, padX, padY);
    CheckFlag("the level has a finish", hasPad, 1);
    return hasPad;
}
