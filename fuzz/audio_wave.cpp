// A pack's WAVE sound: the header check and the samples read after it.
#include <cstdint>

#include "FuzzSupport.h"
#include "audio/Sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sound sound;
    CTString message;
    if (!LoadWaveImage(sound, data, size, message) && message.IsEmpty()) fuzz::Broken("a refused sound says why");
    return 0;
}
