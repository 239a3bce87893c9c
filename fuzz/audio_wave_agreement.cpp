// The pack sound check and the sound loader agree on every input: what the check passes the
// loader plays with the check's frames and rate, and what the loader refuses the check refuses
// with a reason.
#include <cstdint>

#include "FuzzSupport.h"
#include "audio/Sound.h"
#include "content/WaveCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WaveFormat format;
    CTString message;
    const bool checked = ParseWaveHeader(data, size, format, message);
    if (!checked && message.IsEmpty()) fuzz::Broken("a refusal of the check says why");
    Sound sound;
    const bool loaded = LoadWaveFromMemory(sound, data, size);
    if (checked && !loaded) fuzz::Broken("what the check passes the loader plays");
    if (checked && (sound.FrameCount() != format.frames || sound.sampleRate != format.sampleRate))
        fuzz::Broken("the loader plays the frames and rate the check read");
    return 0;
}
