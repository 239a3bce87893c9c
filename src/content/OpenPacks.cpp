#include "content/OpenPacks.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "content/LevelDocument.h"
#include "content/LevelHeaderText.h"
#include "content/RawFiles.h"
#include "foundation/JsonLayer.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

std::u16string WithoutTrailingSeparators(const WCHAR* path) {
    std::u16string text(path ? path : u"");
    while (text.size() > 1 && IsSeparator(text.back())) text.pop_back();
    return text;
}

// Whether text ends with suffix, ASCII letters compared without regard to case.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::u16string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (plat::ToLower16(tail[i]) != plat::ToLower16(suffix[i])) return false;
    }
    return true;
}

CTString JoinPath(const CTString& folder, const WCHAR* name) {
    CTString path;
    path.Format(u"%s/%s", folder.c_str(), name ? name : u"");
    return path;
}

// The members of a level document its listing reads. The entities are only counted, from the text;
// the rest (the grid, the author, the par, the menu picture) is read when the level is opened.
constexpr std::string_view kListedMembers[] = {"format",      "name", "id",      "tileset",
                                               "description", "mode", "edition", "size"};
constexpr std::string_view kEntitiesMember[] = {"entities"};

// Counts the ships and drums of an "entities" value the header walk has already checked, as the
// parser reads it (see EntityCounter), straight from its bytes. False when a string in it holds
// an escape: then only the parser can say what it reads.
bool CountEntitiesText(std::string_view t, int32_t& ships, int32_t& drums) {
    ships = 0;
    drums = 0;
    if (t.find('\\') != std::string_view::npos) return false;
    if (t.empty() || t.front() != '[') return true;  // a value that is no array counts nothing
    size_t at = 1;
    const auto space = [&] {
        while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == '\n' || t[at] == '\r')) ++at;
    };
    // The text of a string at its quote (no escapes, checked above), moving past it.
    const auto string = [&] {
        const size_t open = ++at;
        while (at < t.size() && t[at] != '"') ++at;
        return t.substr(open, at++ - open);
    };
    // Past one value, its strings free of escapes.
    const auto skip = [&] {
        int32_t depth = 0;
        while (at < t.size()) {
            const char c = t[at];
            if (c == '"') {
                string();
                if (depth == 0) return;
                continue;
            }
            if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                if (depth == 0) return;
                if (--depth == 0) {
                    ++at;
                    return;
                }
            } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
                return;
            }
            ++at;
        }
    };
    for (space(); at < t.size() && t[at] != ']'; space()) {
        if (t[at] == ',') {
            ++at;
            space();
        }
        if (at >= t.size()) break;
        if (t[at] != '{') {
            skip();
            continue;
        }
        // An element that is an object: its last "type" member, when that is a string.
        std::string_view type;
        ++at;
        for (space(); at < t.size() && t[at] != '}'; space()) {
            if (t[at] == ',') {
                ++at;
                space();
            }
            const std::string_view name = string();
            space();
            ++at;  // the colon
            space();
            if (name != "type") {
                skip();
            } else if (at < t.size() && t[at] == '"') {
                type = string();
            } else {
                type = {};
                skip();
            }
        }
        ++at;
        if (type == "ship") ++ships;
        if (type == "drum") ++drums;
    }
    return true;
}

// Counts the ships and drums of an "entities" value as the parser reads it (each object's last
// "type" member, when a string), without building it; false when it is not valid JSON.
struct EntityCounter {
    using Json = JsonDocument;
    int32_t depth = 0;
    bool typeNext = false;
    std::string type;
    int32_t ships = 0;
    int32_t drums = 0;

