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

// Each object whose art lies in an image the tileset gives no size, held to the picture that gives
// that image its pixels: the atlas (the whole plane) when the pack holds it, else the image's own
// file, its size read from its headers. False, with a phrase that follows the document's name,
// naming the object, its art and the picture, when the art is not inside that picture, the pack
// holds no such picture, or the picture cannot be read.
bool CheckArtInSizelessPictures(const Tileset& tileset, const PackContext& pack, CTString& message);
