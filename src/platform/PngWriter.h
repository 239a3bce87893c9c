// Writing pictures as PNG files (frame pictures for people to look at, test output).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// 32-bit 0xAARRGGBB words, top row first, pitch in words. Written as 8-bit RGB (the alpha is
// dropped: frames are opaque). False, with the reason in words, when it cannot be written.
bool WritePngFile(std::u16string_view path, const uint32_t* pixels, int32_t width, int32_t height, int32_t pitchWords,
                  std::string& message);

}  // namespace plat
