/*
 * Turns a "fyq-tileset" JSON document into a Tileset and back, and wraps both directions for text
 * and files. Reading checks the format and version, then takes images, sounds, tiles and objects
 * in that order, because a tile's artwork is resolved against the images already read. Each step
 * returns false at the first fault with a phrase that TilesetFromText puts after the document's
 * label. Writing leaves out many values that equal the reader's defaults, so a default changed on
 * one side must be changed on the other.
 */
#include "content/TilesetDocument.h"

#include <algorithm>
#include <string>

#include "content/TileObjects.h"
#include "platform/Text.h"

namespace {

// A missing member, one that is not a string and an unknown word all give the default without an
// error, so a misspelt surface or role passes silently.
int32_t EnumMember(const JsonDocument& object, const char* name, const EnumTable& table, int32_t def) {
    int32_t value = def;
    if (const JsonDocument* member = FindMember(object, name); member && member->is_string()) {
        if (!ValueOfName(table, member->get_ref<const std::string&>(), value)) value = def;
    }
    return value;
}

// Runs before the tiles are read so that their references by name can be found. A list that is
// missing or not an array counts as no images, and entries that are not objects are skipped.
bool ReadImages(Tileset& tileset, const JsonDocument& document, CTString& message) {
    const JsonDocument* images = FindMember(document, "images");
    if (images == nullptr || !images->is_array()) return true;
    for (const JsonDocument& entry : *images) {
        if (!entry.is_object()) continue;
        TilesetImage image;
        image.name = GetStringOr(entry, "name", u"");
        image.file = GetStringOr(entry, "file", u"");
        if (image.name.IsEmpty()) {
            message = u"has an image with no name, and a name is what a tile refers to";
            return false;
        }
        if (tileset.FindImage(image.name.c_str()) >= 0) {
            message.Format(u"names two images \"%s\", so a reference to it is ambiguous", image.name.c_str());
            return false;
        }
        // A missing or short pair leaves the zeros in place: an image without "at" sits at the
        // origin, and a width and height of 0 mean that no size was given.
        ReadPairMember(entry, "at", 0, image.x, image.y);
        ReadPairMember(entry, "size", 0, image.w, image.h);
        if (image.x < 0 || image.y < 0) {
            message.Format(u"puts image \"%s\" at %d,%d, which is off the plane", image.name.c_str(), image.x, image.y);
            return false;
        }
        // The sums are 64-bit so that a huge position plus a huge size cannot wrap around and
        // pass. An image without a size still has to start within the plane's limits.
        if (image.w < 0 || image.h < 0 || int64_t{image.x} + image.w > kPlaneMaxWidth ||
            int64_t{image.y} + image.h > kPlaneMaxHeight) {
            message.Format(u"puts image \"%s\" at %d,%d %dx%d, which reaches past the largest plane there can be (%d x %d)",
                           image.name.c_str(), image.x, image.y, image.w, image.h, kPlaneMaxWidth, kPlaneMaxHeight);
            return false;
        }
        // Tested before the push, so the 64th image is accepted and the 65th refused.
        if (tileset.ImageCount() >= kMaxTilesetImages) {
            message.Format(u"names more than %d images", kMaxTilesetImages);
            return false;
        }
        tileset.images.push_back(image);
    }
    return true;
}

// Adds the files of "knock" or "break": one string, or an array of strings.
bool ReadSoundFiles(const JsonDocument& entry, const char* member, const WCHAR* word, const CTString& soundName,
                    std::vector<CTString>& files, CTString& message) {
    // A missing member is no error and leaves the list empty. Whether a sound may go without
    // knocks or breaks is for AddSound to decide. This test also has to precede the line below,
    // which dereferences the result of find without checking it.
    if (!HasMember(entry, member)) return true;
    const JsonDocument& value = *entry.find(member);
    bool good = true;
    if (value.is_string()) {
        files.push_back(Utf8ToWide(value.get_ref<const std::string&>()));
    } else if (value.is_array()) {
        // One element that is not a string fails the whole sound. Names already added stay in the
        // list, which does no harm because ReadSounds then drops the record.
        for (const JsonDocument& file : value) {
            if (!file.is_string()) {
                good = false;
                break;
            }
            files.push_back(Utf8ToWide(file.get_ref<const std::string&>()));
        }
    } else {
        good = false;
    }
    if (!good) {
        message.Format(u"gives the sound \"%s\" a %s that is not a file's name", soundName.c_str(), word);
        return false;
    }
    return true;
}

// Stricter than ReadImages: a list or an entry of the wrong type is an error here, not something
// to skip. Names, counts and files are checked by AddSound.
bool ReadSounds(Tileset& tileset, const JsonDocument& document, CTString& message) {
    if (!HasMember(document, "sounds")) return true;
    const JsonDocument& sounds = *document.find("sounds");
    if (!sounds.is_array()) {
        message = u"has \"sounds\" that is not a list";
        return false;
    }
    for (const JsonDocument& entry : sounds) {
        if (!entry.is_object()) {
            message = u"has a sound that is not an object";
            return false;
        }
        SoundRecord record;
        record.name = GetStringOr(entry, "name", u"");
        // The knock files are read first, and a failure there skips the break files, so the
        // message describes the first fault.
        if (!ReadSoundFiles(entry, "knock", u"knock", record.name, record.knock, message) ||
            !ReadSoundFiles(entry, "break", u"break", record.name, record.breaks, message)) {
            return false;
        }
        if (!tileset.AddSound(record, message)) return false;
    }
    return true;
}

bool ReadTile(Tileset& tileset, const JsonDocument& entry, int32_t version, CTString& message) {
    TilesetTile tile;
    // A missing id becomes -1 and is then refused by the range test, so a tile cannot go without
    // one.
    tile.id = GetMemberIntOr(entry, "id", -1);
    tile.name = GetStringOr(entry, "name", u"");
    if (tile.id < 0 || tile.id > 65535) {
        message.Format(u"has a tile with an id of %d, which cannot appear in a grid", tile.id);
        return false;
    }
    // A document without a version counts as 0 and follows the narrow rule too, though the message
    // shows it as version 1. Id 255 passes in such a document and 256 does not.
    if (version < 2 && tile.id > 255) {
        message.Format(u"has a tile with an id of %d, and a tileset of format version %d holds ids to %d - a wider one is "
                       u"version 2",
                       tile.id, version < 1 ? 1 : version, 255);
        return false;
    }

    const int64_t ts = tileset.tileSize;
    // The size starts as one whole cell, which a "src" of two or three numbers leaves in place.
    // The values are 64-bit because an image's position may still be added to them.
    int64_t x = 0, y = 0, w = ts, h = ts;
    const JsonDocument* src = FindMember(entry, "src");
    const bool hasSrc = src && src->is_array();
    if (hasSrc) {
        if (src->size() >= 2) {
            x = GetIntOr((*src)[0], 0);
            y = GetIntOr((*src)[1], 0);
        }
        if (src->size() >= 4) {
            w = GetIntOr((*src)[2], static_cast<int32_t>(ts));
            h = GetIntOr((*src)[3], static_cast<int32_t>(ts));
        }
    } else {
        // Without "src" the id chooses the cell, ten to a row: with a tile size of 64, id 23
        // starts at 192,128.
        x = ts * (tile.id % 10);
        y = ts * (tile.id / 10);
    }
    const CTString shownName = tile.name.IsEmpty() ? CTString(u"(unnamed)") : tile.name;
    // Adjusts x and y in place and sets the tile's image, so the bounds test further down has to
    // come after it. It is also told whether the rectangle was worked out from the id or given by
    // "src".
    if (!ResolveArtImage(tileset, entry, u"tile", shownName.c_str(), !hasSrc, tile.image, x, y, w, h, message)) {
        return false;
    }

    tile.surface = EnumMember(entry, "surface", kTileSurfaceNames, kSurfaceAuto);
    tile.role = EnumMember(entry, "role", kTileRoleNames, kRoleNone);
    tile.rotatable = GetMemberBool(entry, "rotatable");
    if (const JsonDocument* anim = FindMember(entry, "anim"); anim && anim->is_object()) {
        tile.frames = GetMemberIntOr(*anim, "frames", 1);
        tile.ms = GetMemberIntOr(*anim, "ms", 0);
        tile.mode = EnumMember(*anim, "mode", kAnimModeNames, kAnimLoop);
        // Too few frames or a negative time are quietly raised to the lowest value, but too many
        // frames are an error. A time of 0 is kept, and FrameAt then stays on the first frame.
        if (tile.frames < 1) tile.frames = 1;
        if (tile.ms < 0) tile.ms = 0;
        if (tile.frames > kMaxTileFrames) {
            message.Format(u"gives tile %d %d frames, and a tile has at most %d", tile.id, tile.frames, kMaxTileFrames);
            return false;
        }
    }
    // The strip of frames must fit, not just the first: four frames of width 64 may start at 3840
    // at most. Width is bounded before it is multiplied by the frame count, and the limits are
    // subtracted from the maximum instead of added to x and y. Passing this test also means that
    // the four narrowing casts below lose nothing.
    if (!(w > 0 && h > 0 && x >= 0 && y >= 0 && w <= kPlaneMaxWidth && h <= kPlaneMaxHeight &&
          x <= kPlaneMaxWidth - tile.frames * w && y <= kPlaneMaxHeight - h)) {
        message.Format(u"gives tile %d artwork at %d,%d %dx%d (%d frame%s), which is not inside the largest plane there "
                       u"can be",
                       tile.id, ShownInt(x), ShownInt(y), ShownInt(w), ShownInt(h), tile.frames,
                       tile.frames == 1 ? u"" : u"s");
        return false;
    }
    tile.x = static_cast<int32_t>(x);
    tile.y = static_cast<int32_t>(y);
    tile.w = static_cast<int32_t>(w);
    tile.h = static_cast<int32_t>(h);
    // Ids are not compared with those of earlier tiles, so a repeated id is accepted. FindTile
    // then returns the first such tile, and TileLookup can give the last.
    if (tileset.tiles.size() >= static_cast<size_t>(kMaxTilesetTiles)) {
        message.Format(u"defines more than %d tiles", kMaxTilesetTiles);
        return false;
    }
    tileset.tiles.push_back(tile);
    return true;
}

}  // namespace

