// The minimal test pack with its drum put on the collector (the finish tile of its third row): its
// level "tiny" is delivered in the first steps, so a test reaches the run's end and the result at
// once.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/FileBytes.h"

namespace fyqtest {

// The pack as "instant" among the player's packs in the folder given.
inline void PutInstantPack(const std::filesystem::path& packs) {
    const std::filesystem::path pack = packs / "instant";
    std::filesystem::create_directories(packs);
    std::filesystem::copy(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal", pack,
                          std::filesystem::copy_options::recursive);
    std::string text = ReadAll((pack / "tiny.fyq.json").string());
    const std::string drum = "\"pos\": [160, 160]";
    ASSERT_NE(text.find(drum), std::string::npos);
    text.replace(text.find(drum), drum.size(), "\"pos\": [288, 160]");
    ASSERT_TRUE(WriteBytes((pack / "tiny.fyq.json").string(), text));
}

}  // namespace fyqtest
