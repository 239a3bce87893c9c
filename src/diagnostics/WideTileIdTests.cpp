/*
 * Follows tile id 300, too large for a byte, through the places that could cut it short. Levels
 * and tilesets are written to text and read back, with the version number expected to be 2 when a
 * wide id is present, and files with a false or later version expected to be refused. Then a blank
 * atlas plane 32 rows deep gets rock in that tile's cell, and collision is read from the plane,
 * from a field built on it and from a turned copy. That part goes in order, each step using what
 * the one before left in the shared plane.
 */
#include "diagnostics/WideTileIdTests.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "content/Level.h"
#include "content/LevelDocument.h"
#include "content/Tileset.h"
#include "content/TilesetDocument.h"
#include "diagnostics/SelfTestReport.h"
#include "foundation/JsonLayer.h"
#include "foundation/TString.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"

namespace {

// The spacing must be exactly what the JSON writer puts out, since the text is searched for it
// both to check a file's version and to change it.
constexpr std::string_view kVersion2 = "\"version\": 2";

// The version the game's writer puts in the level's file; 0 when it states none.
int32_t WrittenVersion(const Level& level) { return GetMemberIntOr(WriteLevel(level), "version", 0); }

// The cell, or 0 when the level is too small to hold (3, 3).
int32_t CellThreeThree(const Level& level) {
    // Returning 0 makes a level that came out too small fail the check for 300 instead of being
    // read out of bounds.
    if (level.width < 4 || level.height < 4) return 0;
    const size_t at = size_t(3) * size_t(level.width) + 3;
    return at < level.grid.size() ? level.grid[at] : 0;
}

// A copy with the first "version": 2 given another digit; unchanged when there is none.
std::string WithVersion(const std::string& text, char digit) {
    std::string copy = text;
    const size_t at = copy.find(kVersion2);
    // The digit is the last character of the match, so one character is replaced and the text
    // keeps its length.
    if (at != std::string::npos) copy[at + kVersion2.size() - 1] = digit;
    return copy;
}

// The current run's plane's collision map; off the plane reads as solid inside.
uint8_t CollisionAt(int32_t x, int32_t y) {
    const AtlasPlane& plane = g_AtlasPlane();
    // Counting a missing plane as solid makes the checks for open ground fail if the plane was
    // never built or is too small.
    if (plane.edges.empty() || x < 0 || y < 0 || x >= plane.width || y >= plane.height) return kEdgeSolid;
    return plane.edges[size_t(y) * size_t(plane.width) + size_t(x)];
}

// The image is 640 by 1984, ten columns and 31 rows of 64 px tiles. Id 300 is column 0 of row 30,
// hence its source at y = 30 * 64 = 1920.
const char* const kWideTileset =
    "{ \"format\": \"fyq-tileset\", \"version\": 2, \"name\": \"wide\", \"tileSize\": 64, \"images\": [ { \"name\": "
    "\"a\", \"file\": \"a.png\", \"at\": [0, 0], \"size\": [640, 1984] } ], \"tiles\": [ { \"id\": 0, \"src\": [0, 0] "
    "}, { \"id\": 300, \"src\": [0, 1920] } ] }";

// Writes a level, reads it and writes it again, comparing texts as well as cells. The version is
// expected to follow what the grid holds at the time of writing: 1, then 2 once a 300 is placed,
// then 1 when it is replaced.
void LevelChecks() {
    Tileset classic;
    BuildClassicTileset(classic);

    Level* level = new Level;
    level->MakeBlank(8, 6, classic);
    CheckNear("a level of classic ids is written at version 1", WrittenVersion(*level), 1, 0);
    if (level->width >= 4 && level->height >= 4) level->SetCell(3, 3, 300);
    CheckNear("a tile past a byte is kept whole", CellThreeThree(*level), 300, 0);
    CheckNear("and the level is written at version 2", WrittenVersion(*level), 2, 0);

    const std::string t1 = DumpJsonText(WriteLevel(*level));
    CheckFlag("the file says so", t1.find(kVersion2) != std::string::npos, 1);

    Level* level2 = new Level;
    CTString message;
    const bool read = LevelFromText(*level2, t1, u"wide.fyq.json", message);
    CheckFlag("and reads back", read, 1);
    CheckNear("with the tile whole", CellThreeThree(*level2), 300, 0);

    const std::string t2 = DumpJsonText(WriteLevel(*level2));
    Level* level3 = new Level;
    LevelFromText(*level3, t2, u"again.fyq.json", message);
    const std::string t3 = DumpJsonText(WriteLevel(*level3));
    // Compares the second writing with the third, so a level that has been through a file once
    // must come out of another pass unchanged.
    CheckFlag("and writes back byte for byte", t3.size() == t2.size() && t3 == t2, 1);

    {
        Level lie;
        // Only the digit differs from the text that was just accepted, so a refusal can only be
        // due to the version.
        const bool accepted = LevelFromText(lie, WithVersion(t1, '1'), u"lie.fyq.json", message);
        CheckFlag("a version 1 file holding tile 300 is refused", !accepted, 1);
        ReportPrintf("       %S\n", message.c_str());
    }
    {
        Level newer;
        const bool accepted = LevelFromText(newer, WithVersion(t1, '3'), u"newer.fyq.json", message);
        CheckFlag("and so is one from a later format", !accepted, 1);
    }

    if (level2->width >= 4 && level2->height >= 4) {
        // This level was read from a version 2 file, so the check below also shows that the
        // version is not remembered from the file.
        level2->SetCell(3, 3, static_cast<uint16_t>(classic.FirstFloorTile()));
    }
    CheckNear("with the wide tile gone it is version 1 again", WrittenVersion(*level2), 1, 0);

    delete level3;
    delete level2;
    delete level;
}

// The tileset side of the same rule: one text is accepted as version 2 and refused when it claims
// version 1.
void TilesetChecks() {
    Tileset* wide = new Tileset;
    CTString message;
    const bool loaded = TilesetFromText(*wide, kWideTileset, u"wide.tiles.json", message);
    CheckFlag("a version 2 tileset with tile 300 loads", loaded, 1);
    CheckFlag("and knows it", wide->FindTile(300) != nullptr, 1);
    CheckNear("and is written at version 2", wide->FormatVersion(), 2, 0);

    Tileset* lie = new Tileset;
    const bool accepted = TilesetFromText(*lie, WithVersion(kWideTileset, '1'), u"lie.tiles.json", message);
    CheckFlag("the same at version 1 is refused", !accepted, 1);
    ReportPrintf("       %S\n", message.c_str());

    delete lie;
    delete wide;
}

}  // namespace