    bool Value() {
        typeNext = false;
        return true;
    }
    bool null() { return Value(); }
    bool boolean(bool) { return Value(); }
    bool number_integer(Json::number_integer_t) { return Value(); }
    bool number_unsigned(Json::number_unsigned_t) { return Value(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return Value(); }
    bool binary(Json::binary_t&) { return Value(); }
    bool string(Json::string_t& text) {
        if (typeNext) type = text;
        return Value();
    }
    bool start_object(std::size_t) {
        if (typeNext) type.clear();
        typeNext = false;
        if (++depth == 2) type.clear();
        return true;
    }
    bool key(Json::string_t& name) {
        typeNext = depth == 2 && name == "type";
        if (typeNext) type.clear();
        return true;
    }
    bool end_object() {
        if (depth-- == 2) {
            if (type == "ship") ++ships;
            if (type == "drum") ++drums;
        }
        return true;
    }
    bool start_array(std::size_t) {
        if (typeNext) type.clear();
        typeNext = false;
        ++depth;
        return true;
    }
    bool end_array() {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// The entries a listing reads: what a damaged one would make of the pack is seen at once.
bool IsListedEntryName(std::u16string_view name) {
    return EndsWithNoCase(name, u".fyq.json") || plat::ToLower16(name) == u"pack.json" ||
           plat::ToLower16(name) == u"classic.tiles.json";
}

// Inflates each compressed entry a listing reads, one at a time, to check it; none is kept.
// (Those stored as they are were checked with the index.)
bool ListedEntriesAreWhole(const PackFileIndex& archive, CTString& message) {
    PackFileReader reader(archive);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        const PackEntryPlace& entry = archive.entries[i];
        if (entry.StoredAsIs() || !IsListedEntryName(entry.name.View())) continue;
        if (!reader.Read(i, bytes, message)) return false;
    }
    return true;
}

std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

void PackContext::Close() {
    open = false;
    isFile = false;
    path.Empty();
    folder.Empty();
    archive = PackFileIndex();
    names.clear();
    firstByName.clear();
}

void PackContext::IndexNames() {
    firstByName.clear();
    firstByName.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) firstByName.emplace(plat::ToLower16(names[i].View()), i);
}

bool PackContext::HasEntry(const WCHAR* name) const { return FindName(name) >= 0; }

int64_t PackContext::FindName(const WCHAR* name) const {
    if (!open || name == nullptr) return -1;
    const auto found = firstByName.find(plat::ToLower16(std::u16string_view(name)));
    return found == firstByName.end() ? -1 : static_cast<int64_t>(found->second);
}

const LevelSummary* PackRecord::FindLevel(const WCHAR* levelId) const {
    const std::u16string_view wanted(levelId ? levelId : u"");
    for (const LevelSummary& summary : levels) {
        if (summary.id.View() == wanted) return &summary;
    }
    return nullptr;
}

bool OpenPackPath(PackContext& context, const WCHAR* path, CTString& message) {
    context.Close();
    message.Empty();
    if (path == nullptr || path[0] == 0) {
        message = u"no path was given";
        return false;
    }
    const std::u16string trimmed = WithoutTrailingSeparators(path);
    const CTString stored(trimmed.c_str());
    if (trimmed.size() > 7 && EndsWithNoCase(trimmed, u".fyqpack")) {
        if (!LoadPackFileIndex(context.archive, stored.c_str(), message)) {
            context.Close();
            return false;
        }
        context.names.reserve(context.archive.entries.size());
        for (const PackEntryPlace& entry : context.archive.entries) context.names.push_back(entry.name);
        context.IndexNames();
        context.open = true;
        context.isFile = true;
        context.path = stored;
        if (!ListedEntriesAreWhole(context.archive, message)) {
            context.Close();
            return false;
        }
        return true;
    }
    if (plat::fs::GetAttributes(trimmed).isDir) {
        for (const plat::fs::DirEntry& item : plat::fs::List(trimmed, u"*", plat::fs::ListSizes::kLeftOut)) {
            if (!item.isDir) context.names.emplace_back(item.name.c_str());
        }
        context.IndexNames();
        context.open = true;
        context.isFile = false;
        context.path = stored;
        context.folder = stored;
        return true;
    }
    message.Format(u"%s is neither a folder nor a .fyqpack", stored.c_str());
    return false;
}

PackOpenedForReads::PackOpenedForReads(const PackContext& context) {
    if (!context.open) return;
    if (context.isFile) archive_ = std::make_unique<PackFileReader>(context.archive);
    else folder_ = std::make_unique<plat::fs::Folder>(context.folder.View());
}

PackOpenedForReads::~PackOpenedForReads() = default;

bool ReadPackEntry(const PackContext& context, const WCHAR* name, std::vector<uint8_t>& bytes, CTString& message,
                   PackOpenedForReads* opened) {
    bytes.clear();
    message.Empty();
    if (!context.open) {
        message = u"no pack is open";
        return false;
    }
    const WCHAR* shown = name ? name : u"";
    if (context.isFile) {
        const int64_t at = context.FindName(name);
        if (at < 0 || static_cast<size_t>(at) >= context.archive.entries.size()) {
            message.Format(u"%s is not in %s", shown, context.path.c_str());
            return false;
        }
        if (opened != nullptr && opened->archive_) return opened->archive_->Read(static_cast<size_t>(at), bytes, message);
        return ReadPackFileEntry(context.archive, static_cast<size_t>(at), bytes, message);
    }
    // A folder pack answers only for names an archive could hold, so a document cannot
    // reach files outside its pack with "../" or a path.
    if (!IsPackEntryName(name)) {
        message.Format(u"%s is not in %s", shown, context.path.c_str());
        return false;
    }
    if (opened != nullptr && opened->folder_ && opened->folder_->IsOpen())
        return ReadFileBytes(*opened->folder_, name, JoinPath(context.folder, name).c_str(), bytes, message);
    return ReadFileBytes(JoinPath(context.folder, name).c_str(), bytes, message);
}

bool ListFolderEntryFiles(const WCHAR* folder, std::vector<FolderEntryFile>& files, CTString& message) {
    files.clear();
    message.Empty();
    const std::u16string trimmed = WithoutTrailingSeparators(folder);
    const CTString path(trimmed.c_str());
    const plat::fs::Attributes attributes = plat::fs::GetAttributes(trimmed);
    if (!attributes.exists || !attributes.isDir) {
        message.Format(u"%s is not a folder", path.c_str());
        return false;
    }
    std::vector<plat::fs::DirEntry> items;
    if (!plat::fs::List(trimmed, u"*", items)) {
        message.Format(u"%s could not be listed", path.c_str());
        return false;
    }
    for (plat::fs::DirEntry& item : items) {
        if (item.isDir) continue;
        if (EndsWithNoCase(item.name, u".json") || EndsWithNoCase(item.name, u".png") ||
            EndsWithNoCase(item.name, u".bmp") || EndsWithNoCase(item.name, u".wav")) {
            files.push_back(FolderEntryFile{CTString(item.name.c_str()), JoinPath(path, item.name.c_str()), item.size});
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const FolderEntryFile& a, const FolderEntryFile& b) {
        return plat::CmpLocaleNoCase16(a.name.c_str(), b.name.c_str()) < 0;
    });
    return true;
}

bool ListFolderEntries(std::vector<PackEntry>& entries, const WCHAR* folder, CTString& message) {
    std::vector<FolderEntryFile> files;
    if (!ListFolderEntryFiles(folder, files, message)) return false;
    for (const FolderEntryFile& file : files) {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(file.path.c_str(), bytes, message)) return false;
        if (!AddPackEntry(entries, file.name.c_str(), bytes.data(), bytes.size())) {
            message.Format(u"%s could not be added", file.name.c_str());
            return false;
        }
    }
    return true;
}

