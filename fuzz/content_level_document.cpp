// The level document reader; a level it takes is written out and taken back.
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "content/Level.h"
#include "content/LevelDocument.h"
#include "foundation/JsonLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Level level;
    CTString message;
    if (!LevelFromText(level, text, u"fuzz.fyq.json", message)) return 0;
    const std::string written = DumpJsonText(WriteLevel(level));
    Level again;
    if (!LevelFromText(again, written, u"fuzz.fyq.json", message)) fuzz::Broken("a written level reads again");
    return 0;
}
