#include "content/OpenPacks.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "content/LevelDocument.h"
#include "content/LevelHeaderText.h"
#include "content/LevelModelText.h"
#include "content/LevelReach.h"
#include "content/RawFiles.h"
#include "foundation/JsonLayer.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Pages.h"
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
// The most of a listed member's text parsed: a string cut there still reads as longer than any
// text a level or pack may give (an escape takes at most six bytes for one).
constexpr size_t kListedValueBytes = 8 * (kLevelMostDescriptionBytes + 1);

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

// A walk by the parser's events that keeps how deep it is and passes every value over; a
// handler takes what it wants of them.
struct DepthWalk {
    using Json = JsonDocument;
    int32_t depth = 0;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool key(Json::string_t&) { return true; }
    bool start_object(std::size_t) {
        ++depth;
        return true;
    }
    bool end_object() {
        --depth;
        return true;
    }
    bool start_array(std::size_t) {
        ++depth;
        return true;
    }
    bool end_array() {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

// Counts the ships and drums of an "entities" value as the parser reads it (each object's last
// "type" member, when a string), without building it; false when it is not valid JSON.
struct EntityCounter : DepthWalk {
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
    bool start_array(std::size_t size) {
        if (typeNext) type.clear();
        typeNext = false;
        return DepthWalk::start_array(size);
    }
};

// What a listing reads of an archive, by the entries' names: what a damaged one would make of the
// pack is seen as it opens.
enum ListedEntry : uint8_t { kNotListed = 0, kListedLevel = 1, kListedManifest = 2, kListedTileset = 3 };

uint8_t MarkListedEntry(std::u16string_view name) {
    if (EndsWithNoCase(name, u".fyq.json")) return kListedLevel;
    constexpr std::u16string_view kManifest = u"pack.json";
    constexpr std::u16string_view kTileset = u"classic.tiles.json";
    if (name.size() == kManifest.size() && EndsWithNoCase(name, kManifest)) return kListedManifest;
    if (name.size() == kTileset.size() && EndsWithNoCase(name, kTileset)) return kListedTileset;
    return kNotListed;
}

// Whether a listing reads entry at: one of its kinds, no larger than a document may be, as
// loading it would read it, and the first of its name (a look-up finds that one: the others are
// never read).
bool IsReadByListing(const PackFileIndex& archive, size_t at) {
    const PackEntryPlace& entry = archive.entries[at];
    return entry.mark != kNotListed && entry.size <= kMaxDocumentBytes && archive.FirstAlike(at) == at;
}

void SayTooManyLevels(const WCHAR* shown, CTString& message) {
    message.Format(u"%s holds more than %d levels, the most a pack may hold", shown, kPackMostLevels);
}

void SayTooMuchToList(const WCHAR* shown, CTString& message) {
    message.Format(u"%s holds more than %d MiB of levels, the most a pack may hold", shown,
                   static_cast<int32_t>(kPackMostListedBytes >> 20));
}

// Whether what a listing reads of the archive, as its index says, comes to no more than a pack's
// may: a pack's listing costs a fraction of a second, whatever its levels hold.
bool ListedBytesFit(const PackFileIndex& archive, const WCHAR* shown, CTString& message) {
    uint64_t total = 0;
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        if (IsReadByListing(archive, i)) total += archive.entries[i].size;
    }
    if (total <= kPackMostListedBytes) return true;
    SayTooMuchToList(shown, message);
    return false;
}

// Checks each entry a listing reads, one at a time; none is kept.
bool ListedEntriesAreWhole(const PackFileIndex& archive, CTString& message) {
    PackFileReader reader(archive);
    PagedEntryBytes scratch;
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        if (IsReadByListing(archive, i) && !reader.Check(i, scratch, message)) return false;
    }
    return true;
}