// A wrong format or a version that is too new is refused before anything is changed. A later
// failure leaves the tileset partly filled, so the caller should not use it after a false result.
bool ReadTileset(Tileset& tileset, const JsonDocument& document, CTString& message) {
    message.Empty();
    const JsonDocument* format = FindMember(document, "format");
    if (format == nullptr || !format->is_string() || format->get_ref<const std::string&>() != "fyq-tileset") {
        message = u"not a FYQ tileset - the format field says otherwise";
        return false;
    }
    // A missing version reads as 0 and is accepted.
    const int32_t version = GetMemberIntOr(document, "version", 0);
    if (version > kTilesetFormatVersion) {
        message.Format(u"was written by a newer build (format version %d, this one understands %d)", version,
                       kTilesetFormatVersion);
        return false;
    }

    // Clear empties just the lists, so the lines after it set each remaining field, and nothing of
    // an earlier document survives in a reused tileset.
    tileset.Clear();
    tileset.name = GetStringOr(document, "name", u"classic");
    tileset.bitmap = GetStringOr(document, "bitmap", u"braxo.bmp");
    // Reset first because the result of ParseEdition is not looked at, and a document may have no
    // edition at all.
    tileset.edition = Edition();
    if (const JsonDocument* edition = FindMember(document, "edition"); edition && edition->is_string()) {
        ParseEdition(edition->get_ref<const std::string&>(), tileset.edition);
    }
    tileset.atlas = GetStringOr(document, "atlas", u"");
    tileset.tileSize = GetMemberIntOr(document, "tileSize", 64);
    // Checked before the tiles are read, since the tile size is the default width and height of
    // each tile and the step between cells.
    if (tileset.tileSize < 1 || tileset.tileSize > 1024) {
        message.Format(u"has an impossible tile size of %d", tileset.tileSize);
        return false;
    }

    if (!ReadImages(tileset, document, message)) return false;
    if (!ReadSounds(tileset, document, message)) return false;

    const int64_t planeW = tileset.PlaneWidth();
    const int64_t planeH = tileset.PlaneHeight();
    // The limits on each side alone would allow 4096 x 15552, far more pixels than this total. A
    // plane 4096 wide may be 4096 tall at most. Without images both sides are 0 and the test
    // passes.
    if (planeW * planeH > kPlaneMaxPixels) {
        message.Format(u"describes a plane of %d x %d, and the largest is %d pixels in all", ShownInt(planeW),
                       ShownInt(planeH), static_cast<int32_t>(kPlaneMaxPixels));
        return false;
    }

    if (HasMember(document, "tiles")) {
        const JsonDocument& tiles = *document.find("tiles");
        if (!tiles.is_array()) {
            message = u"has no tiles array";
            return false;
        }
        // The list's length is the document's to say, the room taken is not.
        tileset.tiles.reserve(std::min<size_t>(tiles.size(), kMaxTilesetTiles));
        for (const JsonDocument& entry : tiles) {
            if (!entry.is_object()) continue;
            if (!ReadTile(tileset, entry, version, message)) return false;
        }
    }
    // Catches a missing "tiles" member, an empty array and an array holding nothing but skipped
    // entries.
    if (tileset.tiles.empty()) {
        message = u"defines no tiles";
        return false;
    }

    // Objects are optional, and a member that is not an array is ignored, whereas "tiles" of the
    // wrong type is an error.
    if (const JsonDocument* objects = FindMember(document, "objects"); objects && objects->is_array()) {
        for (const JsonDocument& entry : *objects) {
            if (!entry.is_object()) continue;
            if (!ReadTileObject(tileset, entry, message)) return false;
        }
    }
    return true;
}

