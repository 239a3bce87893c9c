/*
 * Turns the server's JSON pack objects into RepositoryPack records and checks downloaded bytes
 * against such a record. ParsePackList reads each array element through ParsePackObject, which
 * insists on an id, a revision and a possible size but lets the optional members fall back to
 * empty values. CheckDownloadedPack later relies on the size and revision kept in the record, and
 * EntryDiffersFromListing compares single entries with its file list. The functions share no state
 * beyond the records passed to them.
 */
#include "online/RepositoryPack.h"

#include <utility>

#include "content/CanonicalPack.h"
#include "foundation/ShownText.h"
#include "online/PackApproval.h"

namespace {

Edition ReadEditionMember(const JsonDocument& object, const char* name) {
    Edition edition;
    const JsonDocument* member = FindMember(object, name);
    if (member != nullptr && member->is_string()) ParseEdition(member->get_ref<const std::string&>(), edition);
    return edition;
}

// Missing, negative, fractional and non-number members all come back as 0. ParsePackObject refuses
// that as a pack size, while a listed file simply keeps it.
uint64_t ReadUnsignedMember(const JsonDocument& object, const char* name) {
    const JsonDocument* member = FindMember(object, name);
    if (member != nullptr && member->is_number_unsigned()) return member->get<uint64_t>();
    return 0;
}

ByteVector ReadBase64Member(const JsonDocument& object, const char* name) {
    ByteVector bytes;
    const JsonDocument* member = FindMember(object, name);
    // A failed decode may have left some bytes behind; clearing them makes empty the one answer
    // for both missing and unreadable.
    if (member != nullptr && member->is_string() && !DecodeBase64Url(member->get_ref<const std::string&>(), bytes))
        bytes.clear();
    return bytes;
}

// A value that is no object gives an empty level, which the caller still appends, so positions in
// the list match the server's array.
ListedLevel ReadListedLevel(const JsonDocument& value) {
    ListedLevel level;
    if (!value.is_object()) return level;
    level.id = GetStringOr(value, "id", u"");
    level.name = ShownText(GetStringOr(value, "name", u"").View());
    level.edition = ReadEditionMember(value, "edition");
    const JsonDocument* coop = FindMember(value, "coop");
    level.coop = coop != nullptr && coop->is_boolean() && coop->get<bool>();
    return level;
}

ListedFile ReadListedFile(const JsonDocument& value) {
    ListedFile file;
    if (!value.is_object()) return file;
    // Kept as received, without ShownText, because FindListedFile compares it exactly with the
    // names of pack entries.
    file.name = GetStringOr(value, "name", u"");
    file.sha256 = GetUtf8StringOr(value, "sha256", "");
    file.size = ReadUnsignedMember(value, "size");
    return file;
}

}  // namespace

RepositoryPack::RepositoryPack(RepositoryPack&& other) noexcept { *this = std::move(other); }

RepositoryPack& RepositoryPack::operator=(RepositoryPack&& other) noexcept {
    // Without this test a self-move would reach the clear calls below and wipe the record's own
    // lists.
    if (this == &other) return *this;
    // The CTString members are copied, so the source keeps its id and title, while its lists and
    // approval bytes end up empty. A new field must be added here as well, since the move
    // constructor also uses this operator.
    id = other.id;
    title = other.title;
    author = other.author;
    authorPlayer = std::move(other.authorPlayer);
    edition = other.edition;
    tilesetEdition = other.tilesetEdition;
    revision = std::move(other.revision);
    size = other.size;
    published = other.published;
    notes = other.notes;
    approvalKey = std::move(other.approvalKey);
    approvalSignature = std::move(other.approvalSignature);
    levels = std::move(other.levels);
    files = std::move(other.files);
    other.approvalKey.clear();
    other.approvalSignature.clear();
    other.levels.clear();
    other.files.clear();
    return *this;
}

