// The tileset document reader; a tileset it takes is written out and taken back.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "content/Tileset.h"
#include "content/TilesetDocument.h"
#include "foundation/JsonLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Tileset tileset;
    CTString message;
    if (!TilesetFromText(tileset, text, u"fuzz.tiles.json", message)) return 0;
    JsonDocument document;
    WriteTileset(tileset, document);
    Tileset again;
    if (!TilesetFromText(again, DumpJsonText(document), u"fuzz.tiles.json", message))
        fuzz::Broken("a written tileset reads again");
    return 0;
}
