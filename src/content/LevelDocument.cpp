/*
 * Turns a parsed level document into a Level and back, and wraps that for text in memory and for
 * files. Both ReadLevelModel overloads run one template, which checks and fills the level's fields
 * in document order and stops at the first refusal; ReadLevel and LevelFromText then attach the
 * source document and mark the level valid. WriteLevel starts from that attached document and lays
 * the level's own fields over it, so a field at its default must be erased there and not just
 * skipped. SaveLevel writes the result to a file and then updates the path and modified flag.
 */
#include "content/LevelDocument.h"

#include <string>
#include <type_traits>
#include <utility>

namespace {

JsonDocument IntArray(std::initializer_list<int64_t> values) {
    JsonDocument array = JsonDocument::array();
    for (int64_t v : values) array.push_back(v);
    return array;
}

// The match is exact and case-sensitive. An unlisted type is no error: the entity keeps its type
// text beside kEntityUnknown, and WriteLevel writes the text, so such a thing survives a load and
// save.
int32_t KindOfType(const std::string& type) {
    if (type == "ship") return kEntityShip;
    if (type == "drum") return kEntityDrum;
    if (type == "finish") return kEntityFinish;
    if (type == "rock") return kEntityRock;
    return kEntityUnknown;
}

// Sets the member when the text is not empty, else removes it.
void SetOrRemove(JsonDocument& out, const char* name, const CTString& text) {
    // Removal matters because out begins as a copy of the document that was read: a cleared author
    // would otherwise come back with its old text.
    if (!text.IsEmpty()) {
        out[name] = WideToUtf8(text);
    } else {
        out.erase(name);
    }
}

// ReadLevelModel of a document, the things' members taken from it when it may be given up (Doc
// not const) rather than copied.
template <typename Doc>
bool ReadModelOf(Level& level, Doc& document, CTString& message) {
    message.Empty();
    // Stays false even when this function succeeds; the callers set it once the document is
    // attached. A refusal further down can leave the header and grid partly replaced, so valid is
    // what tells whether the level may be used.
    level.valid = false;
    if (GetUtf8StringOr(document, "format", "") != "fyq-level") {
        message = u"is not a FYQ level - the format field says otherwise";
        return false;
    }
    // A document without a version counts as 0, which is held to the same tile limit as version 1.
    int32_t version = 0;
    if (FindMember(document, "version")) {
        version = GetMemberIntOr(document, "version", 0);
        if (version > kLevelFormatVersion) {
            message.Format(u"was written by a newer build (format version %d, this one understands %d)", version,
                           kLevelFormatVersion);
            return false;
        }
    }

    LevelHeader& header = level.header;
    // Starting from a fresh header keeps an earlier level's edition or menu area from showing
    // through where this document has none.
    header = LevelHeader();
    header.id = GetStringOr(document, "id", u"");
    header.name = GetStringOr(document, "name", u"untitled");
    header.author = GetStringOr(document, "author", u"");
    header.description = GetStringOr(document, "description", u"");
    header.created = GetStringOr(document, "created", u"");
    header.modified = GetStringOr(document, "modified", u"");
    header.tileset = GetStringOr(document, "tileset", u"classic");
    if (const JsonDocument* edition = FindMember(document, "edition"); edition && edition->is_string()) {
        ParseEdition(edition->get_ref<const std::string&>(), header.edition);
    }
    header.par = GetMemberNumberOr(document, "par", 0.0);
    header.timeLimit = GetMemberNumberOr(document, "timeLimit", 999.9);
    header.coop = GetUtf8StringOr(document, "mode", "") == "coop";
    // Must follow the reading of the name, which is "untitled" at this point if the document gave
    // none.
    if (header.id.IsEmpty()) header.id = LevelIdFromName(header.name);

    if (const JsonDocument* menu = FindMember(document, "menu"); menu && menu->is_object()) {
        header.menuBitmap = GetStringOr(*menu, "bitmap", u"");
        // The area is taken when all four numbers are there; a shorter array leaves the header's
        // defaults.
        if (const JsonDocument* src = FindMember(*menu, "src"); src && src->is_array() && src->size() > 3) {
            header.menuX = GetIntOr((*src)[0], 0);
            header.menuY = GetIntOr((*src)[1], 0);
            header.menuW = GetIntOr((*src)[2], 0);
            header.menuH = GetIntOr((*src)[3], 0);
        }
    }

    level.tileSize = 64;
    if (FindMember(document, "tileSize")) {
        level.tileSize = GetMemberIntOr(document, "tileSize", 64);
        if (level.tileSize < 1 || level.tileSize > 1024) {
            message.Format(u"has an impossible tile size of %d", level.tileSize);
            return false;
        }
    }

    const JsonDocument* size = FindMember(document, "size");
    if (size == nullptr || !size->is_array() || size->size() < 2) {
        message = u"has no size";
        return false;
    }
    const int32_t width = GetIntOr((*size)[0], 0);
    const int32_t height = GetIntOr((*size)[1], 0);
    if (width < 1 || width > kLevelMaxCells || height < 1 || height > kLevelMaxCells) {
        message.Format(u"has an impossible size of %d x %d tiles", width, height);
        return false;
    }
    // The product is taken in 64 bits so that it cannot overflow before it is compared. Each side
    // may be within its own limit while the product is not.
    if (int64_t{width} * height > kLevelMostCells) {
        message.Format(u"is %d x %d cells, more than a level may have: its collision map holds at most %d cells, "
                       u"such as 128 x 128",
                       width, height, static_cast<int32_t>(kLevelMostCells));
        return false;
    }
    level.width = width;
    level.height = height;
    const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Every cell starts at 0, so short rows, missing rows and cells that are not numbers read as
    // tile 0 facing 0, with no refusal.
    level.grid.assign(cells, 0);
    level.orient.assign(cells, 0);

    const JsonDocument* grid = FindMember(document, "grid");
    if (grid == nullptr || !grid->is_array()) {
        message = u"has no tile grid";
        return false;
    }
    // The limit follows the version the document claims: a tile of 300 is refused in version 1 and
    // accepted in version 2. The upper bound of 0xFFFF also makes the cast to uint16_t below
    // lossless.
    const int32_t maxId = version < 2 ? 255 : 0xFFFF;
    // Bounded by the declared size as well as by the array, so surplus rows and columns are
    // ignored and the index stays inside the grid.
    for (size_t y = 0; y < static_cast<size_t>(height) && y < grid->size(); ++y) {
        const JsonDocument& row = (*grid)[y];
        if (!row.is_array()) continue;
        for (size_t x = 0; x < static_cast<size_t>(width) && x < row.size(); ++x) {
            const JsonDocument& cell = row[x];
            if (!cell.is_number()) continue;
            const int32_t id = GetIntOr(cell, 0);
            if (id < 0 || id > maxId) {
                message.Format(u"has a tile of %d at %d,%d, which a level of format version %d cannot hold", id,
                               static_cast<int32_t>(x), static_cast<int32_t>(y), version < 1 ? 1 : version);
                return false;
            }
            level.grid[y * static_cast<size_t>(width) + x] = static_cast<uint16_t>(id);
        }
    }

    if (const JsonDocument* orient = FindMember(document, "orient"); orient && orient->is_array()) {
        for (size_t y = 0; y < static_cast<size_t>(height) && y < orient->size(); ++y) {
            const JsonDocument& row = (*orient)[y];
            if (!row.is_array()) continue;
            for (size_t x = 0; x < static_cast<size_t>(width) && x < row.size(); ++x) {
                const JsonDocument& cell = row[x];
                if (!cell.is_number()) continue;
                // Just the low three bits count, so an orientation wraps and is not refused: 9 is
                // stored as 1, and -1 as 7.
                level.orient[y * static_cast<size_t>(width) + x] = static_cast<uint8_t>(GetIntOr(cell, 0) & 7);
            }
        }
    }

    level.entities.clear();
    if (auto* entities = FindMember(document, "entities"); entities && entities->is_array()) {
        for (auto& element : *entities) {
            if (!element.is_object()) continue;
            LevelEntity entity;
            const std::string type = GetUtf8StringOr(element, "type", "");
            entity.type = Utf8ToWide(type);
            entity.kind = KindOfType(type);
            if (const JsonDocument* pos = FindMember(element, "pos"); pos && pos->is_array() && pos->size() >= 2) {
                entity.x = GetIntOr((*pos)[0], 0);
                entity.y = GetIntOr((*pos)[1], 0);
            }
            // Wraps into 0 to 255: 256 becomes 0 and -1 becomes 255.
            entity.dir = GetMemberIntOr(element, "dir", 0) & 0xFF;
            // Type, pos and dir have to be read before this point, as the move empties the
            // element. A const document cannot be moved from, so its elements are copied.
            if constexpr (std::is_const_v<Doc>)
                entity.fields = element;
            else
                entity.fields = std::move(element);
            // What remains are the members the reader has no field for. WriteLevel copies them
            // over the element last, so a type, pos or dir left here would overwrite the entity's
            // current values with the old ones.
            entity.fields.erase("type");
            entity.fields.erase("pos");
            entity.fields.erase("dir");
            level.entities.push_back(std::move(entity));
        }
    }

    const JsonDocument* legacy = FindMember(document, "legacy");
    // A null marks that there is no legacy object; WriteLevel tests for an object before it writes
    // one.
    level.legacy = (legacy && legacy->is_object()) ? *legacy : JsonDocument(nullptr);
    return true;
}

}  // namespace

