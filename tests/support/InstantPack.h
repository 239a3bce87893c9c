// The minimal test pack with its drum a little short of the collector (the finish tile of its
// third row) and a fast river under it running there: its level "tiny" is delivered within a
// second, so a test reaches the run's end and the result at once. A drum may not start on the
// collector itself: such a level is refused.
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
    const auto replace = [](std::string& text, const std::string& what, const std::string& with) {
        ASSERT_NE(text.find(what), std::string::npos) << what;
        text.replace(text.find(what), what.size(), with);
    };
    std::string tileset = ReadAll((pack / "classic.tiles.json").string());
    ASSERT_NO_FATAL_FAILURE(replace(tileset, "\"objects\": [",
                                    "\"objects\": [{\"name\": \"river\", \"src\": [0, 0, 1, 1], \"layer\": \"under\", "
                                    "\"flow\": {\"shape\": \"strip\", \"grip\": 1, \"bank\": 32}},"));
    ASSERT_TRUE(WriteBytes((pack / "classic.tiles.json").string(), tileset));
    std::string level = ReadAll((pack / "tiny.fyq.json").string());
    ASSERT_NO_FATAL_FAILURE(replace(level, "\"pos\": [160, 160]",
                                    "\"pos\": [232, 160]}, {\"type\": \"river\", \"pos\": [192, 160], \"dir\": 64, "
                                    "\"length\": 384, \"width\": 128, \"speed\": 1.0"));
    ASSERT_TRUE(WriteBytes((pack / "tiny.fyq.json").string(), level));
}

}  // namespace fyqtest
