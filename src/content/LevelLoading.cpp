// Loading a listed level for flying: the catalogue's current level, working grid and starts.
#include <algorithm>
#include <cstdio>
#include <string>

#include "content/Catalogue.h"
#include "content/LevelCost.h"
#include "content/LevelReach.h"
#include "platform/Diagnostics.h"
#include "platform/Pages.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

// Only the pointer is kept here, so the table has to outlive its use. Null is allowed: ids then
// pass through SourceTileId unchanged and each turned cell is counted as unrotated.
ITurnedTileTable* g_turnedTiles = nullptr;

void DebugLine(const CTString& text) {
    CTString line(text);
    line.Append(u"\n");
    plat::DebugOutput(line.View());
}

// The first entity of the kind in the level's order wins; later ones of the same kind are ignored.
const LevelEntity* FirstEntity(const Level& level, int32_t kind) {
    for (const LevelEntity& entity : level.entities) {
        if (entity.kind == kind) return &entity;
    }
    return nullptr;
}

// The centre of the first cell of a role, or false.
bool RoleCellCentre(const Level& level, const Tileset& tileset, int32_t role, int32_t& x, int32_t& y) {
    int32_t cx = 0;
    int32_t cy = 0;
    if (!level.FindRoleCell(tileset, role, cx, cy)) return false;
    // With a tileSize of 64, column 3 gives 64 * 3 + 32 = 224. When no cell has the role, x and y
    // are left as they were.
    x = level.tileSize * cx + level.tileSize / 2;
    y = level.tileSize * cy + level.tileSize / 2;
    return true;
}

// Does nothing unless FYQ_DUMP_COLLISION is set; its value plus ".level.txt" is the file written.
// It prints the catalogue's fields, so LoadLevel calls it once they are all filled.
void WriteLevelDump(Catalogue& catalogue, const CLevelObject& record, const Tileset& tileset, bool turned) {
    std::string path;
    if (!plat::GetEnvA("FYQ_DUMP_COLLISION", path)) return;
    path += ".level.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return;
    const PackRecord& pack = catalogue.PackAt(catalogue.current);
    plat::Fprintf(file, "name       %S\n", catalogue.levelName.c_str());
    plat::Fprintf(file, "id         %S\n", catalogue.levelId.c_str());
    plat::Fprintf(file, "file       %S\n", record.file.c_str());
    plat::Fprintf(file, "size       %d x %d px = %d x %d tiles\n", catalogue.widthPx, catalogue.heightPx,
                  catalogue.widthCells, catalogue.heightCells);
    plat::Fprintf(file, "ship       (%d,%d) dir %d\n", catalogue.shipX, catalogue.shipY, catalogue.shipDir);
    plat::Fprintf(file, "drum       (%d,%d) dir %d\n", catalogue.drumX, catalogue.drumY, catalogue.drumDir);
    plat::Fprintf(file, "tileset    %S, %d tiles\n", tileset.name.c_str(), static_cast<int>(tileset.tiles.size()));
    plat::Fprintf(file, "pack       %d of %d, id %S\n", catalogue.current + 1, static_cast<int>(catalogue.packs.size()),
                  pack.id.c_str());
    if (turned) {
        const int32_t baked = g_turnedTiles ? g_turnedTiles->BakedCount() : 0;
        plat::Fprintf(file, "rotation   %d variant cell(s) baked, %d cell(s) left unrotated\n", baked,
                      static_cast<int>(catalogue.unrotated));
    } else {
        plat::Fprintf(file, "rotation   none\n");
    }
    std::fclose(file);
}

}  // namespace

void SetTurnedTileTable(ITurnedTileTable* table) { g_turnedTiles = table; }

// Baking puts variant ids in the working grid, so an id taken from there has to come through here
// before it is looked up in the tileset.
int32_t SourceTileId(int32_t id) { return g_turnedTiles ? g_turnedTiles->SourceTileId(id) : id; }

// grid and orient point into the two working vectors, so they are set to null together with the
// clearing, or they would dangle.
void Catalogue::ClearRotationVariants() {
    workGrid.clear();
    workOrient.clear();
    grid = nullptr;
    orient = nullptr;
    unrotated = 0;
    if (g_turnedTiles) g_turnedTiles->Reset();
}

// Any earlier offer is dropped first, so a null record simply withdraws it. The offer is marked
// with the pack, the id and the present value of reloads, which ReadListedLevel compares before
// using it.
void Catalogue::OfferReadLevel(const CLevelObject* record, Level&& read) {
    offered_ = LevelOfListing();
    offeredLevel_ = Level();
    if (record == nullptr) return;
    offered_ = LevelOfListing{true, record->pack, record->id, reloads};
    offeredLevel_ = std::move(read);
}

bool Catalogue::ReadListedLevel(const CLevelObject& record, const PackRecord& pack, const LevelSummary& summary,
                                CTString& message) {
    // The match is taken before offered_ is reset. An offer serves one call at most: matching or
    // not, it is gone afterwards, and without a match the level is read from the pack.
    const bool offered = offered_.Is(record, reloads);
    offered_ = LevelOfListing();
    Level read = std::move(offeredLevel_);
    offeredLevel_ = Level();
    // The level loaded before is let go first, and what it held given back: a level's reading takes
    // tens of MB of its own, and a level read meanwhile would be held beside it.
    level = Level();
    plat::mem::GiveBackFreedMemory();
    if (!offered) return ReadPackLevel(pack, summary, level, message);
    level = std::move(read);
    return true;
}

