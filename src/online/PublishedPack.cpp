/*
 * Tests a pack against the publishing rules and gathers the problems as sentences, moving on to
 * the next part of the pack after one is found. CheckPublishedPack sorts the entries by name into
 * levels, pictures and sounds, then checks the manifest, the tileset and the levels in that order.
 * The sorted names let the tileset check find pictures and sounds that nothing refers to. The
 * level checks share a set of ids, which is compared with the manifest's list at the end, so that
 * comparison has to come last. Without a readable tileset, the checks that depend on it are
 * skipped.
 */
#include "online/PublishedPack.h"

#include <set>
#include <string>
#include <string_view>

#include "content/CanonicalPack.h"
#include "content/Level.h"
#include "content/LevelDocument.h"
#include "content/TilesetDocument.h"
#include "content/TilesetImages.h"
#include "content/WaveCheck.h"
#include "foundation/JsonLayer.h"

namespace {

// 8 MiB, measured on the canonical form of the pack and not on the sum of its files.
constexpr uint64_t kMaxPublishedBytes = 8388608;
constexpr int32_t kMaxTitle = 48;
constexpr int32_t kMaxImages = 16;
constexpr int32_t kMaxPictureSide = 4096;
constexpr int32_t kMaxSounds = 32;
constexpr int32_t kMaxLevels = 32;
constexpr int32_t kMaxLevelId = 64;
constexpr int32_t kMaxLevelName = 48;
constexpr int32_t kMaxDescription = 1000;
constexpr int32_t kMaxThings = 2000;

using NameSet = std::set<std::u16string>;

// Makes a copy the set can own, since a view would dangle once its CTString is gone.
std::u16string Key(const CTString& text) { return std::u16string(text.View()); }

// Formats a sentence and hands it to AddProblem. A message that is already complete goes to
// AddProblem directly, so that a percent sign in it is not read as a format.
template <typename... Args>
void Add(std::vector<CTString>& problems, plat::WideFormat<Args...> format, Args... args) {
    CTString text;
    text.Format(format, args...);
    AddProblem(problems, text);
}

// Borrows the entry's bytes without copying them, so the view is good only while the entry lives
// unchanged.
std::string_view TextOf(const PackEntry& entry) {
    return std::string_view(reinterpret_cast<const char*>(entry.bytes.data()), entry.bytes.size());
}

bool IsLevelId(const CTString& id) {
    std::u16string_view text = id.View();
    if (text.empty() || text.size() > static_cast<std::size_t>(kMaxLevelId) || text[0] == u'-') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const WCHAR c = text[i];
        // Looking one character ahead rejects both a dash at the end and a doubled one; a dash at
        // the start was refused above. "ice-cave-2" passes, and "ice--cave" fails at index 3.
        if (c == u'-') {
            if (i + 1 >= text.size() || text[i + 1] == u'-') return false;
        } else if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) {
            return false;
        }
    }
    return true;
}

// A null entry, a file that is not a PNG and a PNG of another size all give false, so callers that
// word a missing file differently test for null first.
bool IsPngOfSize(const PackEntry* entry, int32_t width, int32_t height) {
    int32_t w = 0, h = 0;
    return entry != nullptr && ReadPngSize(entry->bytes, w, h) && w == width && h == height;
}

// present means that a pack.json was found, not that it could be read. With an unreadable one the
// list of ids stays empty, and each level id accepted later is reported as not listed.
struct Manifest {
    bool present = false;
    std::vector<CTString> levelIds;
};