void WriteTileset(const Tileset& tileset, JsonDocument& document) {
    document = JsonDocument::object();
    document["format"] = "fyq-tileset";
    // Computed from the tile ids and not remembered from reading, so a version 2 document whose
    // ids all fit in 255 is written back as version 1.
    document["version"] = tileset.FormatVersion();
    document["name"] = WideToUtf8(tileset.name);
    if (tileset.edition.IsSet()) document["edition"] = tileset.edition.ToText();
    document["bitmap"] = WideToUtf8(tileset.bitmap);
    if (!tileset.atlas.IsEmpty()) document["atlas"] = WideToUtf8(tileset.atlas);
    document["tileSize"] = tileset.tileSize;

    if (!tileset.images.empty()) {
        JsonDocument images = JsonDocument::array();
        for (const TilesetImage& image : tileset.images) {
            JsonDocument entry = JsonDocument::object();
            entry["name"] = WideToUtf8(image.name);
            entry["file"] = WideToUtf8(image.file);
            entry["at"] = PairArray(image.x, image.y);
            // Left out unless both sides are positive. The reader then finds no size and restores
            // 0, 0.
            if (image.w > 0 && image.h > 0) entry["size"] = PairArray(image.w, image.h);
            images.push_back(std::move(entry));
        }
        document["images"] = std::move(images);
    }

    if (!tileset.sounds.empty()) {
        JsonDocument sounds = JsonDocument::array();
        for (const SoundRecord& sound : tileset.sounds) {
            JsonDocument entry = JsonDocument::object();
            entry["name"] = WideToUtf8(sound.name);
            // Writes an array even for a single file. The reader takes a lone string as well, so
            // such a document changes form but not meaning when saved.
            auto files = [](const std::vector<CTString>& list) {
                JsonDocument array = JsonDocument::array();
                for (const CTString& file : list) array.push_back(WideToUtf8(file));
                return array;
            };
            if (!sound.knock.empty()) entry["knock"] = files(sound.knock);
            if (!sound.breaks.empty()) entry["break"] = files(sound.breaks);
            sounds.push_back(std::move(entry));
        }
        document["sounds"] = std::move(sounds);
    }

    JsonDocument tiles = JsonDocument::array();
    for (const TilesetTile& tile : tileset.tiles) {
        JsonDocument entry = JsonDocument::object();
        entry["id"] = tile.id;
        if (!tile.name.IsEmpty()) entry["name"] = WideToUtf8(tile.name);
        // The first image is not named, because index 0 is what a tile starts with. An index out
        // of range is left out too, since ImageAt does not check it.
        if (tile.image > 0 && tile.image < tileset.ImageCount()) entry["image"] = WideToUtf8(tileset.ImageAt(tile.image).name);
        int32_t ix = 0, iy = 0;
        tileset.ImageOrigin(tile.image, ix, iy);
        // Turns plane coordinates back into coordinates within the image: a tile at x 300 on an
        // image placed at 256 is written as 44. The subtraction is 64-bit so that it cannot
        // overflow.
        JsonDocument src = PairArray(int64_t{tile.x} - ix, int64_t{tile.y} - iy);
        // Two numbers are enough for a tile of exactly one cell, because ReadTile then fills in
        // the tile size for both sides.
        if (tile.w != tileset.tileSize || tile.h != tileset.tileSize) {
            src.push_back(tile.w);
            src.push_back(tile.h);
        }
        entry["src"] = std::move(src);
        if (tile.surface != kSurfaceAuto) entry["surface"] = NameOfValue(kTileSurfaceNames, tile.surface);
        if (tile.role != kRoleNone) entry["role"] = NameOfValue(kTileRoleNames, tile.role);
        if (tile.rotatable) entry["rotatable"] = true;
        // A tile with one frame loses its time and mode here. FrameAt ignores both for a single
        // frame, so it draws the same after reading.
        if (tile.frames > 1) {
            JsonDocument anim = JsonDocument::object();
            anim["frames"] = tile.frames;
            anim["ms"] = tile.ms;
            anim["mode"] = NameOfValue(kAnimModeNames, tile.mode);
            entry["anim"] = std::move(anim);
        }
        tiles.push_back(std::move(entry));
    }
    document["tiles"] = std::move(tiles);

    if (!tileset.objects.empty()) {
        JsonDocument objects = JsonDocument::array();
        for (const TileObject& object : tileset.objects) {
            JsonDocument entry;
            WriteTileObject(tileset, object, entry);
            objects.push_back(std::move(entry));
        }
        document["objects"] = std::move(objects);
    }
}

