// What the harnesses share: a scratch file for readers that take a path, and a way to stop on a
// broken promise that the sanitizers cannot see.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// Writes the input to a file of this process under the temporary folder; its UTF-8 path.
inline std::string WriteScratch(const uint8_t* data, size_t size, const char* extension) {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("fyq-fuzz-" + std::to_string(::getpid()) + extension)).string();
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}

// A finding: the harness's own check failed.
[[noreturn]] inline void Broken(const char* what) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

}  // namespace fuzz
