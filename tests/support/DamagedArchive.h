// A pack archive damaged in one entry, as a bad disk or a stranger leaves one: the readers must
// refuse it in their words, at the moment they read that entry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "content/PackArchive.h"

namespace fyqtest {

enum class Damage {
    kNotLzo,      // its stored bytes made into what no decompressor takes
    kChecksum,    // its checksum in the index changed
    kStoredByte,  // one byte of an entry stored as it is changed
};

// The archive of the entries, written as the game writes one (compressed where they shrink),
// with the entry of that name damaged; method is what the writer chose for it.
inline std::string DamagedArchive(const std::vector<PackEntry>& entries, const std::string& name, Damage damage,
                                  uint32_t& method) {
    std::vector<uint8_t> bytes;
    WritePack(entries, bytes, false);
    std::string archive(bytes.begin(), bytes.end());
    const auto get32 = [&archive](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(archive[at + static_cast<size_t>(i)]);
        return v;
    };
    size_t p = get32(16);
    for (uint32_t i = 0; i < get32(12); ++i) {
        const size_t n = get32(p);
        const size_t fields = p + 4 + n;
        if (archive.compare(p + 4, n, name) == 0) {
            const size_t offset = get32(fields);
            method = get32(fields + 12);
            if (damage == Damage::kNotLzo)
                std::fill_n(archive.begin() + static_cast<std::ptrdiff_t>(offset), get32(fields + 4), '\xFF');
            if (damage == Damage::kChecksum) archive[fields + 16] ^= 1;
            if (damage == Damage::kStoredByte) archive[offset + 1] ^= 0x40;
        }
        p = fields + 20;
    }
    return archive;
}

// An entry of the bytes of a text.
inline PackEntry TextEntry(const char16_t* name, const std::string& text) {
    PackEntry entry;
    entry.name = name;
    entry.bytes.assign(text.begin(), text.end());
    entry.storedSize = entry.bytes.size();
    return entry;
}

}  // namespace fyqtest