// The record is reset first, so nothing from an earlier use survives; after a failure it may be
// partly filled and should not be used.
bool ParsePackObject(const JsonDocument& value, RepositoryPack& record, CTString& message) {
    record = RepositoryPack();
    if (!value.is_object()) {
        message = u"a pack in the server's answer is not an object";
        return false;
    }
    record.id = GetStringOr(value, "id", u"");
    record.title = ShownText(GetStringOr(value, "title", u"").View());
    record.author = ShownText(GetStringOr(value, "author", u"").View());
    record.authorPlayer = GetUtf8StringOr(value, "author_player", "");
    record.revision = GetUtf8StringOr(value, "revision", "");
    record.published = ShownText(GetStringOr(value, "published", u"").View());
    record.notes = ShownText(GetStringOr(value, "notes", u"").View(), kShownNotesUnits);
    record.edition = ReadEditionMember(value, "edition");
    record.tilesetEdition = ReadEditionMember(value, "tileset_edition");
    if (record.id.IsEmpty() || !IsDigestHex(record.revision)) {
        message = u"a pack in the server's answer has no id or no revision";
        return false;
    }
    record.size = ReadUnsignedMember(value, "size");
    if (record.size < 1 || record.size > kMaxPublishedPackBytes) {
        message = u"a pack in the server's answer is an impossible size";
        return false;
    }
    const JsonDocument* approval = FindMember(value, "approval");
    // A missing or malformed approval does not fail the parse. The byte vectors stay empty, and
    // approval is judged only when CheckDownloadedPack calls VerifyApproval.
    if (approval != nullptr && approval->is_object()) {
        record.approvalKey = ReadBase64Member(*approval, "key");
        record.approvalSignature = ReadBase64Member(*approval, "signature");
    }
    const JsonDocument* levels = FindMember(value, "levels");
    if (levels != nullptr && levels->is_array()) {
        for (const JsonDocument& element : *levels) {
            if (record.levels.size() >= kMaxListedLevels) break;
            record.levels.push_back(ReadListedLevel(element));
        }
    }
    const JsonDocument* files = FindMember(value, "files");
    if (files != nullptr && files->is_array()) {
        for (const JsonDocument& element : *files) {
            // Files past the first 96 are dropped without an error, so EntryDiffersFromListing
            // later reports an entry of such a name as different.
            if (record.files.size() >= kMaxListedFiles) break;
            record.files.push_back(ReadListedFile(element));
        }
    }
    return true;
}

bool ParsePackList(std::string_view answer, const char* memberName, std::vector<RepositoryPack>& records,
                   CTString& message) {
    records.clear();
    JsonDocument document;
    std::string parseMessage;
    const JsonDocument* list = nullptr;
    if (ParseJsonText(answer, document, parseMessage)) list = FindMember(document, memberName);
    if (list == nullptr || !list->is_array()) {
        message = u"the server's list of packs could not be read";
        return false;
    }
    for (const JsonDocument& element : *list) {
        RepositoryPack record;
        CTString ignored;
        // One bad element costs only itself, and its message is dropped. An array in which every
        // element fails still returns true, with records empty.
        if (ParsePackObject(element, record, ignored)) records.push_back(std::move(record));
    }
    return true;
}

// The messages are fragments starting with "it is", for the caller to build a sentence around: 10
// bytes against a listed 12 gives "it is 10 bytes, and the server said 12".
bool CheckDownloadedPack(const RepositoryPack& record, const uint8_t* bytes, uint64_t size,
                         const CTString& serverAddress, CTString& message) {
    if (size != record.size) {
        message.Format(u"it is %I64u bytes, and the server said %I64u", size, record.size);
        return false;
    }
    std::string hex = Sha256Hex(bytes, size);
    // VerifyApproval receives the record and not the bytes, so this match is what ties the
    // approved revision to the bytes in hand. An empty hash counts as a failure, not as a value to
    // compare.
    if (hex.empty() || hex != record.revision) {
        message = u"it is not the revision the server named";
        return false;
    }
    if (!VerifyApproval(record, serverAddress, message)) return false;
    if (!IsCanonicalPack(bytes, size)) {
        message = u"it is not a pack as the repository keeps one";
        return false;
    }
    return true;
}

// The pointer leads into record->files and holds only while that vector is neither changed nor
// destroyed.
const ListedFile* FindListedFile(const RepositoryPack* record, const CTString& name) {
    if (record == nullptr) return nullptr;
    for (const ListedFile& file : record->files) {
        if (file.name.View() == name.View()) return &file;
    }
    return nullptr;
}

// A null record lists nothing, so every entry then counts as different.
bool EntryDiffersFromListing(const PackEntry& entry, const RepositoryPack* record) {
    const ListedFile* file = FindListedFile(record, entry.name);
    if (file == nullptr) return true;
    return Sha256Hex(entry.bytes.data(), entry.bytes.size()) != file->sha256;
}