// Checks each member of pack.json on its own, so one bad member does not hide the next. Only a
// missing file, or text that is not a JSON object, ends the check early.
Manifest CheckManifest(const std::vector<PackEntry>& entries, std::vector<CTString>& problems) {
    Manifest manifest;
    const PackEntry* entry = FindPackEntry(entries, u"pack.json");
    if (entry == nullptr) {
        Add(problems, u"there is no pack.json: a published pack says what it is called and what its id is");
        return manifest;
    }
    manifest.present = true;
    JsonDocument document;
    std::string message;
    if (!ParseJsonText(TextOf(*entry), document, message) || !document.is_object()) {
        Add(problems, u"pack.json is not JSON");
        return manifest;
    }
    const JsonDocument* version = FindMember(document, "version");
    // The type is tested before the value is read, so a version written as the string "1" is
    // refused like any other wrong one.
    const bool versionOne = version != nullptr && version->is_number_integer() && version->get<int64_t>() == 1;
    if (GetUtf8StringOr(document, "format", "") != "fyq-pack" || !versionOne)
        Add(problems, u"pack.json does not say it is a pack of format 1");
    if (!IsPackId(GetStringOr(document, "id", u"")))
        Add(problems, u"pack.json has no id of its own: give it one with `fyqtool packid`");
    CTString title = GetStringOr(document, "title", u"");
    if (title.IsEmpty() || title.GetLength() > static_cast<uint32_t>(kMaxTitle))
        Add(problems, u"pack.json's title is empty or longer than %d characters", kMaxTitle);
    Edition edition;
    const JsonDocument* editionText = FindMember(document, "edition");
    if (editionText == nullptr || !editionText->is_string() ||
        !ParseEdition(editionText->get_ref<const std::string&>(), edition))
        Add(problems, u"pack.json states no edition, as \"M.m\"");
    const JsonDocument* levels = FindMember(document, "levels");
    // A missing list, or an element that is not a string, adds no problem here. It shows up at the
    // end, when the levels in the pack are looked for in this list.
    if (levels != nullptr && levels->is_array()) {
        for (const JsonDocument& element : *levels) {
            if (element.is_string()) manifest.levelIds.push_back(Utf8ToWide(element.get_ref<const std::string&>()));
        }
    }
    return manifest;
}

