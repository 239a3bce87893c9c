// A pack file far smaller than what its entries inflate to, as a stranger could leave in a
// player's packs folder: its manifest, one of the built-in levels under an id of its own, listed
// a second time under the same id (that copy is refused in the debugger output's words, which
// tells that the pack was opened and its levels listed), and three entries of 256 MiB of zeros
// that no level, tileset or sound names ("junk.bin", "unused.png", "unused.wav"): 768 MiB
// inflated, from a file of about 3 MB. The big entries are compressed from zero pages that are
// never written, so making the file costs its maker next to no memory.
#pragma once

#include <lzo/lzo1x.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/PackArchive.h"
#include "support/FileBytes.h"
#include "support/CostlyPacks.h"
#include "support/RawArchive.h"

namespace fyqtest {

constexpr uint64_t kInflatingEntryBytes = uint64_t(256) << 20;
inline const char* const kInflatingEntryNames[] = {"junk.bin", "unused.png", "unused.wav"};

// The LZO1X-1 form of kInflatingEntryBytes zeros and their Adler-32, made once.
struct InflatingBlob {
    std::vector<uint8_t> packed;
    uint32_t adler = 0;
};

inline const InflatingBlob& ZerosBlob() {
    static const InflatingBlob blob = [] {
        InflatingBlob made;
        const size_t n = static_cast<size_t>(kInflatingEntryBytes);
        // calloc takes fresh pages from the system: reading them maps the one zero page.
        std::unique_ptr<uint8_t, decltype(&std::free)> zeros(static_cast<uint8_t*>(std::calloc(n, 1)), &std::free);
        std::unique_ptr<uint8_t, decltype(&std::free)> out(static_cast<uint8_t*>(std::malloc(n + n / 16 + 67)),
                                                           &std::free);
        std::vector<uint64_t> work((LZO1X_1_MEM_COMPRESS + 7) / 8);
        lzo_uint length = 0;
        if (zeros && out && lzo_init() == LZO_E_OK &&
            lzo1x_1_compress(zeros.get(), n, out.get(), &length, work.data()) == LZO_E_OK) {
            made.packed.assign(out.get(), out.get() + length);
            made.adler = Adler32(zeros.get(), n);
        }
        return made;
    }();
    return blob;
}

// The level the pack lists, a built-in one's document under the id given.
inline std::string InflatingPackLevel(const std::string& levelId) {
    return BuiltInLevelAs("canyon.fyq.json", "canyon", "Canyon", levelId, "Inflated canyon");
}

// Writes such a pack with the pack id given to path; its level's id is packId + "-canyon".
// False when it could not be made.
inline bool WriteInflatingPack(const std::string& path, const std::string& packId) {
    const InflatingBlob& zeros = ZerosBlob();
    const std::string level = InflatingPackLevel(packId + "-canyon");
    if (zeros.packed.empty() || level.empty()) return false;
    const std::string manifest = "{\"format\": \"fyq-pack\", \"version\": 1, \"id\": \"" + packId +
                                 "\", \"title\": \"Inflating " + packId + "\", \"edition\": \"1.0\"}\n";
    std::vector<RawMember> members = {StoredMember("pack.json", manifest), StoredMember("canyon.fyq.json", level),
                                      StoredMember("canyon-again.fyq.json", level)};
    for (const char* name : kInflatingEntryNames)
        members.push_back({name, zeros.packed.data(), uint32_t(zeros.packed.size()), uint32_t(kInflatingEntryBytes), 1,
                           zeros.adler});
    return WriteRawArchive(path, members);
}

}  // namespace fyqtest