bool WriteEntriesToFolder(const std::vector<PackEntry>& entries, const WCHAR* folder, CTString& message) {
    message.Empty();
    const std::u16string trimmed = WithoutTrailingSeparators(folder);
    const CTString path(trimmed.c_str());
    const plat::fs::Attributes attributes = plat::fs::GetAttributes(trimmed);
    if (!attributes.exists) {
        if (!plat::fs::CreateDir(trimmed)) {
            message.Format(u"%s could not be created", path.c_str());
            return false;
        }
    } else if (!attributes.isDir) {
        message.Format(u"%s is a file, not a folder", path.c_str());
        return false;
    }
    for (const PackEntry& entry : entries) {
        if (!IsPackEntryName(entry.name.c_str())) {
            message.Format(u"\"%s\" is not a name a pack entry may have", entry.name.c_str());
            return false;
        }
        if (!WriteFileBytes(JoinPath(path, entry.name.c_str()).c_str(), entry.bytes.data(), entry.bytes.size(), message)) {
            return false;
        }
    }
    return true;
}

bool ListPackLevels(PackRecord& record, const WCHAR* path) {
    record.context.Close();
    record.folder.Empty();
    record.title.Empty();
    record.id.Empty();
    record.edition = Edition();
    record.levels.clear();

    CTString message;
    if (!OpenPackPath(record.context, path, message)) return false;
    record.folder = record.context.folder;
    record.levels.reserve(record.context.names.size());

    std::vector<uint8_t> bytes;  // one buffer for every level's text
    // A folder pack's levels are opened through the folder, opened once; an archive's through its file.
    PackOpenedForReads opened(record.context);
    for (const CTString& name : record.context.names) {
        if (!EndsWithNoCase(name.View(), u".fyq.json")) continue;
        if (!ReadPackEntry(record.context, name.c_str(), bytes, message, &opened)) continue;
        JsonDocument document;
        std::string parseMessage;
        // The listing shows the header; the grid, most of the file, is read when the level is opened.
        // The entities are only counted, from their text as the one walk over the document found it.
        MemberSpans entitiesText{kEntitiesMember[0], {}, false};
        if (!ParseJsonMembers(AsText(bytes), kListedMembers, document, parseMessage, &entitiesText)) continue;
        if (GetUtf8StringOr(document, "format", "") != "fyq-level") continue;

        LevelSummary summary;
        summary.path = record.context.isFile ? name : JoinPath(record.folder, name.c_str());
        summary.file = name;
        summary.name = GetStringOr(document, "name", u"untitled");
        summary.id = GetStringOr(document, "id", u"");
        summary.tileset = GetStringOr(document, "tileset", u"classic");
        summary.description = GetStringOr(document, "description", u"");
        summary.coop = GetUtf8StringOr(document, "mode", "") == "coop";
        if (!entitiesText.escapedNames) {
            bool valid = true;
            // The last member of the name counts.
            for (const std::string_view span : entitiesText.values) {
                if (CountEntitiesText(span, summary.ships, summary.drums)) continue;
                EntityCounter counter;
                valid = valid && JsonDocument::sax_parse(span.begin(), span.end(), &counter,
                                                         nlohmann::detail::input_format_t::json, true, false);
                // A value that is no array counts nothing.
                const bool array = !span.empty() && span.front() == '[';
                summary.ships = array ? counter.ships : 0;
                summary.drums = array ? counter.drums : 0;
            }
            if (!valid) continue;  // the parser refuses such a level
        } else {
            JsonDocument entitiesOnly;
            if (!ParseJsonMembers(AsText(bytes), kEntitiesMember, entitiesOnly, parseMessage)) continue;
            if (const JsonDocument* entities = FindMember(entitiesOnly, "entities"); entities && entities->is_array()) {
                for (const JsonDocument& element : *entities) {
                    if (!element.is_object()) continue;
                    const std::string type = GetUtf8StringOr(element, "type", "");
                    if (type == "ship") ++summary.ships;
                    if (type == "drum") ++summary.drums;
                }
            }
        }
        if (const JsonDocument* edition = FindMember(document, "edition"); edition && edition->is_string()) {
            ParseEdition(edition->get_ref<const std::string&>(), summary.edition);
        }
        if (summary.id.IsEmpty()) summary.id = LevelIdFromName(summary.name);
        if (const JsonDocument* size = FindMember(document, "size"); size && size->is_array() && size->size() >= 2) {
            summary.width = GetIntOr((*size)[0], 0);
            summary.height = GetIntOr((*size)[1], 0);
        }
        record.levels.push_back(std::move(summary));
    }

    ReadPackManifest(record);
    if (record.id.IsEmpty() && !record.title.IsEmpty()) record.id = LevelIdFromName(record.title);
    if (record.id.IsEmpty()) {
        std::u16string base(record.context.path.View());
        const size_t slash = base.find_last_of(u"/\\");
        if (slash != std::u16string::npos) base.erase(0, slash + 1);
        const size_t point = base.rfind(u'.');
        if (point != std::u16string::npos && point > 0) base.erase(point);
        record.id = LevelIdFromName(CTString(base.c_str()));
    }
    return !record.levels.empty();
}

