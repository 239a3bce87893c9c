// A pack's WAVE sound: the header check and the samples read after it.
#include <cstdint>

#include "FuzzSupport.h"
#include "audio/Sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sound sound;
    const bool read = LoadWaveFromMemory(sound, data, size);
    if (!read && (sound.sampleRate != 0 || !sound.samples.empty())) fuzz::Broken("a refused sound is left empty");
    if (read && sound.sampleRate <= 0) fuzz::Broken("a read sound has a rate");
    return 0;
}
