// The PNG decoder for pack pictures.
#include <cstdint>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::DecodedPixels out;
    std::string why;
    // The reason is looked at only after a refusal.
    if (!plat::DecodePng(std::span<const uint8_t>(data, size), 0, 0, out, &why)) {
        if (why.empty()) fuzz::Broken("a refused picture says why");
        return 0;
    }
    // A pixel is one element whatever its depth: a 3 by 2 picture must hold 6.
    if (out.pixels.size() != static_cast<size_t>(out.width) * static_cast<size_t>(out.height))
        fuzz::Broken("the pixels fill the picture");
    return 0;
}