void TestWideTileIds() {
    ReportPrintf("\n40. wide tile ids: a grid past a byte, and the files that say so\n");

    LevelChecks();
    TilesetChecks();

    AtlasPlane& plane = g_AtlasPlane();
    // 2048 px is 32 rows of 64, and at ten cells a row that makes 320 cells, so the first turned
    // tile gets id 320.
    CheckFlag("a plane thirty-two rows deep", plane.CreateBlank(2048), 1);
    CheckNear("its turned tiles start past a byte", plane.GetCellCount(), 320, 0);

    // The left half of tile 300's cell is rock.
    if (!plane.mask.empty() && plane.width >= 32 && plane.height >= 1984) {
        // Cell 300 starts at (0, 1920); columns 0 to 31 are its left half. The edges read below
        // come from this mask, so it has to be filled before LabelTileRegions runs.
        for (int32_t y = 1920; y < 1984; ++y) {
            for (int32_t x = 0; x < 32; ++x) plane.mask[size_t(y) * size_t(plane.width) + size_t(x)] = 1;
        }
    }
    CheckFlag("and its collision derives", plane.LabelTileRegions(), 1);
    CheckFlag("tile 300 collides where it is solid", CollisionAt(10, 1930) != kEdgeEmpty, 1);
    CheckFlag("and not where it is open", CollisionAt(50, 1930) == kEdgeEmpty, 1);
    // 300 cut to a byte is 300 - 256 = 44, column 4 of row 4, whose corner is (256, 256). The
    // point is 10 px in from it both ways, as (10, 1930) is in cell 300.
    CheckFlag("while cell 44 - 300 in a byte - is open", CollisionAt(266, 266) == kEdgeEmpty, 1);

    const uint16_t ids[3] = {0, 300, 0};
    CollisionField field;
    const uint8_t* map = plane.edges.empty() ? nullptr : plane.edges.data();
    CheckFlag("a field builds from a grid holding 300", field.Build(ids, 3, 1, 192, 64, map), 1);
    // Cells are 64 px wide, so the middle one starts at x = 64: 74 is 10 px into it, in the rock,
    // and 118 is 54 px in, in the open. A sample below zero means solid.
    CheckFlag("solid in the middle cell's left half", field.SampleBilinear(74, 32) < 0.0, 1);
    CheckFlag("open in its right half", field.SampleBilinear(118, 32) >= 0.0, 1);
    CheckFlag("and open in the cells either side",
              field.SampleBilinear(10, 32) >= 0.0 && field.SampleBilinear(180, 32) >= 0.0, 1);

    // The copy is expected to have the source's left half as its top, as a quarter turn clockwise
    // would put it.
    const int32_t v = plane.BakeTurnedTiles(300, 1, 1);
    CheckNear("a turned copy of tile 300 is baked", v, 320, 0);
    // Turned copies are numbered on from the plane's own cells, so 320 is entry 0. The range is
    // tested before the array is read, in case the bake gave no usable id.
    const int32_t k = v - plane.GetCellCount();
    CheckFlag("and says what it was made from", k >= 0 && k < plane.turnedCount && plane.turnedSource[k] == 300, 1);
    const int32_t left = (v % kCellsPerRow) * kTileCell;
    // Cell 320 is column 0 of row 32, so its top is at 2048, just below the rows asked for at the
    // start. The open check there passes only if the plane reaches that far down.
    const int32_t top = (v / kCellsPerRow) * kTileCell;
    CheckFlag("solid along its top", CollisionAt(left + 32, top + 10) != kEdgeEmpty, 1);
    CheckFlag("open along its bottom", CollisionAt(left + 32, top + 54) == kEdgeEmpty, 1);

    // Whatever the plane held before is gone: later tests load their own.
    plane.Release();
    field.Release();
}
