// The picture files a pack's tileset draws from, as the catalogue fingerprints them: the
// whole-plane atlas when the pack holds it, else the tileset's separate images, each picture
// followed by its optional mask picture.
#pragma once

#include <vector>

#include "content/OpenPacks.h"
#include "content/Tileset.h"
#include "foundation/TString.h"

// "tiles.png" gives "tiles.mask.png": everything from the last "." replaced, or ".mask.png"
// added when the name has no "." after its first character.
CTString MaskPictureName(const CTString& file);

// The atlas when the tileset names one and the pack holds it, else each image of the tileset's
// table; for each, its file and then its mask, each only when the open pack holds it, spelled as
// the pack spells it. The same files, in the same order, as the tile plane is read from.
void ListTilesetPictureFiles(const Tileset& tileset, const PackContext& pack, std::vector<CTString>& names);
