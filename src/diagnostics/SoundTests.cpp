/*
 * Goes through the named wave resources, checks that each one loads and prints the length and rate
 * of those that do.
 */
#include "diagnostics/SoundTests.h"

#include <string>

#include "audio/Sound.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Text.h"

namespace {

constexpr const char16_t* kSoundResources[] = {
    u"IDR_THRUST", u"IDR_START",    u"IDR_BOUNCE",    u"IDR_LINK",      u"IDR_UNLINK",
    u"IDR_SMASH",  u"IDR_VENTHISS", u"IDR_VENTBLAST", u"IDR_SNOWBREAK", u"IDR_SNOWTHUD",
};

}  // namespace

void RunSoundResourcesTest() {
    ReportPrintf("\n12. sound resources\n");
    for (const char16_t* name : kSoundResources) {
        Sound sound;
        const bool loaded = LoadWaveResource(sound, name);
        const std::string label = plat::Utf16ToUtf8(name) + " loads";
        CheckFlag(label.c_str(), loaded, 1);
        // Only a loaded sound has figures to print, and they are read before Free. In this narrow
        // format %S takes the UTF-16 name.
        if (loaded)
            ReportPrintf("       %-14S %6u frames, %5d Hz, %.3f s\n", name, sound.FrameCount(), sound.sampleRate,
                         sound.Seconds());
        sound.Free();
    }
}
