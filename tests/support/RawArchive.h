// A pack archive written byte by byte as the format lays it out, from entries given in their
// stored form: a test or benchmark can make a file far larger, or far smaller, than the game's
// writer would from what it holds in memory.
#pragma once

#include <lzo/lzo1x.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/PackArchive.h"
#include "support/FileBytes.h"

namespace fyqtest {

// One entry as the archive stores it; stored points at bytes that outlive the writing.
struct RawMember {
    std::string name;
    const uint8_t* stored = nullptr;
    uint32_t storedSize = 0;
    uint32_t size = 0;  // inflated
    uint32_t method = 0;
    uint32_t adler = 1;
};

// An entry of these bytes stored as they are.
inline RawMember StoredMember(const std::string& name, const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    return RawMember{name, data, uint32_t(bytes.size()), uint32_t(bytes.size()), 0, Adler32(data, bytes.size())};
}

// Bytes in their LZO1X-1 form, with what the index says of them.
struct PackedBytes {
    std::vector<uint8_t> packed;
    uint32_t size = 0;
    uint32_t adler = 0;
    bool Made() const { return !packed.empty(); }
};

inline PackedBytes PackBytes(const uint8_t* data, size_t size) {
    PackedBytes made;
    std::vector<uint8_t> out(size + size / 16 + 67);
    std::vector<uint64_t> work((LZO1X_1_MEM_COMPRESS + 7) / 8);
    lzo_uint length = 0;
    if (lzo_init() == LZO_E_OK && lzo1x_1_compress(data, size, out.data(), &length, work.data()) == LZO_E_OK) {
        out.resize(length);
        made.packed = std::move(out);
        made.size = uint32_t(size);
        made.adler = Adler32(data, size);
    }
    return made;
}

inline RawMember PackedMember(const std::string& name, const PackedBytes& bytes) {
    return RawMember{name, bytes.packed.data(), uint32_t(bytes.packed.size()), bytes.size, 1, bytes.adler};
}

// The archive of the members in their order; false when the file could not be written.
inline bool WriteRawArchive(const std::string& path, const std::vector<RawMember>& members) {
    std::string file;
    const auto put32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i)));
    };
    file.append("FYQPACK", 8);  // with its zero byte
    put32(1);
    put32(uint32_t(members.size()));
    put32(0);  // the index offset, below
    put32(0);
    std::vector<uint32_t> offsets;
    for (const RawMember& m : members) {
        offsets.push_back(uint32_t(file.size()));
        file.append(reinterpret_cast<const char*>(m.stored), m.storedSize);
    }
    const uint32_t index = uint32_t(file.size());
    for (size_t i = 0; i < members.size(); ++i) {
        put32(uint32_t(members[i].name.size()));
        file += members[i].name;
        put32(offsets[i]);
        put32(members[i].storedSize);
        put32(members[i].size);
        put32(members[i].method);
        put32(members[i].adler);
    }
    for (int i = 0; i < 4; ++i) file[16 + size_t(i)] = static_cast<char>(index >> (8 * i));
    return WriteBytes(path, file);
}

}  // namespace fyqtest
