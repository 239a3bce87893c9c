// The JSON layer every document goes through; what it parses, it writes as text that parses.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "foundation/JsonLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonDocument document;
    std::string message;
    if (!ParseJsonText(text, document, message)) return 0;
    JsonDocument again;
    if (!ParseJsonText(DumpJsonText(document), again, message)) fuzz::Broken("written JSON parses again");
    return 0;
}