void ReadPackManifest(PackRecord& record) {
    const PackContext& context = record.context;
    if (!context.open) return;
    std::vector<uint8_t> bytes;
    CTString message;
    if (context.isFile) {
        if (!ReadPackEntry(context, u"pack.json", bytes, message)) return;
    } else {
        if (!ReadFileBytes(JoinPath(context.folder, u"pack.json").c_str(), bytes, message)) return;
    }
    JsonDocument manifest;
    std::string parseMessage;
    if (!ParseJsonText(AsText(bytes), manifest, parseMessage)) return;

    record.title = GetStringOr(manifest, "title", u"");
    record.id = GetStringOr(manifest, "id", u"");
    if (const JsonDocument* edition = FindMember(manifest, "edition"); edition && edition->is_string()) {
        ParseEdition(edition->get_ref<const std::string&>(), record.edition);
    }
    const JsonDocument* order = FindMember(manifest, "levels");
    if (order == nullptr || !order->is_array()) return;
    std::vector<bool> taken(record.levels.size(), false);
    std::vector<LevelSummary> ordered;
    ordered.reserve(record.levels.size());
    for (const JsonDocument& element : *order) {
        if (!element.is_string()) continue;
        const CTString wanted = Utf8ToWide(element.get_ref<const std::string&>());
        for (size_t i = 0; i < record.levels.size(); ++i) {
            if (!taken[i] && record.levels[i].id.View() == wanted.View()) {
                taken[i] = true;
                ordered.push_back(std::move(record.levels[i]));
                break;
            }
        }
    }
    for (size_t i = 0; i < record.levels.size(); ++i) {
        if (!taken[i]) ordered.push_back(std::move(record.levels[i]));
    }
    record.levels = std::move(ordered);
}

bool ReadPackLevel(const PackRecord& record, const LevelSummary& summary, Level& level, CTString& message) {
    std::vector<uint8_t> bytes;
    if (!ReadPackEntry(record.context, summary.file.c_str(), bytes, message)) return false;
    return LevelFromText(level, AsText(bytes), summary.path.c_str(), message);
}