bool ReadLevelModel(Level& level, const JsonDocument& document, CTString& message) {
    return ReadModelOf(level, document, message);
}

bool ReadLevelModel(Level& level, JsonDocument&& document, CTString& message) {
    // Inside this function document is a named lvalue of non-const type, so the template is
    // instantiated with a plain JsonDocument and takes the moving branch.
    return ReadModelOf(level, document, message);
}

bool ReadLevel(Level& level, const JsonDocument& document, CTString& message) {
    // Document and valid are set after the model is accepted, so a refused document never replaces
    // the one the level held.
    if (!ReadLevelModel(level, document, message)) return false;
    level.document = document;
    level.valid = true;
    return true;
}

bool LevelFromText(Level& level, std::string_view text, const WCHAR* name, CTString& message) {
    message.Empty();
    const WCHAR* shown = name ? name : u"";
    JsonDocument document;
    std::string parseMessage;
    // A pack entry may be larger than a document: what the parser would build of it is not.
    if (text.size() > kMaxDocumentBytes) {
        // The reader that clears this flag is not reached on this path, nor on a parse failure, so
        // it is cleared by hand.
        level.valid = false;
        SayDocumentTooLarge(shown, message);
        return false;
    }
    if (!ParseJsonText(text, document, parseMessage)) {
        level.valid = false;
        message.Format(u"%s: %S", shown, parseMessage.c_str());
        return false;
    }
    CTString reason;
    // Passed as an lvalue, this picks the const overload and the entities are copied. That is
    // needed: the document is kept below and must still hold its entities whole. The reason goes
    // into its own string because it is a phrase that follows the name.
    if (!ReadLevelModel(level, document, reason)) {
        message.Format(u"%s %s", shown, reason.c_str());
        return false;
    }
    // The level keeps the document it was read from: moved, not copied, so a large one is held once.
    level.document = std::move(document);
    level.valid = true;
    level.path = shown;
    return true;
}

