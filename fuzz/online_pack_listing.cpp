// The pack repository's answers: a list of packs (or of one pack's revisions), and one revision
// record as fetched by its revision.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/JsonLayer.h"
#include "online/RepositoryPack.h"

namespace {

// Both parsers' records come here, so a pack in a list and a record fetched on its own answer to
// the same limits.
void CheckRecord(const RepositoryPack& record) {
    if (record.id.IsEmpty() || !IsDigestHex(record.revision)) fuzz::Broken("a record has an id and a revision");
    if (record.size < 1 || record.size > kMaxPublishedPackBytes) fuzz::Broken("a record has a possible size");
    if (record.levels.size() > kMaxListedLevels || record.files.size() > kMaxListedFiles)
        fuzz::Broken("a record lists a bounded number of levels and files");
    for (const ListedFile& file : record.files)
        if (FindListedFile(&record, file.name) == nullptr) fuzz::Broken("every listed file is found by its name");
    // The entry has a name and no bytes, and the answer is dropped: the call is made only so that
    // a fault inside it shows on a parsed record.
    PackEntry entry;
    entry.name = CTString(u"pack.json");
    EntryDiffersFromListing(entry, &record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The same bytes are read under each member name, with new records and a new message, so what
    // one reading leaves cannot satisfy the other's check.
    for (const char* member : {"packs", "revisions"}) {
        std::vector<RepositoryPack> records;
        CTString message;
        if (ParsePackList(text, member, records, message)) {
            for (const RepositoryPack& record : records) CheckRecord(record);
        } else if (message.IsEmpty() || !records.empty()) {
            fuzz::Broken("an unreadable list says so and lists nothing");
        }
    }

    JsonDocument document;
    std::string reason;
    if (!ParseJsonText(text, document, reason)) return 0;
    RepositoryPack record;
    CTString message;
    if (ParsePackObject(document, record, message)) {
        CheckRecord(record);
        // Move construction and copy assignment both run on parsed data; record is not read again
        // after the move.
        RepositoryPack moved(std::move(record));
        RepositoryPack copy;
        copy = moved;
        if (copy.revision != moved.revision || copy.files.size() != moved.files.size())
            fuzz::Broken("a copied record is the record");
    } else if (message.IsEmpty()) {
        fuzz::Broken("a refused record says why");
    }
    return 0;
}