// Compares the tileset with the files in both directions: what it names must be in the pack and
// match, and each picture or sound in the pack must be named. The set referred gathers names along
// the way for the sweep at the end, so a new kind of reference has to be added to it or its file
// will be reported as unused.
void CheckTileset(const std::vector<PackEntry>& entries, const Tileset& tileset, const NameSet& pictures,
                  const NameSet& sounds, std::vector<CTString>& problems) {
    NameSet referred;
    if (!tileset.edition.IsSet()) Add(problems, u"classic.tiles.json states no edition, as \"M.m\"");
    if (tileset.ImageCount() < 1 || tileset.ImageCount() > kMaxImages)
        Add(problems, u"the tileset names %d images, and a published one names 1 to %d", tileset.ImageCount(),
            kMaxImages);
    for (const TilesetImage& image : tileset.images) {
        referred.insert(Key(image.file));
        const PackEntry* file = FindPackEntry(entries, image.file.c_str());
        // The size the tileset states is judged apart from the size in the file, so one image can
        // add a problem from each of the two chains.
        if (image.w < 1 || image.h < 1) {
            Add(problems, u"the tileset states no size for image \"%s\"", image.name.c_str());
        } else if (image.w > kMaxPictureSide || image.h > kMaxPictureSide) {
            Add(problems, u"image \"%s\" is %dx%d, and a picture is at most %d a side", image.name.c_str(), image.w,
                image.h, kMaxPictureSide);
        }
        int32_t w = 0, h = 0;
        if (file == nullptr) {
            Add(problems, u"%s, the tileset's image \"%s\", is not in the pack", image.file.c_str(), image.name.c_str());
        } else if (!ReadPngSize(file->bytes, w, h)) {
            Add(problems, u"%s is not a PNG", image.file.c_str());
        } else if (w != image.w || h != image.h) {
            Add(problems, u"%s is %dx%d, and the tileset says %dx%d", image.file.c_str(), w, h, image.w, image.h);
        }
        CTString mask = MaskPictureName(image.file);
        const PackEntry* maskEntry = FindPackEntry(entries, mask.c_str());
        // A mask is optional, so its absence is no problem. One that is present counts as used,
        // and must have the size the tileset states for its image.
        if (maskEntry != nullptr) {
            referred.insert(Key(mask));
            if (!IsPngOfSize(maskEntry, image.w, image.h))
                Add(problems, u"%s is not a PNG the size of %s", mask.c_str(), image.file.c_str());
        }
    }
    const int32_t planeW = tileset.PlaneWidth();
    const int32_t planeH = tileset.PlaneHeight();
    if (!tileset.atlas.IsEmpty()) {
        const CTString atlasMask = MaskPictureName(tileset.atlas);
        const PackEntry* atlas = FindPackEntry(entries, tileset.atlas.c_str());
        if (atlas == nullptr) {
            Add(problems, u"the tileset names %s as its atlas, and it is not in the pack", tileset.atlas.c_str());
        }
        for (const CTString& name : {tileset.atlas, atlasMask}) {
            const PackEntry* entry = FindPackEntry(entries, name.c_str());
            // A missing atlas was reported just above, and a missing atlas mask is allowed, so
            // neither is an error at this point.
            if (entry == nullptr) continue;
            referred.insert(Key(name));
            if (!IsPngOfSize(entry, planeW, planeH))
                Add(problems, u"%s is not a PNG the size of the whole plane, %dx%d - run `fyqtool atlas --pack`",
                    name.c_str(), planeW, planeH);
        }
    }
    CTString artwork;
    if (!CheckTilesetArtwork(tileset, planeW, planeH, artwork)) {
        // The message in artwork is the rest of a sentence, which this opening completes.
        CTString text(u"the tileset's ");
        text.Append(artwork);
        AddProblem(problems, text);
    }
    const int32_t s = tileset.tileSize;
    for (const TilesetTile& tile : tileset.tiles) {
        // The plane is ten tiles wide, so the last digit of the id gives the column and the rest
        // gives the row. With tiles of 32, tile 37 has to be drawn from 7 * 32 = 224 and 3 * 32 =
        // 96.
        const int32_t wantX = s * (tile.id % 10);
        const int32_t wantY = s * (tile.id / 10);
        if (tile.x != wantX || tile.y != wantY || tile.w != s || tile.h != s) {
            Add(problems, u"the tileset draws tile %d from %d,%d, and a tile collides as its own cell of the plane, %d,%d",
                tile.id, tile.x, tile.y, wantX, wantY);
            // One misplaced tile is enough to report; a shifted sheet would otherwise add a
            // sentence for each tile.
            break;
        }
    }
    if (sounds.size() > static_cast<std::size_t>(kMaxSounds))
        Add(problems, u"the pack holds %d sounds, and a published pack at most %d", static_cast<int>(sounds.size()),
            kMaxSounds);
    for (const SoundRecord& sound : tileset.sounds) {
        for (const std::vector<CTString>* list : {&sound.knock, &sound.breaks}) {
            for (const CTString& file : *list) {
                // The name is recorded even when the file is missing. That does no harm, because
                // the sweep below asks only about names that are in the pack.
                referred.insert(Key(file));
                const PackEntry* entry = FindPackEntry(entries, file.c_str());
                if (entry == nullptr) {
                    Add(problems, u"%s, the tileset's sound \"%s\", is not in the pack", file.c_str(), sound.name.c_str());
                    continue;
                }
                WaveFormat format;
                CTString message;
                // The parser's message is joined to the file name, so it has to read as the rest
                // of a sentence that starts with it.
                if (!ParseWaveHeader(entry->bytes.data(), entry->bytes.size(), format, message))
                    Add(problems, u"%s %s", file.c_str(), message.c_str());
            }
        }
    }
    // Runs after the images, the atlas and the sounds have all added their names; any earlier,
    // files in use would be reported as unused.
    for (const NameSet* set : {&pictures, &sounds}) {
        for (const std::u16string& name : *set) {
            if (referred.count(name) == 0) Add(problems, u"%s is named by nothing in the tileset", CTString(name).c_str());
        }
    }
}

