// The player's score table as another copy, an older build or a hand edit may leave it: read, and
// when it reads, every level it holds is found by its key as the game's look-ups find it.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "app/HighScoreTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    HighScoreTable table;
    CTString message;
    int32_t version = 0;
    if (!ReadScoresText(table, text, CTString(u"scores.json"), message, &version)) {
        if (message.IsEmpty()) fuzz::Broken("a table that cannot be read says why");
        return 0;
    }
    for (CLinkedListObject* o = table.GetHead(); o; o = o->next) {
        auto* level = static_cast<CHighScoreLevel*>(o);
        if (FindScoreLevel(table, level->key, nullptr) == nullptr) fuzz::Broken("every level read is found by its key");
    }
    return 0;
}
