// Opening a pack file as the catalogue does: its entries, its levels' summaries, its manifest,
// then each listed level read in full. The listing opens what OpenPackPath opens, save a pack
// whose levels or manifest it refuses in its own words, and says why not in OpenPackPath's.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "content/Level.h"
#include "content/OpenPacks.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string path = plat::Utf8ToUtf16(fuzz::WriteScratch(data, size, ".fyqpack"));
    PackContext opened;
    CTString said;
    const bool opens = OpenPackPath(opened, path.c_str(), said);
    PackRecord record;
    CTString why;
    ListPackLevels(record, path.c_str(), &why);
    // Beyond what OpenPackPath checks, a listing refuses a pack of more levels than a pack may list,
    // or a manifest whose title or id is too long, in its own words.
    const std::u16string_view told = why.View();
    const bool listingsOwn = told.find(u" has a manifest whose \"") != std::u16string_view::npos ||
                             told.ends_with(u" levels, the most a pack may hold");
    if (!opens && !record.context.path.IsEmpty()) fuzz::Broken("the listing opens only what OpenPackPath opens");
    if (opens && record.context.path.IsEmpty() && !listingsOwn) fuzz::Broken("the listing opens what OpenPackPath opens");
    if (!opens && why != said) fuzz::Broken("the listing says why it did not open in OpenPackPath's words");
    for (const LevelSummary& summary : record.levels) {
        Level level;
        CTString message;
        ReadPackLevel(record, summary, level, message);
    }
    return 0;
}
