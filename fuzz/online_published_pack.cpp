// A pack archive put to the repository's rules before it is published, and to the canonical
// form the repository keeps downloaded packs in.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "content/CanonicalPack.h"
#include "content/PackArchive.h"
#include "online/PackEditions.h"
#include "online/PublishedPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Judged on the raw bytes before reading, so the two answers can be compared: bytes called
    // canonical must also read.
    const bool canonical = IsCanonicalPack(data, size);
    std::vector<PackEntry> entries;
    CTString message;
    if (!ReadPack(entries, data, size, message)) {
        if (canonical) fuzz::Broken("a canonical pack reads");
        return 0;
    }
    std::vector<CTString> problems;
    CheckPublishedPack(entries, problems);
    for (const CTString& problem : problems)
        if (problem.IsEmpty()) fuzz::Broken("every problem is a sentence");
    // Whatever reads is rewritten, even with problems found or from a form that was not canonical;
    // only the output has to be canonical.
    std::vector<uint8_t> rewritten;
    WriteCanonicalPack(entries, rewritten);
    if (!IsCanonicalPack(rewritten.data(), rewritten.size())) fuzz::Broken("a pack written canonically is canonical");

    std::vector<EditionPlan> plan;
    // The plan itself is not judged; the call only has to get through the entries.
    PlanEditions(entries, nullptr, plan);
    for (const PackEntry& entry : entries) {
        int32_t width = 0;
        int32_t height = 0;
        // An entry whose size cannot be read is passed over.
        if (ReadPngSize(entry.bytes, width, height) && (width <= 0 || height <= 0))
            fuzz::Broken("a picture's size is positive");
    }
    return 0;
}
