// The game's six UI faces added from the source tree's font files (benchmarks carry no resources).
#pragma once

#include <string>

#include "platform/Font.h"
#include "platform/Text.h"

inline void AddBenchFaces() {
    static bool added = false;
    if (added) return;
    added = true;
    for (const char* file : {"BarlowCondensed_600SemiBold.ttf", "BarlowCondensed_700Bold.ttf", "Barlow_400Regular.ttf",
                             "Barlow_500Medium.ttf", "IBMPlexMono_400Regular.ttf", "IBMPlexMono_500Medium.ttf"})
        plat::font::AddPrivateFontFile(plat::Utf8ToUtf16(std::string(FYQ_SOURCE_DIR) + "/assets/fonts/" + file));
}