// Checks the things a level places against its size and its tileset. It returns at the first
// problem, so a level adds at most one sentence from here, and things later in the list may still
// be wrong once that one is mended.
void CheckThings(const Level& level, const Tileset& tileset, const CTString& name, std::vector<CTString>& problems) {
    for (const LevelEntity& thing : level.entities) {
        // Ships, drums and finishes are known by kind and "alt-start" by type, so these may be
        // placed without an object in the tileset. The object can therefore still be null in the
        // tests that follow.
        const bool fixedKind = thing.kind == kEntityShip || thing.kind == kEntityDrum || thing.kind == kEntityFinish;
        const TileObject* object = tileset.FindObject(thing.type.c_str());
        if (!fixedKind && thing.type != u"alt-start" && object == nullptr) {
            Add(problems, u"%s places a \"%s\", which the tileset does not define", name.c_str(), thing.type.c_str());
            return;
        }
        // The product is taken in 64 bits so that a large tile size and width cannot overflow. The
        // edges are exclusive: 100 tiles of 64 give 6400, so x may be 6399 but not 6400.
        const int64_t right = int64_t{level.tileSize} * level.width;
        const int64_t bottom = int64_t{level.tileSize} * level.height;
        if (thing.x < 0 || thing.x >= right || thing.y < 0 || thing.y >= bottom) {
            Add(problems, u"%s places a \"%s\" at %d,%d, outside the level", name.c_str(), thing.type.c_str(), thing.x,
                thing.y);
            return;
        }
        if (thing.fields.is_object()) {
            // Fields that act on behaviour are accepted only where the tileset's object has that
            // behaviour. A thing without an object has none, so a phase, a reverse or a seed on it
            // is refused.
            if ((HasMember(thing.fields, "phase") || HasMember(thing.fields, "reverse")) &&
                (object == nullptr || !ObjectMoves(*object))) {
                Add(problems, u"%s gives a \"%s\" a phase or a reverse, and it does not move", name.c_str(),
                    thing.type.c_str());
                return;
            }
            if (HasMember(thing.fields, "seed") && (object == nullptr || !object->vent.present)) {
                Add(problems, u"%s gives a \"%s\" a seed, and it does not vent", name.c_str(), thing.type.c_str());
                return;
            }
        }
        if (thing.HasCurrentFields() && (object == nullptr || !object->current.present)) {
            Add(problems, u"%s gives a \"%s\" a current's size or speed, and it is not a current", name.c_str(),
                thing.type.c_str());
            return;
        }
    }
}

// Reads one level and checks its text, id, header and contents. A null tileset means it could not
// be read; the checks that need none still run. The level's id joins ids only if it is well formed
// and new, and the caller relies on that when it compares ids with the manifest.
void CheckLevel(const PackEntry& entry, const Tileset* tileset, NameSet& ids, std::vector<CTString>& problems) {
    const CTString& name = entry.name;
    Level level;
    CTString message;
    if (!LevelFromText(level, TextOf(entry), name.c_str(), message)) {
        AddProblem(problems, message);
        return;
    }
    // The level is written out again and compared byte for byte with the file, so even a
    // difference in spacing or in the order of members is reported.
    if (DumpJsonText(WriteLevel(level)) != TextOf(entry))
        Add(problems, u"%s is not written as the editor writes it: open it and save it, or run `fyqtool normalise`",
            name.c_str());
    const CTString& id = level.header.id;
    if (!IsLevelId(id)) {
        Add(problems, u"%s has the id \"%s\", and an id is lower-case letters and digits with single dashes between",
            name.c_str(), id.c_str());
    } else if (ids.count(Key(id)) != 0) {
        Add(problems, u"%s has the id %s, which another level in the pack has", name.c_str(), id.c_str());
    } else {
        ids.insert(Key(id));
        // The level "ice-cave" has to be in "ice-cave.fyq.json". The first level to claim an id
        // keeps it even when its own file name is wrong.
        CTString file = id;
        file.Append(u".fyq.json");
        if (file != name)
            Add(problems, u"%s holds the level %s, and a published level's file is named for its id", name.c_str(),
                id.c_str());
    }
    if (tileset != nullptr && level.tileSize != tileset->tileSize)
        Add(problems, u"%s is laid out in tiles of %d, and its tileset's are %d", name.c_str(), level.tileSize,
            tileset->tileSize);
    if (level.header.edition.major < 1) Add(problems, u"%s states no edition, as \"M.m\"", name.c_str());
    const LevelHeader& h = level.header;
    // Only the name has to be filled in. The author and the description may be empty and are held
    // to a greatest length alone.
    if (h.name.IsEmpty() || h.name.GetLength() > static_cast<uint32_t>(kMaxLevelName) ||
        h.author.GetLength() > static_cast<uint32_t>(kMaxLevelName) ||
        h.description.GetLength() > static_cast<uint32_t>(kMaxDescription))
        Add(problems, u"%s has a name, an author or a description that is empty or too long", name.c_str());
    if (level.entities.size() > static_cast<std::size_t>(kMaxThings))
        Add(problems, u"%s places %d things, and a level at most %d", name.c_str(),
            static_cast<int>(level.entities.size()), kMaxThings);
    if (tileset == nullptr) return;
    int32_t cx = 0, cy = 0;
    // A drum start can be a placed thing or a cell whose tile has that role, and either will do;
    // the finish below works the same way. Only the answer matters here, so the cell's position in
    // cx and cy is not used.
    if (level.FindEntity(kEntityDrum, 0) == nullptr && !level.FindRoleCell(*tileset, kRoleDrumStart, cx, cy))
        Add(problems, u"%s has no drum start", name.c_str());
    if (level.FindEntity(kEntityFinish, 0) == nullptr && !level.FindRoleCell(*tileset, kRoleFinish, cx, cy))
        Add(problems, u"%s has no finish", name.c_str());
    const TileLookup lookup(*tileset);
    for (uint16_t cell : level.grid) {
        if (lookup.Find(cell) == nullptr) {
            Add(problems, u"%s uses tile %d, which the tileset does not define", name.c_str(), static_cast<int>(cell));
            // An unknown tile is often used in many cells, so the first one found stands for them
            // all.
            break;
        }
    }
    CheckThings(level, *tileset, name, problems);
    const CTString drum = level.DrumObject();
    if (tileset->FindObject(drum.c_str()) == nullptr)
        Add(problems, u"%s's drum is \"%s\", which the tileset does not define", name.c_str(), drum.c_str());
}

}  // namespace

