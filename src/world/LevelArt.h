// Preparing a level's artwork on the atlas plane: the pack tileset's pictures (or its one atlas
// picture) with their masks, else the built-in sheet, then the edge-angle map.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"

class AtlasPlane;
class PackContext;
class Tileset;

// One picture of a tileset and where it goes on the plane.
struct TilesetImageRect {
    CTString file;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The atlas picture as one entry covering the whole plane when the pack holds it, else every
// image of the tileset's table.
std::vector<TilesetImageRect> ListTilesetImageRects(const Tileset& tileset, const PackContext& pack);
// For each listed picture, its file and then its mask file, each only when the pack holds it
// (the same files the catalogue fingerprints).
std::vector<CTString> ListTilesetImageEntries(const Tileset& tileset, const PackContext& pack);
// Reads the listed pictures and masks from the pack and places them on the plane; false when
// nothing is listed or nothing could be placed. why (when given) names the first picture or mask
// the pack holds that could not be read, and says what is wrong with it; empty when none.
bool LoadPackArtImages(AtlasPlane& plane, const Tileset& tileset, const PackContext& pack, CTString* why = nullptr);

// The ship's five exhaust colours, hottest first: the "ship" object's own when it has them,
// else the classic flame.
void LoadShipColours(const Tileset* tileset, uint32_t colours[5]);

// Loads the pack's art into the current run's plane (or the built-in sheet when there is no pack or
// it places nothing) and builds the edge-angle map. artName is emptied first and names the art
// once it is ready. A picture the pack holds that cannot be read refuses the art: the level's
// walls would not be its author's. why (when given) then says which picture and why, as
// "The pictures of <pack> could not be used: <file>: <reason>". With FYQ_DUMP_COLLISION naming a
// path prefix, the solidity and edge-angle maps are written beside their size.
bool LoadLevelArt(const Tileset* tileset, const PackContext* pack, CTString& artName, CTString* why = nullptr);
