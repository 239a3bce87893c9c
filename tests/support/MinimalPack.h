// The members of the minimal test pack, read from its folder: the pack the publishing tests
// start from and change one thing at a time.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "content/OpenPacks.h"
#include "support/TestText.h"

namespace fyqtest {

inline std::vector<PackEntry> MinimalPackEntries() {
    std::vector<PackEntry> entries;
    CTString message;
    EXPECT_TRUE(ListFolderEntries(entries, Wide(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal").c_str(), message))
        << Narrow(message);
    return entries;
}

}  // namespace fyqtest
