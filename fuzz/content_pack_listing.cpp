// Opening a pack file as the catalogue does: its entries, its levels' summaries, its manifest,
// then each listed level read in full.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "content/Level.h"
#include "content/OpenPacks.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string path = plat::Utf8ToUtf16(fuzz::WriteScratch(data, size, ".fyqpack"));
    PackRecord record;
    ListPackLevels(record, path.c_str());
    for (const LevelSummary& summary : record.levels) {
        Level level;
        CTString message;
        ReadPackLevel(record, summary, level, message);
    }
    return 0;
}
