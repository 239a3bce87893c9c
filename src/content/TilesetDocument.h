// The tileset document "fyq-tileset" (a pack's "classic.tiles.json"): reader with every check,
// writer that leaves defaults out, and the two wrappers from text and to a file.
#pragma once

#include <string_view>

#include "content/Tileset.h"
#include "foundation/JsonLayer.h"

constexpr int32_t kTilesetFormatVersion = 2;

// True when the document is a valid tileset, which then holds it; else one message, a phrase
// that follows the document's name. Format and version failures leave the tileset untouched.
bool ReadTileset(Tileset& tileset, const JsonDocument& document, CTString& message);
void WriteTileset(const Tileset& tileset, JsonDocument& document);
// Parse failures give "label: parser message", reader failures "label phrase".
bool TilesetFromText(Tileset& tileset, std::string_view text, const WCHAR* label, CTString& message);
// Written through the safe replace; failures give "path write-error".
bool SaveTileset(const Tileset& tileset, const WCHAR* path, CTString& message);