// A null record returns before anything changes and leaves why alone. Later failures put their
// message in why, if given; by then current has already moved to the record's pack and grid is
// null, while the name, sizes and starts still hold their former values.
bool Catalogue::LoadLevel(const CLevelObject* record, CTString* why) {
    if (record == nullptr) return false;
    ClearRotationVariants();
    current = record->pack;
    CTString message;
    // Checked and flown with the tileset the pack holds now, which may have changed since it was read.
    if (!ReadPackTileset(current, message)) {
        DebugLine(message);
        if (why) *why = message;
        return false;
    }
    const PackRecord& pack = PackAt(current);
    const LevelSummary* summary = pack.FindLevel(record->id.c_str());
    if (summary == nullptr) {
        message.Format(u"there is no level called %s in %s", record->id.c_str(), pack.context.path.c_str());
        DebugLine(message);
        if (why) *why = message;
        return false;
    }
    // The order matters: the reach and cost checks look at the level that the read has just
    // filled, and the first failure stops the chain with its own message.
    if (!ReadListedLevel(*record, pack, *summary, message) || !CheckLevelReach(level, message) ||
        !CheckLevelCost(level, CurrentTileset(), message)) {
        DebugLine(message);
        if (why) *why = message;
        return false;
    }
    levelName = level.header.name;
    levelId = level.header.id;

    const size_t cells = static_cast<size_t>(level.width) * static_cast<size_t>(level.height);
    // The working grid always ends with width * height cells: extra ids are cut and missing ones
    // become 0. A 4 x 3 level with 10 ids gets two zeros at its end.
    workGrid.assign(level.grid.begin(), level.grid.begin() + static_cast<std::ptrdiff_t>(std::min(cells, level.grid.size())));
    workGrid.resize(cells, 0);
    grid = workGrid.data();

    const Tileset& tileset = CurrentTileset();
    bool turned = false;
    // If no cell is turned, orient stays null, as ClearRotationVariants left it.
    for (size_t i = 0; i < cells && i < level.orient.size(); ++i) turned = turned || level.orient[i] != 0;
    if (turned) {
        workOrient.assign(level.orient.begin(), level.orient.begin() + static_cast<std::ptrdiff_t>(cells));
        orient = workOrient.data();
        unrotated = 0;
        if (g_turnedTiles) g_turnedTiles->Reset();
        const TileLookup lookup(tileset);
        for (size_t i = 0; i < cells; ++i) {
            // Only the low three bits count, so 10 is read as 2; a result of 0 leaves the cell as
            // it is.
            const int32_t code = workOrient[i] & 7;
            if (code == 0) continue;
            const TilesetTile* tile = lookup.Find(workGrid[i]);
            // A tile missing from the tileset, or one with fewer than 2 frames, is baked as a
            // single frame.
            const int32_t frames = (tile == nullptr || tile->frames < 2) ? 1 : tile->frames;
            const int32_t variant = g_turnedTiles ? g_turnedTiles->Bake(workGrid[i], code, frames) : -1;
            if (variant < 0) {
                // The cell keeps its source id, so it is still a tile of the tileset, only not
                // turned.
                ++unrotated;
            } else {
                workGrid[i] = static_cast<uint16_t>(variant);
            }
        }
    }

    widthCells = level.width;
    heightCells = level.height;
    widthPx = widthCells * level.tileSize;
    heightPx = heightCells * level.tileSize;

    // A placed ship comes first, then the centre of the first start cell, then the fixed point
    // (100,100). Only an entity gives a direction; the other two use 0.
    if (const LevelEntity* ship = FirstEntity(level, kEntityShip)) {
        shipX = ship->x;
        shipY = ship->y;
        shipDir = ship->dir;
    } else {
        shipDir = 0;
        if (!RoleCellCentre(level, tileset, kRoleShipStart, shipX, shipY)) {
            shipX = 100;
            shipY = 100;
        }
    }
    drumDir = 0;
    drumSpare = 0;
    // The drum follows the same order as the ship, ending at (920,860).
    if (const LevelEntity* drum = FirstEntity(level, kEntityDrum)) {
        drumX = drum->x;
        drumY = drum->y;
        drumDir = drum->dir;
    } else if (!RoleCellCentre(level, tileset, kRoleDrumStart, drumX, drumY)) {
        drumX = 920;
        drumY = 860;
    }

    WriteLevelDump(*this, *record, tileset, turned);

    return true;
}

bool Catalogue::IsOnCollector(double x, double y) {
    // Negative positions are refused before the casts below, which round towards zero: -0.5 would
    // otherwise land in cell 0.
    if (!grid || x < 0.0 || y < 0.0 || x >= widthPx || y >= heightPx) return false;
    const int32_t cx = static_cast<int32_t>(x) / 64;
    const int32_t cy = static_cast<int32_t>(y) / 64;
    if (cx >= widthCells || cy >= heightCells) return false;
    const TilesetTile* tile = CurrentTileset().FindTile(SourceTileId(grid[cy * widthCells + cx]));
    return tile && tile->role == kRoleFinish;
}