// The version comes from the tiles and not from what was read. One tile of 256 is enough to need
// 2, since the reader refuses ids above 255 under version 1.
int32_t LevelFormatVersion(const Level& level) {
    for (const uint16_t id : level.grid) {
        if (id > 255) return 2;
    }
    return 1;
}

JsonDocument WriteLevel(const Level& level) {
    const LevelHeader& header = level.header;
    // A level built without a document starts from an empty object.
    JsonDocument out = level.document.is_object() ? level.document : JsonDocument::object();
    out["format"] = "fyq-level";
    out["version"] = LevelFormatVersion(level);
    out["id"] = WideToUtf8(header.id);
    out["name"] = WideToUtf8(header.name);
    if (header.edition.major < 1) {
        out.erase("edition");
    } else {
        SetEditionMember(out, JsonDocument(header.edition.ToText()), "name");
    }
    SetOrRemove(out, "author", header.author);
    SetOrRemove(out, "description", header.description);
    // Unlike the author, an empty date leaves whatever the kept document says.
    if (!header.created.IsEmpty()) out["created"] = WideToUtf8(header.created);
    if (!header.modified.IsEmpty()) out["modified"] = WideToUtf8(header.modified);
    out["tileset"] = WideToUtf8(header.tileset);
    if (level.legacy.is_object() && !level.legacy.empty()) out["legacy"] = level.legacy;
    // 64 is what the reader assumes when the member is absent, so it is left out.
    if (level.tileSize == 64) {
        out.erase("tileSize");
    } else {
        out["tileSize"] = level.tileSize;
    }
    out["size"] = IntArray({level.width, level.height});
    if (header.par > 0.0) {
        out["par"] = header.par;
    } else {
        out.erase("par");
    }
    out["timeLimit"] = header.timeLimit;
    if (header.coop) {
        out["mode"] = "coop";
    } else {
        out.erase("mode");
    }
    if (!header.menuBitmap.IsEmpty()) {
        JsonDocument menu = JsonDocument::object();
        menu["bitmap"] = WideToUtf8(header.menuBitmap);
        // An area without width or height is not written, and the reader then falls back to the
        // header's defaults.
        if (header.menuW > 0 && header.menuH > 0) {
            menu["src"] = IntArray({header.menuX, header.menuY, header.menuW, header.menuH});
        }
        out["menu"] = std::move(menu);
    } else {
        out.erase("menu");
    }

    JsonDocument entities = JsonDocument::array();
    for (const LevelEntity& entity : level.entities) {
        JsonDocument element = JsonDocument::object();
        element["type"] = WideToUtf8(entity.type);
        element["pos"] = IntArray({entity.x, entity.y});
        if (entity.dir != 0) element["dir"] = entity.dir;
        // A newly made entity may have no fields object, in which case the members above are all
        // it gets.
        if (entity.fields.is_object()) {
            for (auto it = entity.fields.begin(); it != entity.fields.end(); ++it) element[it.key()] = it.value();
        }
        entities.push_back(std::move(element));
    }
    out["entities"] = std::move(entities);

    // Clamped before the cast: a negative size turned into size_t would become an enormous count
    // of rows.
    const size_t width = level.width > 0 ? static_cast<size_t>(level.width) : 0;
    const size_t height = level.height > 0 ? static_cast<size_t>(level.height) : 0;
    JsonDocument grid = JsonDocument::array();
    bool anyOrient = false;
    for (size_t y = 0; y < height; ++y) {
        JsonDocument row = JsonDocument::array();
        for (size_t x = 0; x < width; ++x) {
            const size_t at = y * width + x;
            // A grid shorter than width times height is padded with 0, so the written rows always
            // match the written size.
            row.push_back(at < level.grid.size() ? level.grid[at] : 0);
            if (at < level.orient.size() && level.orient[at] != 0) anyOrient = true;
        }
        grid.push_back(std::move(row));
    }
    out["grid"] = std::move(grid);
    // All-zero orientations equal an absent member to the reader, so the array is written when at
    // least one cell is turned, and an old one is erased otherwise.
    if (anyOrient) {
        JsonDocument orient = JsonDocument::array();
        for (size_t y = 0; y < height; ++y) {
            JsonDocument row = JsonDocument::array();
            for (size_t x = 0; x < width; ++x) {
                const size_t at = y * width + x;
                row.push_back(at < level.orient.size() ? level.orient[at] : 0);
            }
            orient.push_back(std::move(row));
        }
        out["orient"] = std::move(orient);
    } else {
        out.erase("orient");
    }
    return out;
}

bool SaveLevel(Level& level, const WCHAR* path, CTString& message) {
    message.Empty();
    // Done before WriteLevel so that the first save's text already carries the created date.
    if (level.header.created.IsEmpty()) level.header.created = level.header.modified;
    const std::string text = DumpJsonText(WriteLevel(level));
    std::string writeMessage;
    if (!WriteFileReplacing(path, text, writeMessage)) {
        message.Format(u"%s %S", path ? path : u"", writeMessage.c_str());
        return false;
    }
    // Reached after the file has been replaced, so a failed save still counts as unsaved under the
    // earlier path.
    level.path = path ? path : u"";
    level.modified = false;
    return true;
}