template <typename Bytes>
std::string_view AsText(const Bytes& bytes) {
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
    if (isFile) return archive.Find(name);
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

namespace {

// Archive indexes that an opening let go with KeepArchiveIndex, each the index of its file as it
// was then: the next opening of the same file, unchanged, takes it instead of reading the index
// again (the search list's merge opens every pack the catalogue opens next).
struct KeptIndexes {
    std::mutex lock;
    std::vector<PackFileIndex> kept;
};

KeptIndexes& Kept() {
    static KeptIndexes kept;
    return kept;
}

// The index kept for path, when the file there is still the one it was read from.
bool TakeKeptIndex(const CTString& path, PackFileIndex& index) {
    KeptIndexes& keep = Kept();
    const std::lock_guard<std::mutex> hold(keep.lock);
    const auto found = std::find_if(keep.kept.begin(), keep.kept.end(),
                                    [&path](const PackFileIndex& kept) { return kept.path == path; });
    if (found == keep.kept.end()) return false;
    PackFileIndex kept = std::move(*found);
    keep.kept.erase(found);
    const plat::fs::File file = plat::fs::OpenRead(path.View());
    const plat::fs::File::Stamp now = file.IsOpen() ? file.GetStamp() : plat::fs::File::Stamp();
    if (!now.Valid() || !kept.stamp.Valid() || now != kept.stamp) return false;
    index = std::move(kept);
    return true;
}

// OpenPackPath, the archive's listed entries checked only when checkListed is set: a listing
// checks them as it reads them.
bool OpenPack(PackContext& context, const WCHAR* path, CTString& message, bool checkListed) {
    context.Close();
    message.Empty();
    if (path == nullptr || path[0] == 0) {
        message = u"no path was given";
        return false;
    }
    const std::u16string trimmed = WithoutTrailingSeparators(path);
    const CTString stored(trimmed.c_str());
    if (trimmed.size() > 7 && EndsWithNoCase(trimmed, u".fyqpack")) {
        if (!TakeKeptIndex(stored, context.archive) &&
            !LoadPackFileIndex(context.archive, stored.c_str(), message, MarkListedEntry)) {
            context.Close();
            return false;
        }
        context.open = true;
        context.isFile = true;
        context.path = stored;
        if (!ListedBytesFit(context.archive, stored.c_str(), message) ||
            (checkListed && !ListedEntriesAreWhole(context.archive, message))) {
            context.Close();
            return false;
        }
        return true;
    }
    if (plat::fs::GetAttributes(trimmed).isDir) {
        std::vector<plat::fs::DirEntry> items;
        if (!plat::fs::List(trimmed, u"*", items, plat::fs::ListSizes::kLeftOut)) {
            message.Format(u"%s could not be listed", stored.c_str());
            return false;
        }
        for (const plat::fs::DirEntry& item : items) {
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

}  // namespace

bool OpenPackPath(PackContext& context, const WCHAR* path, CTString& message) {
    return OpenPack(context, path, message, true);
}

void KeepArchiveIndex(PackContext& context) {
    if (!context.open || !context.isFile) return;
    constexpr size_t kMostKept = 256;
    KeptIndexes& keep = Kept();
    {
        const std::lock_guard<std::mutex> hold(keep.lock);
        std::erase_if(keep.kept, [&context](const PackFileIndex& kept) { return kept.path == context.archive.path; });
        if (keep.kept.size() >= kMostKept) keep.kept.erase(keep.kept.begin());
        keep.kept.push_back(std::move(context.archive));
    }
    context.Close();
}

void ForgetKeptArchiveIndexes() {
    KeptIndexes& keep = Kept();
    const std::lock_guard<std::mutex> hold(keep.lock);
    keep.kept = std::vector<PackFileIndex>();
}

PackOpenedForReads::PackOpenedForReads(const PackContext& context) {
    if (!context.open) return;
    if (context.isFile) archive_ = std::make_unique<PackFileReader>(context.archive);
    else folder_ = std::make_unique<plat::fs::Folder>(context.folder.View());
}

PackOpenedForReads::~PackOpenedForReads() = default;

bool ReadPackEntry(const PackContext& context, const WCHAR* name, std::vector<uint8_t>& bytes, CTString& message,
                   PackOpenedForReads* opened, const ReadBound& most) {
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
        if (context.archive.entries[static_cast<size_t>(at)].size > most.bytes) {
            SayTooLarge(shown, most.bytes, most.what, message);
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
    const CTString path = JoinPath(context.folder, name);
    const bool read = opened != nullptr && opened->folder_ && opened->folder_->IsOpen()
                          ? ReadFileBytes(*opened->folder_, name, path.c_str(), bytes, message, most)
                          : ReadFileBytes(path.c_str(), bytes, message, most);
    return read;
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

namespace {

// The summary of a level file of the pack from its bytes; false when a listing leaves it out
// (not a level document, or not one the parser takes), or refuses it for a text too long: then
// refusal.why says so and the rest of refusal what of the level may be shown.
bool SummariseLevel(const PackRecord& record, const CTString& name, std::string_view text,
                    LevelSummary& summary, RefusedLevelFile& refusal) {
    JsonDocument document;
    std::string parseMessage;
    // The listing shows the header; the grid, most of the file, is read when the level is opened.
    // The entities are only counted, from their text as the one walk over the document found it.
    // A text longer than a level's may be is parsed no further than tells it is.
    MemberSpans entitiesText{kEntitiesMember[0], {}};
    if (!ParseJsonMembers(text, kListedMembers, document, parseMessage, &entitiesText, kListedValueBytes))
        return false;
    if (GetUtf8StringOr(document, "format", "") != "fyq-level") return false;

    summary.path = record.context.isFile ? name : JoinPath(record.folder, name.c_str());
    summary.file = name;
    summary.name = GetStringOr(document, "name", u"untitled");
    summary.id = GetStringOr(document, "id", u"");
    summary.tileset = GetStringOr(document, "tileset", u"classic");
    summary.description = GetStringOr(document, "description", u"");
    summary.coop = GetUtf8StringOr(document, "mode", "") == "coop";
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
    if (!valid) return false;  // the parser refuses such a level
    if (const JsonDocument* edition = FindMember(document, "edition"); edition && edition->is_string()) {
        ParseEdition(edition->get_ref<const std::string&>(), summary.edition);
    }
    if (summary.id.IsEmpty()) summary.id = LevelIdFromName(summary.name);
    if (const JsonDocument* size = FindMember(document, "size"); size && size->is_array() && size->size() >= 2) {
        summary.width = GetIntOr((*size)[0], 0);
        summary.height = GetIntOr((*size)[1], 0);
    }
    // A level loading would refuse for a text too long is not listed: it would be held as long as
    // the game runs. It is told where it would be, by its texts that are not too long.
    CTString why;
    const std::pair<const char*, const CTString*> texts[] = {
        {"name", &summary.name}, {"id", &summary.id}, {"description", &summary.description}, {"tileset", &summary.tileset}};
    for (const auto& [member, text] : texts) {
        if (CheckHeaderText(summary.path.c_str(), member, *text, why)) continue;
        CTString line;
        line.Format(u"FYQ: not listing %s\n", why.c_str());
        plat::DebugOutput(line.View());
        CTString unused;
        refusal.file = name;
        refusal.name = CheckHeaderText(nullptr, "name", summary.name, unused) ? summary.name : name;
        if (CheckHeaderText(nullptr, "id", summary.id, unused)) refusal.id = summary.id;
        refusal.why = why;
        summary = LevelSummary();
        return false;
    }
    return true;
}

void ForgetTheOpening(PackRecord& record) {
    record.context.Close();
    record.folder.Empty();
    record.levels.clear();
    record.refusedLevels.clear();
}

// Whether the pack may list one more level; false, saying so, when it holds more than a pack may.
// Refused levels count: each is held, and shown, as a listed one is.
bool ListedOneMore(const PackRecord& record, CTString& message) {
    if (record.levels.size() + record.refusedLevels.size() < static_cast<size_t>(kPackMostLevels)) return true;
    SayTooManyLevels(record.context.path.c_str(), message);
    return false;
}

// Puts the summaries in the order the manifest's "levels" value names their ids, those it names
// first, each id taking the first summary not yet taken that has it; the rest keep their order.
// The value is read one element at a time: a manifest may name millions.
struct LevelOrder : DepthWalk {
    std::vector<LevelSummary>& levels;
    std::unordered_map<std::u16string, std::vector<size_t>> untaken;  // by id, in their order
    std::unordered_map<std::u16string, size_t> next;
    std::vector<bool> taken;
    std::vector<LevelSummary> ordered;

    explicit LevelOrder(std::vector<LevelSummary>& summaries) : levels(summaries), taken(summaries.size(), false) {
        for (size_t i = 0; i < levels.size(); ++i) untaken[std::u16string(levels[i].id.View())].push_back(i);
        ordered.reserve(levels.size());
    }
    void Name(const std::string& id) {
        const CTString wanted = Utf8ToWide(id);
        const std::u16string key(wanted.View());
        const auto found = untaken.find(key);
        if (found == untaken.end()) return;
        size_t& at = next[key];
        if (at >= found->second.size()) return;
        const size_t i = found->second[at++];
        taken[i] = true;
        ordered.push_back(std::move(levels[i]));
    }
    void Finish() {
        for (size_t i = 0; i < levels.size(); ++i) {
            if (!taken[i]) ordered.push_back(std::move(levels[i]));
        }
        levels = std::move(ordered);
    }

    bool string(Json::string_t& text) {
        if (depth == 1) Name(text);
        return true;
    }
};

constexpr std::string_view kManifestMembers[] = {"title", "id", "edition"};

// The manifest's title, id and edition, and its "levels" value, from its text; false when it
// is not a JSON object. What else it holds is only walked over, and a text longer than a pack's
// may be parsed no further than tells it is.
bool ReadManifestText(std::string_view text, JsonDocument& head, MemberSpans& levels) {
    std::string parseMessage;
    return ParseJsonMembers(text, kManifestMembers, head, parseMessage, &levels, kListedValueBytes);
}

// The manifest's title and id, no longer than a pack's may be; false, in words naming the pack,
// when one is longer: the pack is held as long as the game runs, and its title shown.
bool ManifestTexts(const JsonDocument& manifest, const CTString& pack, CTString& id, CTString& title,
                   CTString& message) {
    id = GetStringOr(manifest, "id", u"");
    title = GetStringOr(manifest, "title", u"");
    for (const auto& [member, text] : {std::pair<const char*, const CTString*>{"title", &title}, {"id", &id}}) {
        if (plat::Utf16ToUtf8(text->View()).size() <= static_cast<size_t>(kLevelMostTextBytes)) continue;
        message.Format(u"%s has a manifest whose \"%S\" is longer than %d bytes", pack.c_str(), member,
                       kLevelMostTextBytes);
        id.Empty();
        title.Empty();
        return false;
    }
    return true;
}

bool ApplyManifest(PackRecord& record, std::string_view text, CTString& message) {
    JsonDocument manifest;
    MemberSpans order{"levels", {}};
    if (!ReadManifestText(text, manifest, order)) return true;
    if (!ManifestTexts(manifest, record.context.path, record.id, record.title, message)) return false;
    if (const JsonDocument* edition = FindMember(manifest, "edition"); edition && edition->is_string()) {
        ParseEdition(edition->get_ref<const std::string&>(), record.edition);
    }
    // The last member of the name counts, as the parser reads it.
    if (order.values.empty()) return true;
    const std::string_view value = order.values.back();
    if (value.empty() || value.front() != '[') return true;
    LevelOrder reorder(record.levels);
    JsonDocument::sax_parse(value.begin(), value.end(), &reorder, nlohmann::detail::input_format_t::json, true, false);
    reorder.Finish();
    return true;
}

}  // namespace

bool ReadPackManifestText(std::string_view text, CTString& id, CTString& title, Edition& edition) {
    JsonDocument manifest;
    MemberSpans unused{"", {}};
    if (!ReadManifestText(text, manifest, unused)) return false;
    CTString message;
    if (!ManifestTexts(manifest, CTString(), id, title, message)) return false;
    if (const JsonDocument* value = FindMember(manifest, "edition"); value && value->is_string())
        ParseEdition(value->get_ref<const std::string&>(), edition);
    return true;
}

bool ListPackLevels(PackRecord& record, const WCHAR* path, CTString* why) {
    record.context.Close();
    record.folder.Empty();
    record.title.Empty();
    record.id.Empty();
    record.edition = Edition();
    record.levels.clear();
    record.refusedLevels.clear();

    CTString message;
    if (!OpenPack(record.context, path, message, false)) {
        if (why) *why = message;
        return false;
    }
    record.folder = record.context.folder;

    // One buffer for every level's text: an archive's entries on pages of their own (text), a
    // folder's files (bytes).
    PagedEntryBytes text;
    std::vector<uint8_t> bytes;
    PagedEntryBytes manifest;
    bool manifestRead = false;
    if (record.context.isFile) {
        // Every entry the listing reads is read once, in the index's order, and checked as it is:
        // a pack damaged there does not open, in the reader's words, as OpenPackPath says it.
        const PackFileIndex& archive = record.context.archive;
        PackFileReader reader(archive);
        CTString name;
        // The first entry named alike is the manifest, as a look-up of its name finds it.
        const int64_t manifestAt = archive.Find(u"pack.json");
        // The summary each level entry read made (its place in levels), or -1 when it is not one.
        std::unordered_map<size_t, int64_t> listedAt;
        for (size_t i = 0; i < archive.entries.size(); ++i) {
            const PackEntryPlace& entry = archive.entries[i];
            const size_t first = archive.FirstAlike(i);
            if (entry.mark == kListedLevel && first != i) {
                // A name spelt again lists, as a look-up of it reads, the first entry of the name:
                // its summary, under this spelling. Nothing is read again.
                const auto found = listedAt.find(first);
                if (found == listedAt.end() || found->second < 0) continue;
                if (!reader.ReadName(i, name, message) || !ListedOneMore(record, message)) {
                    ForgetTheOpening(record);
                    if (why) *why = message;
                    return false;
                }
                LevelSummary again = record.levels[static_cast<size_t>(found->second)];
                again.path = name;
                again.file = name;
                record.levels.push_back(std::move(again));
                continue;
            }
            if (!IsReadByListing(archive, i)) continue;
            if (!reader.Read(i, text, message) || (entry.mark == kListedLevel && !reader.ReadName(i, name, message))) {
                ForgetTheOpening(record);
                if (why) *why = message;
                return false;
            }
            if (static_cast<int64_t>(i) == manifestAt) {
                manifest.swap(text);
                manifestRead = true;
            }
            if (entry.mark != kListedLevel) continue;
            LevelSummary summary;
            RefusedLevelFile refusal;
            listedAt[i] = -1;
            const bool summarised = SummariseLevel(record, name, AsText(text), summary, refusal);
            if (!summarised && refusal.why.IsEmpty()) continue;
            if (!ListedOneMore(record, message)) {
                ForgetTheOpening(record);
                if (why) *why = message;
                return false;
            }
            if (!summarised) {
                record.refusedLevels.push_back(std::move(refusal));
                continue;
            }
            listedAt[i] = static_cast<int64_t>(record.levels.size());
            record.levels.push_back(std::move(summary));
        }
    } else {
        // A folder pack's levels are opened through the folder, opened once.
        PackOpenedForReads opened(record.context);
        uint64_t read = 0;
        for (const CTString& name : record.context.names) {
            if (!EndsWithNoCase(name.View(), u".fyq.json")) continue;
            if (!ReadPackEntry(record.context, name.c_str(), bytes, message, &opened, kDocumentBound)) continue;
            // A folder's files are sized as they are read: past the most, the pack is refused.
            read += bytes.size();
            if (read > kPackMostListedBytes) {
                SayTooMuchToList(record.context.path.c_str(), message);
                ForgetTheOpening(record);
                if (why) *why = message;
                return false;
            }
            LevelSummary summary;
            RefusedLevelFile refusal;
            const bool summarised = SummariseLevel(record, name, AsText(bytes), summary, refusal);
            if (!summarised && refusal.why.IsEmpty()) continue;
            if (!ListedOneMore(record, message)) {
                ForgetTheOpening(record);
                if (why) *why = message;
                return false;
            }
            if (summarised) record.levels.push_back(std::move(summary));
            else record.refusedLevels.push_back(std::move(refusal));
        }
    }

    const bool manifestFits = manifestRead ? ApplyManifest(record, AsText(manifest), message)
                                           : record.context.isFile || ReadPackManifest(record, &message);
    if (!manifestFits) {
        ForgetTheOpening(record);
        if (why) *why = message;
        return false;
    }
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

bool ReadPackManifest(PackRecord& record, CTString* why) {
    const PackContext& context = record.context;
    if (!context.open) return true;
    std::vector<uint8_t> bytes;
    CTString message;
    if (context.isFile) {
        if (!ReadPackEntry(context, u"pack.json", bytes, message, nullptr, kDocumentBound)) return true;
    } else {
        if (!ReadFileBytes(JoinPath(context.folder, u"pack.json").c_str(), bytes, message, kDocumentBound)) return true;
    }
    if (ApplyManifest(record, AsText(bytes), message)) return true;
    if (why) *why = message;
    return false;
}

bool ReadPackLevel(const PackRecord& record, const LevelSummary& summary, Level& level, CTString& message) {
    DetachedLevelFile file;
    if (!DetachLevelFile(record, summary, file, message)) {
        level.valid = false;
        return false;
    }
    return ReadDetachedLevel(file, level, message);
}

bool DetachLevelFile(const PackRecord& record, const LevelSummary& summary, DetachedLevelFile& file, CTString& message) {
    file = DetachedLevelFile();
    message.Empty();
    const PackContext& context = record.context;
    if (!context.open) {
        message = u"no pack is open";
        return false;
    }
    const WCHAR* name = summary.file.c_str();
    file.isFile = context.isFile;
    file.shown = summary.path;
    if (context.isFile) {
        const int64_t at = context.FindName(name);
        if (at < 0) {
            message.Format(u"%s is not in %s", name, context.path.c_str());
            return false;
        }
        const PackEntryPlace& place = context.archive.entries[static_cast<size_t>(at)];
        if (place.size > kMaxDocumentBytes) {
            SayDocumentTooLarge(name, message);
            return false;
        }
        file.archive.path = context.archive.path;
        file.archive.stamp = context.archive.stamp;
        file.archive.entries = {place};
        file.size = place.size;
        return true;
    }
    // A folder pack answers only for names an archive could hold, so a document cannot
    // reach files outside its pack with "../" or a path.
    if (!IsPackEntryName(name)) {
        message.Format(u"%s is not in %s", name, context.path.c_str());
        return false;
    }
    file.path = JoinPath(context.folder, name);
    file.size = plat::fs::GetAttributes(file.path.View()).size;
    return true;
}

namespace {

// A level's text from which on the memory its reading took is given back at once.
constexpr size_t kGiveBackAfterBytes = size_t(1) << 20;

}  // namespace

bool ReadDetachedLevel(const DetachedLevelFile& file, Level& level, CTString& message, const std::atomic<bool>* stop) {
    level.valid = false;
    // What a level let go before this one took is given back before the text is read beside it.
    if (file.size >= kGiveBackAfterBytes) plat::mem::GiveBackFreedMemory();
    bool taken = false;
    if (file.isFile) {
        PagedEntryBytes text;
        if (!PackFileReader(file.archive).Read(0, text, message)) return false;
        taken = LevelModelFromBytes(level, std::move(text), file.shown.c_str(), message, stop);
    } else {
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(file.path.c_str(), bytes, message, kDocumentBound)) return false;
        taken = LevelModelFromBytes(level, std::move(bytes), file.shown.c_str(), message, stop);
    }
    const bool large = file.size >= kGiveBackAfterBytes;
    // The text, and what the parser made of it, lay among the level's own small blocks: a large
    // one is given back, not kept by the allocator for as long as the level is held.
    if (large) plat::mem::GiveBackFreedMemory();
    return taken;
}
