/*
 * Loads the built-in tile sheet into the shared atlas plane and checks the collision map derived
 * from it, then the turned copies of tiles baked into the spare cells. RunRealArtworkTest has to
 * succeed first, because the other two tests read the plane it fills. RunCollisionMapTest reloads
 * the plane in another shape and then puts it back, which RunRotatedTilesTest relies on when it
 * expects the first spare cell right after the artwork.
 */
#include "diagnostics/RealArtworkTests.h"

#include <algorithm>
#include <new>
#include <vector>

#include "content/Tileset.h"
#include "diagnostics/SelfTestReport.h"
#include "world/AtlasPlane.h"

namespace {

// Seven rows of 64-pixel cells, so the moved sheet still lines up with the cell grid.
constexpr int32_t kMovedRows = 448;
// Ten cells across the 640-pixel sheet times seven cell rows. Cells are numbered from zero, so 70
// is also the index of the first spare one.
constexpr int32_t kArtworkCells = 70;

// Asks the plane afresh at each call, since loading or deriving again can move the vector's
// storage; do not keep the pointer across a reload. An empty map gives null.
const uint8_t* EdgeMap() { return g_AtlasPlane().edges.empty() ? nullptr : g_AtlasPlane().edges.data(); }

// The plane pixel at (x, y) of a cell; 0 outside the plane.
uint32_t CellPixel(int32_t tile, int32_t x, int32_t y) {
    const Rect cell = GetTileCellRect(tile);
    const int32_t px = cell.left + x;
    const int32_t py = cell.top + y;
    if (tile < 0 || px >= g_AtlasPlane().width || py >= g_AtlasPlane().height) return 0;
    return g_AtlasPlane().pixels[size_t(py) * size_t(g_AtlasPlane().width) + size_t(px)];
}

}  // namespace

// Sorts each pixel of the cell into exactly one of three counts, which therefore add up to
// kTileCell squared. Any value that is neither empty nor solid is an edge, its byte being the
// direction of the surface.
CellGround CountCellGround(const uint8_t* edgeMap, int32_t tile) {
    CellGround ground;
    for (int32_t y = 0; y < kTileCell; ++y) {
        for (int32_t x = 0; x < kTileCell; ++x) {
            const uint8_t m = ReadTileMaskPixel(edgeMap, tile, x, y);
            if (m == kEdgeEmpty) {
                ++ground.open;
            } else if (m == kEdgeSolid) {
                ++ground.solid;
            } else {
                ++ground.edge;
            }
        }
    }
    return ground;
}

// Returns false only when the sheet does not load. A failed derivation or a wrong size is
// reported, but the result is still true.
bool RunRealArtworkTest() {
    ReportPrintf("\n8. real artwork and level data\n");
    const bool loaded = g_AtlasPlane().LoadBuiltIn(u"IDB_BRAXO");
    CheckFlag("tile sheet loads", loaded, 1);
    if (!loaded) return false;
    CheckFlag("collision map derives", g_AtlasPlane().LabelTileRegions(), 1);
    // The whole plane: 416 rows of sheet and the 832 spare rows below it.
    CheckNear("tile sheet width", g_SheetWidth(), 640, 0);
    CheckNear("tile sheet height", g_SheetHeight(), 1248, 0);
    return true;
}