// On failure the message is complete and begins with the label, and a null label is shown as empty
// text.
bool TilesetFromText(Tileset& tileset, std::string_view text, const WCHAR* label, CTString& message) {
    message.Empty();
    const WCHAR* shown = label ? label : u"";
    JsonDocument document;
    std::string parseMessage;
    // A pack entry may be larger than a document: what the parser would build of it is not.
    if (text.size() > kMaxDocumentBytes) {
        SayDocumentTooLarge(shown, message);
        return false;
    }
    if (!ParseJsonText(text, document, parseMessage)) {
        message.Format(u"%s: %S", shown, parseMessage.c_str());
        return false;
    }
    // Kept apart from the final message because ReadTileset returns a bare phrase such as "defines
    // no tiles", which needs the label in front to make a sentence.
    CTString reason;
    if (!ReadTileset(tileset, document, reason)) {
        message.Format(u"%s %s", shown, reason.c_str());
        return false;
    }
    return true;
}

// Builds the whole document in memory and turns it into text before the file is written. The
// tileset is not checked first, so limits that the reader enforces are not tested here.
bool SaveTileset(const Tileset& tileset, const WCHAR* path, CTString& message) {
    message.Empty();
    JsonDocument document;
    WriteTileset(tileset, document);
    std::string writeMessage;
    if (!WriteFileReplacing(path, DumpJsonText(document), writeMessage)) {
        message.Format(u"%s %S", path ? path : u"", writeMessage.c_str());
        return false;
    }
    return true;
}
