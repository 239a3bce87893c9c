// A whole file read into memory or written from it: many tests put bytes on disk and read back
// what the game wrote, and one copy of that here keeps them from each growing their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fyqtest {

// Every byte of the file; empty when it cannot be read. Read in blocks: a byte at a time, the
// sanitizer build took seconds over the tens of megabytes some tests write and read back.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string all;
    std::vector<char> block(size_t(1) << 16);
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
        all.append(block.data(), size_t(in.gcount()));
    return all;
}

// The bytes as the file's whole content; false when they could not all be written.
inline bool WriteBytes(const std::string& path, const char* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes, static_cast<std::streamsize>(size));
    out.close();
    return !out.fail();
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    return WriteBytes(path, bytes.data(), bytes.size());
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace fyqtest
