// The world hash of every step folded into one chain, so a drift that heals before the last step
// still shows. The steps' hashes are also written to $FYQ_TEST_TMP/steps-<name>.txt, one a line,
// so two builds (say one for another instruction set) can be compared step by step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "world/TrigTables.h"

namespace test_support {

class StepChain {
public:
    uint32_t chain = kFnv1aBasis;
    std::vector<uint32_t> hashes;

    void Add(uint32_t stepHash) {
        hashes.push_back(stepHash);
        uint8_t bytes[4];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(stepHash >> (8 * i));
        chain = Fnv1a32(chain, bytes, sizeof bytes);
    }

    void Write(const std::string& name) const {
        const char* folder = std::getenv("FYQ_TEST_TMP");
        if (folder == nullptr || *folder == 0) return;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::string path = std::string(folder) + "/steps-" + name + ".txt";
        if (FILE* file = std::fopen(path.c_str(), "w")) {
            for (size_t i = 0; i < hashes.size(); ++i) std::fprintf(file, "%zu %08X\n", i + 1, hashes[i]);
            std::fclose(file);
        }
    }
};

}  // namespace test_support