// Works in two parts: first the map is compared pixel by pixel with the solidity mask, then the
// sheet is loaded lower in a taller plane to show that the map does not depend on position.
void RunCollisionMapTest() {
    ReportPrintf("\n8d. the collision map against the solidity plane\n");
    const int32_t cells = std::min(g_AtlasPlane().GetCellCount(), 256);
    int32_t open = 0;
    int32_t disagreements = 0;
    int32_t firstDisagreement = -1;
    const bool haveMask = !g_AtlasPlane().mask.empty() && EdgeMap() != nullptr;
    CheckPresent("the sheet has a solidity mask and a collision map", haveMask,
                 "with nothing to compare, no cell is checked");
    for (int32_t c = 0; c < cells && haveMask; ++c) {
        const Rect cell = GetTileCellRect(c);
        for (int32_t y = 0; y < kTileCell; ++y) {
            const int32_t row = cell.top + y;
            if (row >= g_SheetHeight() || row >= g_AtlasPlane().height) continue;
            for (int32_t x = 0; x < kTileCell; ++x) {
                const bool isOpen =
                    g_AtlasPlane().mask[size_t(row) * size_t(g_AtlasPlane().width) + size_t(cell.left + x)] == 0;
                if (isOpen) ++open;
                // The rule is that a mask byte of zero and kEdgeEmpty go together. Edge and solid
                // values both count as not open, so only the open or closed state is compared
                // here.
                if (isOpen != (ReadTileMaskPixel(EdgeMap(), c, x, y) == kEdgeEmpty)) {
                    if (firstDisagreement < 0) firstDisagreement = c;
                    ++disagreements;
                }
            }
        }
    }
    ReportPrintf("       %d cell(s) of artwork, %d open pixel(s), %d disagreement(s)\n", cells, open, disagreements);
    if (firstDisagreement >= 0) ReportPrintf("       first disagreement in cell %d\n", firstDisagreement);
    CheckNear("every cell's collision agrees with its solidity", disagreements, 0, 0);
    CheckFlag("and the sheet is bigger than the old limit of forty cells", cells >= 41, 1);

    const int32_t h = g_AtlasPlane().height;
    const int32_t w = g_SheetWidth();
    std::vector<uint8_t> copy;
    bool copied = false;
    // The copy is indexed as r * w + x, so it is taken only when the map really has w * h bytes in
    // rows of w.
    if (h > 0 && w == g_AtlasPlane().width && g_AtlasPlane().edges.size() == size_t(w) * size_t(h)) {
        try {
            copy.assign(g_AtlasPlane().edges.begin(), g_AtlasPlane().edges.end());
            // Running out of memory becomes a failed check and an early return instead of an
            // exception that would end the whole suite.
            copied = true;
        } catch (const std::bad_alloc&) {
            copied = false;
        }
    }
    CheckFlag("room to copy the collision map", copied, 1);
    if (!copied) return;

    AtlasImageSource source;
    source.path = u"IDB_BRAXO";
    source.x = 0;
    source.y = kMovedRows;
    // The plane grows by the same 448 rows the sheet moves down, so every old row has a
    // counterpart: row 0 is compared with 448, and the last, h - 1, with h + 447.
    const bool reloaded = g_AtlasPlane().LoadImages(&source, 1, w, h + kMovedRows);
    CheckFlag("the sheet loads again lower down the plane", reloaded, 1);
    const bool derived = reloaded && g_AtlasPlane().LabelTileRegions();
    CheckFlag("and the moved plane's collision map derives", derived, 1);
    if (derived) {
        int32_t differ = 0;
        for (int32_t r = 0; r < h; ++r) {
            const int32_t movedRow = r + kMovedRows;
            for (int32_t x = 0; x < w; ++x) {
                const bool inside = movedRow < g_AtlasPlane().height && x < g_AtlasPlane().width;
                const uint8_t moved =
                    inside ? g_AtlasPlane().edges[size_t(movedRow) * size_t(g_AtlasPlane().width) + size_t(x)] : kEdgeSolid;
                if (copy[size_t(r) * size_t(w) + size_t(x)] != moved) ++differ;
            }
        }
        ReportPrintf("       the sheet %d rows lower: %d byte(s) of %d differ\n", kMovedRows, differ, w * h);
        CheckNear("the same artwork collides the same wherever it sits", differ, 0, 0);
    }
    // Swapping with an empty vector gives the memory back at once, before the sheet is loaded
    // again; clear() would keep the capacity.
    std::vector<uint8_t>().swap(copy);

    // Puts the shared plane back to its normal shape, as the tests that follow use the same one.
    const bool back = g_AtlasPlane().LoadBuiltIn(u"IDB_BRAXO") && g_AtlasPlane().LabelTileRegions();
    CheckFlag("the sheet reloads where it belongs", back, 1);
    // Our sheet is 416 rows: seven cell rows, the last only half drawn.
    CheckNear("and the plane is the shape it was", g_AtlasPlane().GetCellCount(), kArtworkCells, 0);
}

