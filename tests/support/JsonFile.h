// A JSON file the game wrote, read back for a test to look into: the score table, the settings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/JsonLayer.h"
#include "support/FileBytes.h"

namespace fyqtest {

// The document in the file; null, with a failure naming the file, when it does not parse.
inline JsonDocument ReadJsonFile(const std::filesystem::path& path) {
    JsonDocument document;
    std::string message;
    EXPECT_TRUE(ParseJsonText(ReadAll(path.string()), document, message)) << path << ": " << message;
    return document;
}

}  // namespace fyqtest
