/*
 * Works out which members of a pack need a raised edition before a new revision goes out, and
 * rewrites just those. PlanEditions compares the entries with the previous revision's listing and
 * makes a row for each level, one for the tileset and one for the manifest, with PlannedEdition
 * choosing the number. ApplyEditions then passes each member whose edition moves through
 * SetMemberEdition. It relies on the current editions noted in the plan, so the plan must come
 * from the same entries.
 */
#include "online/PackEditions.h"

#include <string>
#include <string_view>

#include "content/Level.h"
#include "content/LevelDocument.h"
#include "content/Tileset.h"
#include "content/TilesetDocument.h"
#include "foundation/JsonLayer.h"
#include "online/PublishedPack.h"
#include "online/RepositoryPack.h"
#include "platform/Text.h"

namespace {

// The view borrows the bytes, so the vector must outlive it.
std::string_view TextOf(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool Above(const Edition& a, const Edition& b) {
    return a.major > b.major || (a.major == b.major && a.minor > b.minor);
}

void SetOut(std::vector<uint8_t>& out, const std::string& text) { out.assign(text.begin(), text.end()); }

}  // namespace

// A changed member that was listed must end above its listed edition: with 1.4 listed, a current
// 1.4 or 1.2 becomes 1.5, while a current 2.0 is high enough and stays. One without a usable
// listed edition keeps its own, or starts at 1.0 when its major is below 1.
Edition PlannedEdition(bool changed, bool isNew, const Edition& previous, const Edition& current) {
    if (!changed) return current;
    if (isNew || previous.major < 1) {
        if (current.major < 1) {
            Edition first;
            first.Set(1, 0);
            return first;
        }
        return current;
    }
    if (!Above(current, previous)) {
        Edition raised;
        raised.Set(previous.major, previous.minor + 1);
        return raised;
    }
    return current;
}

Edition ReadLevelEdition(const PackEntry& entry, CTString* label) {
    Level level;
    CTString message;
    if (!LevelFromText(level, TextOf(entry.bytes), entry.name.c_str(), message)) return Edition();
    if (label != nullptr) *label = level.header.name;
    return level.header.edition;
}

Edition ReadDocumentEdition(const PackEntry* entry) {
    Edition edition;
    if (entry == nullptr) return edition;
    JsonDocument document;
    std::string message;
    if (!ParseJsonText(TextOf(entry->bytes), document, message) || !document.is_object()) return edition;
    const JsonDocument* member = FindMember(document, "edition");
    if (member != nullptr && member->is_string()) ParseEdition(member->get_ref<const std::string&>(), edition);
    return edition;
}

void PlanEditions(const std::vector<PackEntry>& entries, const RepositoryPack* previous,
                  std::vector<EditionPlan>& plan) {
    plan.clear();
    for (const PackEntry& entry : entries) {
        if (!NameEndsWith(entry, u".fyq.json")) continue;
        EditionPlan row;
        row.file = entry.name;
        row.current = ReadLevelEdition(entry, &row.label);
        row.isNew = FindListedFile(previous, entry.name) == nullptr;
        row.changed = EntryDiffersFromListing(entry, previous);
        if (previous != nullptr) {
            // The listing names levels by id alone, so the extension is added before comparing: id
            // a matches the entry a.fyq.json.
            for (const ListedLevel& level : previous->levels) {
                CTString file = level.id;
                file.Append(u".fyq.json");
                if (file == entry.name) {
                    row.previous = level.edition;
                    break;
                }
            }
        }
        row.planned = PlannedEdition(row.changed, row.isNew, row.previous, row.current);
        plan.push_back(row);
    }

    EditionPlan tileset;
    tileset.file = u"classic.tiles.json";
    tileset.label = u"the tileset";
    tileset.current = ReadDocumentEdition(FindPackEntry(entries, u"classic.tiles.json"));
    tileset.isNew = previous == nullptr;
    if (previous != nullptr) tileset.previous = previous->tilesetEdition;
    // Pictures carry no edition of their own, so one that differs from the listing counts as a
    // change of the tileset.
    for (const PackEntry& entry : entries) {
        if ((entry.name == u"classic.tiles.json" || NameEndsWith(entry, u".png")) &&
            EntryDiffersFromListing(entry, previous))
            tileset.changed = true;
    }
    if (previous == nullptr) tileset.changed = true;
    if (previous != nullptr) {
        // The loop above sees only entries that are present, so a picture dropped since the
        // previous revision has to be found from the old listing. The length test keeps substr
        // from starting past the end of a short name.
        for (const ListedFile& file : previous->files) {
            const std::u16string_view name = file.name.View();
            if (name.size() >= 4 && name.substr(name.size() - 4) == u".png" &&
                FindPackEntry(entries, file.name.c_str()) == nullptr)
                tileset.changed = true;
        }
    }
    tileset.planned = PlannedEdition(tileset.changed, tileset.isNew, tileset.previous, tileset.current);
    plan.push_back(tileset);

    EditionPlan manifest;
    manifest.file = u"pack.json";
    manifest.label = u"the pack";
    manifest.current = ReadDocumentEdition(FindPackEntry(entries, u"pack.json"));
    manifest.isNew = previous == nullptr;
    if (previous != nullptr) manifest.previous = previous->edition;
    // The manifest counts as changed even if no other member did, so a pack listed at 1.4 goes to
    // at least 1.5.
    manifest.changed = true;
    manifest.planned = PlannedEdition(true, manifest.isNew, manifest.previous, manifest.current);
    plan.push_back(manifest);
}

bool SetMemberEdition(const CTString& file, const std::vector<uint8_t>& bytes, const Edition& edition,
                      std::vector<uint8_t>& out, CTString& message) {
    const std::u16string_view name = file.View();
    if (name.size() >= 9 && name.substr(name.size() - 9) == u".fyq.json") {
        Level level;
        if (!LevelFromText(level, TextOf(bytes), file.c_str(), message)) return false;
        level.header.edition = edition;
        // The level is parsed and written out again whole, so the new bytes are WriteLevel's and
        // may differ from the old in more than the edition.
        SetOut(out, DumpJsonText(WriteLevel(level)));
        return true;
    }
    if (file == u"classic.tiles.json") {
        Tileset tileset;
        if (!TilesetFromText(tileset, TextOf(bytes), file.c_str(), message)) return false;
        tileset.edition = edition;
        JsonDocument document;
        WriteTileset(tileset, document);
        SetOut(out, DumpJsonText(document));
        return true;
    }
    if (file == u"pack.json") {
        JsonDocument document;
        std::string parseMessage;
        if (!ParseJsonText(TextOf(bytes), document, parseMessage) || !document.is_object()) {
            message = u"pack.json could not be read";
            return false;
        }
        SetEditionMember(document, JsonDocument(edition.ToText()), HasMember(document, "title") ? "title" : "id");
        SetOut(out, DumpJsonText(document));
        return true;
    }
    message.Format(u"%s carries no edition", file.c_str());
    return false;
}

bool ApplyEditions(std::vector<PackEntry>& entries, const std::vector<EditionPlan>& plan, CTString& message) {
    for (const EditionPlan& row : plan) {
        // An edition that stays put skips the rewrite, which keeps the member's bytes exactly as
        // they were.
        if (row.planned.major == row.current.major && row.planned.minor == row.current.minor) continue;
        PackEntry* entry = FindPackEntry(entries, row.file.c_str());
        // The tileset and manifest rows are planned even when their entries are absent, so a row
        // can name a member the pack lacks. Rows before it may already have been rewritten when
        // this returns false.
        if (entry == nullptr) {
            message.Format(u"%s is not in the pack", row.file.c_str());
            return false;
        }
        std::vector<uint8_t> rewritten;
        if (!SetMemberEdition(row.file, entry->bytes, row.planned, rewritten, message)) return false;
        // Copied first because entry points into the vector that AddPackEntry is about to change.
        const CTString name = entry->name;
        AddPackEntry(entries, name.c_str(), rewritten.data(), rewritten.size());
    }
    return true;
}