void AddProblem(std::vector<CTString>& problems, const CTString& text) { problems.push_back(text); }

// The length is compared before the subtraction, which would wrap round for a name shorter than
// the ending. A null ending is treated as empty and so matches every name.
bool NameEndsWith(const PackEntry& entry, const WCHAR* ending) {
    std::u16string_view text = entry.name.View();
    std::u16string_view tail(ending ? ending : u"");
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool HasPublishedName(const PackEntry& entry) {
    std::u16string_view text = entry.name.View();
    if (text.empty() || text.size() > 64) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const WCHAR c = text[i];
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        // The first character must be a letter or a digit, so ".png" is refused and "a.png"
        // passes. A slash or a backslash fails anywhere in the name.
        if (!plain && (i == 0 || (c != u'-' && c != u'.' && c != u'_'))) return false;
    }
    return NameEndsWith(entry, u".json") || NameEndsWith(entry, u".png") || NameEndsWith(entry, u".wav");
}

// This is the layout of a UUID, 32 hex digits and four dashes. Capitals are refused, so one id
// cannot be spelt in two ways.
bool IsPackId(const CTString& text) {
    std::u16string_view id = text.View();
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const WCHAR c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-') return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

bool ReadPngSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height) {
    static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The signature takes 8 bytes and the whole IHDR chunk 25 (length 4, type 4, data 13, checksum
    // 4), so 33 is the least that can be read. The offsets below follow from this: type at 12,
    // width at 16, height at 20.
    if (bytes.size() <= 32 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
    if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') return false;
    auto be32 = [&](std::size_t at) {
        // PNG stores numbers with the high byte first: 00 00 02 80 is 2 * 256 + 128 = 640. Each
        // byte is widened before its shift, so the top one does not shift into the sign of an int.
        return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
               bytes[at + 3];
    };
    const uint32_t w = be32(16), h = be32(20);
    // PNG allows neither a zero side nor one above 2^31 - 1. Refusing the top bit also keeps the
    // casts below from giving a negative size.
    if (w == 0 || h == 0 || (w & 0x80000000u) != 0 || (h & 0x80000000u) != 0) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool ObjectMoves(const TileObject& object) { return object.layer == kLayerBody && object.motion != kMotionNone; }

// Starts from an empty list, so problems left by an earlier call are dropped. The entries are only
// read, and the canonical form is built just to learn its size.
void CheckPublishedPack(const std::vector<PackEntry>& entries, std::vector<CTString>& problems) {
    problems.clear();
    std::vector<uint8_t> canonical;
    WriteCanonicalPack(entries, canonical);
    if (canonical.size() > kMaxPublishedBytes)
        Add(problems, u"the pack is %u bytes, and a published pack is at most %u", static_cast<unsigned>(canonical.size()),
            static_cast<unsigned>(kMaxPublishedBytes));
    if (entries.size() > kMaxPublishedFiles)
        Add(problems, u"the pack holds %d files, and a published pack at most %d", static_cast<int>(entries.size()),
            static_cast<int>(kMaxPublishedFiles));

    NameSet pictures, sounds;
    std::vector<const PackEntry*> levels;
    for (const PackEntry& entry : entries) {
        // The order of these branches matters. A badly named file joins no group, so it is not
        // also reported as unused. The size test comes before the level test because ".fyq.json"
        // also ends in ".json", and a level that is too big is therefore never parsed.
        if (!HasPublishedName(entry)) {
            Add(problems,
                u"%s: a published pack's file names are lower-case letters, digits and . _ - only, and end .json, .png or .wav",
                entry.name.c_str());
        } else if (NameEndsWith(entry, u".json") && entry.bytes.size() > kMaxPublishedJsonBytes) {
            Add(problems, u"%s is %u bytes, and a file of JSON is at most %u", entry.name.c_str(),
                static_cast<unsigned>(entry.bytes.size()), static_cast<unsigned>(kMaxPublishedJsonBytes));
        } else if (NameEndsWith(entry, u".fyq.json")) {
            levels.push_back(&entry);
        } else if (NameEndsWith(entry, u".png")) {
            pictures.insert(Key(entry.name));
        } else if (NameEndsWith(entry, u".wav")) {
            sounds.insert(Key(entry.name));
        } else if (entry.name != u"pack.json" && entry.name != u"classic.tiles.json") {
            Add(problems, u"%s is not a file a pack holds: pack.json, classic.tiles.json, levels, pictures and sounds",
                entry.name.c_str());
        }
    }

    const Manifest manifest = CheckManifest(entries, problems);

    Tileset tileset;
    bool tilesetRead = false;
    const PackEntry* tilesetEntry = FindPackEntry(entries, u"classic.tiles.json");
    if (tilesetEntry == nullptr) {
        Add(problems, u"there is no classic.tiles.json: a published pack carries its own tileset");
    } else {
        CTString message;
        tilesetRead = TilesetFromText(tileset, TextOf(*tilesetEntry), u"classic.tiles.json", message);
        if (!tilesetRead) AddProblem(problems, message);
        else CheckTileset(entries, tileset, pictures, sounds, problems);
    }

    if (levels.empty()) Add(problems, u"the pack has no levels");
    else if (levels.size() > static_cast<std::size_t>(kMaxLevels))
        Add(problems, u"the pack has %d levels, and a published pack at most %d", static_cast<int>(levels.size()),
            kMaxLevels);
    NameSet ids;
    // This fills ids, so both comparisons below have to wait until the loop is done.
    for (const PackEntry* level : levels) CheckLevel(*level, tilesetRead ? &tileset : nullptr, ids, problems);

    // Without a pack.json its absence is already reported, and comparing ids would only add a
    // sentence for each level. With one, the lists have to agree both ways: no listed id without a
    // level, and no level without a listing.
    if (manifest.present) {
        for (const CTString& listed : manifest.levelIds) {
            if (ids.count(Key(listed)) == 0)
                Add(problems, u"pack.json lists %s, and no level in the pack has that id", listed.c_str());
        }
        for (const std::u16string& id : ids) {
            bool listed = false;
            for (const CTString& entry : manifest.levelIds) listed = listed || entry.View() == id;
            if (!listed) Add(problems, u"the level %s is not listed in pack.json", CTString(id).c_str());
        }
    }
}
