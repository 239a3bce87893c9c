// The members of the minimal test pack, read from its folder: the pack the publishing tests
// start from and change one thing at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "content/CanonicalPack.h"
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

// The minimal pack as the canonical bytes a publisher uploads.
inline std::vector<uint8_t> MinimalPackBytes() {
    std::vector<uint8_t> pack;
    WriteCanonicalPack(MinimalPackEntries(), pack);
    return pack;
}

}  // namespace fyqtest