// Bakes turned copies of tile 0 and compares them with their source, then asks for more copies
// than there is room for. The turned tiles are reset between the parts, so each starts with all
// spare cells free.
void RunRotatedTilesTest() {
    ReportPrintf("\n8a. rotated tiles\n");
    AtlasPlane& plane = g_AtlasPlane();
    const int32_t firstSpare = plane.GetCellCount();
    CheckNear("variants start below the artwork", firstSpare, kArtworkCells, 0);

    const CellGround source = CountCellGround(EdgeMap(), 0);
    ReportPrintf("       source tile %d: %d open, %d solid, %d edge\n", 0, source.open, source.solid, source.edge);
    CheckFlag("the test tile has open ground, scenery and edges",
              source.open >= 1 && source.solid >= 1 && source.edge >= 1, 1);

    plane.ResetTurnedTiles();
    const int32_t first = plane.BakeTurnedTiles(0, 1, 1);
    CheckNear("a variant lands in the first spare cell", first, kArtworkCells, 0);
    CheckNear("baking the same turn again reuses the cell", plane.BakeTurnedTiles(0, 1, 1), first, 0);
    CheckNear("a different turn gets its own cell", plane.BakeTurnedTiles(0, 2, 1), kArtworkCells + 1, 0);
    CheckNear("no orientation bakes nothing", plane.BakeTurnedTiles(0, 0, 1), 0, 0);

    int32_t pixelMismatches = 0;
    int32_t normalMismatches = 0;
    int32_t groundMismatches = 0;
    for (int32_t o = 1; o <= 7; ++o) {
        // Resetting for each orientation frees the spare cells, so a refusal here is never due to
        // earlier bakes.
        plane.ResetTurnedTiles();
        const int32_t v = plane.BakeTurnedTiles(0, o, 1);
        // A refused bake leaves no cell to compare; counting one mismatch makes the check fail
        // instead of passing over the orientation.
        if (v < 0) {
            ++pixelMismatches;
            continue;
        }
        for (int32_t y = 0; y < kTileCell; ++y) {
            for (int32_t x = 0; x < kTileCell; ++x) {
                int32_t sx = 0;
                int32_t sy = 0;
                // Maps a pixel of the turned cell back to the source pixel it came from, so the
                // loop visits every pixel of the result and would notice one left unwritten.
                OrientCellPixel(o, x, y, &sx, &sy);
                if (CellPixel(0, sx, sy) != CellPixel(v, x, y)) ++pixelMismatches;
                // Moving the pixels is not enough for the collision map: a stored direction must
                // turn along with the tile, so the source value is turned before it is compared.
                if (OrientDirection(o, ReadTileMaskPixel(EdgeMap(), 0, sx, sy)) != ReadTileMaskPixel(EdgeMap(), v, x, y)) {
                    ++normalMismatches;
                }
            }
        }
        const CellGround turned = CountCellGround(EdgeMap(), v);
        if (turned.open != source.open || turned.solid != source.solid || turned.edge != source.edge) {
            ++groundMismatches;
        }
    }
    CheckNear("every orientation's pixels are the source's, moved", pixelMismatches, 0, 0);
    CheckNear("every orientation's normals are the source's, turned", normalMismatches, 0, 0);
    CheckNear("turning a tile neither creates nor destroys ground", groundMismatches, 0, 0);

    plane.ResetTurnedTiles();
    const int32_t v = plane.BakeTurnedTiles(0, 1, 1);
    int32_t surface = 0;
    int32_t turned = 0;
    for (int32_t y = 0; y < kTileCell; ++y) {
        for (int32_t x = 0; x < kTileCell; ++x) {
            int32_t sx = 0;
            int32_t sy = 0;
            OrientCellPixel(1, x, y, &sx, &sy);
            const int32_t s = ReadTileMaskPixel(EdgeMap(), 0, sx, sy);
            // Only values below kEdgeSolid are directions, and only they can take the quarter
            // turn's 64.
            if (s >= kEdgeSolid) continue;
            ++surface;
            // A refused bake reads as solid everywhere, so nothing counts as turned.
            if (s == ((ReadTileMaskPixel(EdgeMap(), v, x, y) - 64) & 255)) ++turned;
        }
    }
    ReportPrintf("       %d surface pixels turned a quarter turn\n", surface);
    CheckFlag("the test tile has surfaces to turn", surface >= 1, 1);
    CheckNear("a quarter turn adds 64 to every surface normal", surface - turned, 0, 0);

    plane.ResetTurnedTiles();
    int32_t baked = 0;
    for (int32_t k = 0; k < 72; ++k) {
        // Asks for 72 different pairs, tiles 0 to 17 in orientations 1 to 4; k = 7 is tile 1 in
        // orientation 4. No pair repeats, so no request can be met by reusing a cell, and with at
        // most 64 allowed at least eight must be refused.
        if (plane.BakeTurnedTiles(k / 4, (k % 4) + 1, 1) >= 0) ++baked;
    }
    CheckFlag("the spare cells fill up rather than overrunning", baked < 65, 1);
    CheckFlag("and there were enough of them to be worth having", baked >= 16, 1);
    ReportPrintf("       %d of %d spare cells used before refusing\n", baked, kMaxTurnedTiles);
    plane.ResetTurnedTiles();
}
