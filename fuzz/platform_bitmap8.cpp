// The 8-bit palettised bitmap reader.
#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::Bitmap8 out;
    if (!plat::DecodeBmp8(std::span<const uint8_t>(data, size), out)) return 0;
    // Each side is widened to size_t before multiplying, so a large picture's product is not
    // worked out in a narrower type.
    if (out.indices.size() != static_cast<size_t>(out.width) * static_cast<size_t>(out.height))
        fuzz::Broken("the indices fill the picture");
    return 0;
}
