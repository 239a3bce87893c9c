#include "content/PackArchive.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <lzo/lzo1x.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "content/RawFiles.h"
#include "platform/Text.h"

namespace {

constexpr uint8_t kMagic[8] = {'F', 'Y', 'Q', 'P', 'A', 'C', 'K', 0};
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodLzo = 1;

bool LzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Append32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
    out[at + 2] = static_cast<uint8_t>(v >> 16);
    out[at + 3] = static_cast<uint8_t>(v >> 24);
}

bool SameNameNoCase(const CTString& a, const WCHAR* b) {
    return plat::CmpLocaleNoCase16(a.c_str(), b) == 0;
}

std::string CanonicalKey(const CTString& name) {
    std::string key = WideToUtf8Bytes(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// What the writer and the reader both refuse, in the reader's words: a count past the bound ...
bool CountFits(uint64_t count, CTString& message) {
    if (count <= kMaxPackEntries) return true;
    message = u"the pack's header does not describe the file it is in";
    return false;
}

// ... a name too long (index counts from 0) ...
bool NameLengthFits(uint64_t nameBytes, uint64_t index, uint64_t count, CTString& message) {
    if (nameBytes <= kMaxPackEntryNameBytes) return true;
    message.Format(u"the index ends inside entry %u of %u", static_cast<uint32_t>(index + 1), static_cast<uint32_t>(count));
    return false;
}

// ... and a name it may not have, an entry too large, or one past the total.
bool EntryFits(const CTString& name, uint64_t unpacked, uint64_t& total, uint64_t maxTotalBytes, CTString& message) {
    if (!IsPackEntryName(name.c_str())) {
        message.Format(u"\"%s\" is not a name a pack entry may have", name.c_str());
        return false;
    }
    if (unpacked > kMaxPackEntryBytes) {
        message.Format(u"\"%s\" lies outside the file", name.c_str());
        return false;
    }
    total += unpacked;
    if (total > maxTotalBytes) {
        message.Format(u"\"%s\" takes the pack's entries past %llu bytes in all", name.c_str(),
                       static_cast<unsigned long long>(maxTotalBytes));
        return false;
    }
    return true;
}

}  // namespace

bool IsPackEntryName(const WCHAR* name) {
    if (name == nullptr || name[0] == 0) return false;
    for (const WCHAR* c = name; *c; ++c) {
        if (*c == u'\\' || *c == u'/' || *c == u':') return false;
    }
    if (name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0))) return false;
    return true;
}

bool AddPackEntry(std::vector<PackEntry>& list, const WCHAR* name, const void* data, uint64_t size) {
    if (!IsPackEntryName(name) || size > kMaxPackEntryBytes || (size > 0 && data == nullptr)) return false;
    // Copied first: the data may lie in an entry of this very list, which growing it can move.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> copy(bytes, bytes + size);
    PackEntry* target = nullptr;
    for (PackEntry& entry : list) {
        if (SameNameNoCase(entry.name, name)) target = &entry;
    }
    if (target == nullptr) {
        list.emplace_back();
        target = &list.back();
        target->name = name;
    }
    target->bytes = std::move(copy);
    target->storedSize = size;
    target->compressed = false;
    return true;
}

PackEntry* FindPackEntry(std::vector<PackEntry>& list, const WCHAR* name) {
    if (name == nullptr) return nullptr;
    for (PackEntry& entry : list) {
        if (SameNameNoCase(entry.name, name)) return &entry;
    }
    return nullptr;
}

const PackEntry* FindPackEntry(const std::vector<PackEntry>& list, const WCHAR* name) {
    return FindPackEntry(const_cast<std::vector<PackEntry>&>(list), name);
}

bool WritePack(const std::vector<PackEntry>& list, std::vector<uint8_t>& out, bool storeOnly, CTString* why) {
    return WritePackWithin(list, out, storeOnly, kMaxPackTotalBytes, why);
}

bool WritePackWithin(const std::vector<PackEntry>& list, std::vector<uint8_t>& out, bool storeOnly,
                     uint64_t maxTotalBytes, CTString* why) {
    out.clear();
    CTString message;
    uint64_t total = 0;
    bool fits = CountFits(list.size(), message);
    for (size_t i = 0; fits && i < list.size(); ++i) {
        fits = NameLengthFits(WideToUtf8Bytes(list[i].name).size(), i, list.size(), message) &&
               EntryFits(list[i].name, list[i].bytes.size(), total, maxTotalBytes, message);
    }
    if (!fits) {
        if (why) *why = message;
        return false;
    }
    struct Placed {
        uint32_t offset;
        uint32_t stored;
        uint32_t size;
        uint32_t method;
        uint32_t adler;
    };
    uint64_t expected = kPackHeaderBytes;
    for (const PackEntry& entry : list) expected += entry.bytes.size() + 24 + entry.name.GetLength() * 3;
    out.reserve(static_cast<size_t>(expected));

    out.insert(out.end(), kMagic, kMagic + 8);
    Append32(out, kFormatVersion);
    Append32(out, static_cast<uint32_t>(list.size()));
    Append32(out, 0);  // index offset, filled in at the end
    Append32(out, 0);  // reserved

    std::vector<Placed> placed;
    placed.reserve(list.size());
    std::vector<uint64_t> workMemory;
    std::vector<uint8_t> packed;
    for (const PackEntry& entry : list) {
        const size_t n = entry.bytes.size();
        Placed p{static_cast<uint32_t>(out.size()), static_cast<uint32_t>(n), static_cast<uint32_t>(n), kMethodStored,
                 Adler32(entry.bytes.data(), n)};
        bool written = false;
        if (n > 0 && !storeOnly && LzoReady()) {
            if (workMemory.empty()) workMemory.resize((LZO1X_1_MEM_COMPRESS + sizeof(uint64_t) - 1) / sizeof(uint64_t));
            const size_t bound = n + n / 16 + 67;
            if (packed.size() < bound) packed.resize(bound);
            lzo_uint packedLength = 0;
            const int result = lzo1x_1_compress(entry.bytes.data(), n, packed.data(), &packedLength, workMemory.data());
            if (result == LZO_E_OK && packedLength < n) {
                out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedLength));
                p.method = kMethodLzo;
                p.stored = static_cast<uint32_t>(packedLength);
                written = true;
            }
        }
        if (!written) out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
        placed.push_back(p);
    }

    const uint32_t indexOffset = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string name = WideToUtf8Bytes(list[i].name);
        Append32(out, static_cast<uint32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        Append32(out, placed[i].offset);
        Append32(out, placed[i].stored);
        Append32(out, placed[i].size);
        Append32(out, placed[i].method);
        Append32(out, placed[i].adler);
    }
    Put32(out, 16, indexOffset);
    return true;
}

bool ReadPack(std::vector<PackEntry>& list, const uint8_t* data, uint64_t size, CTString& message) {
    return ReadPackWithin(list, data, size, kMaxPackTotalBytes, message);
}

bool ReadPackWithin(std::vector<PackEntry>& list, const uint8_t* data, uint64_t size, uint64_t maxTotalBytes,
                    CTString& message) {
    list.clear();
    message.Empty();
    if (data == nullptr || size < kPackHeaderBytes) {
        message = u"too short to be a pack";
        return false;
    }
    if (std::memcmp(data, kMagic, 8) != 0) {
        message = u"not a pack: the file does not start with FYQPACK";
        return false;
    }
    const uint32_t version = Read32(data + 8);
    if (version != kFormatVersion) {
        message.Format(u"pack format %u, and this build reads format %u", version, kFormatVersion);
        return false;
    }
    const uint32_t count = Read32(data + 12);
    const uint64_t indexOffset = Read32(data + 16);
    if (!CountFits(count, message)) return false;
    if (indexOffset < kPackHeaderBytes || indexOffset > size) {
        message = u"the pack's header does not describe the file it is in";
        return false;
    }
    if (count == 0) return true;

    // Every index record takes at least 24 bytes, so a lying count cannot make us reserve much.
    list.reserve(static_cast<size_t>(std::min<uint64_t>(count, (size - indexOffset) / 24 + 1)));
    uint64_t total = 0;
    uint64_t p = indexOffset;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - p < 4) {
            message.Format(u"the index ends after entry %u of %u", i, count);
            return false;
        }
        const uint64_t nameLength = Read32(data + p);
        if (!NameLengthFits(nameLength, i, count, message)) return false;
        if (size - p < nameLength + 24) {
            message.Format(u"the index ends inside entry %u of %u", i + 1, count);
            return false;
        }
        const uint8_t* record = data + p;
        const std::string_view nameBytes(reinterpret_cast<const char*>(record + 4), static_cast<size_t>(nameLength));
        const uint8_t* fields = record + 4 + nameLength;
        const uint64_t offset = Read32(fields);
        const uint64_t stored = Read32(fields + 4);
        const uint64_t unpacked = Read32(fields + 8);
        const uint32_t method = Read32(fields + 12);
        const uint32_t adler = Read32(fields + 16);
        p += 24 + nameLength;

        PackEntry entry;
        entry.name = CTString(plat::Utf8ToUtf16(nameBytes).c_str());
        if (!IsPackEntryName(entry.name.c_str())) return EntryFits(entry.name, 0, total, maxTotalBytes, message);
        if (offset < kPackHeaderBytes || offset > indexOffset || stored > indexOffset - offset) {
            message.Format(u"\"%s\" lies outside the file", entry.name.c_str());
            return false;
        }
        // Blobs may overlap, so one small blob named by many records could otherwise
        // decompress to far more than any real pack holds: the total is bounded too.
        if (!EntryFits(entry.name, unpacked, total, maxTotalBytes, message)) return false;
        const uint8_t* blob = data + offset;
        if (method == kMethodStored) {
            if (stored != unpacked) {
                message.Format(u"\"%s\" is stored as is but its two sizes differ", entry.name.c_str());
                return false;
            }
            entry.bytes.assign(blob, blob + stored);
        } else if (method == kMethodLzo) {
            // LZO1X gives at most about 255 bytes for each byte it reads; a claim beyond that
            // is refused before anything is allocated for it.
            if (unpacked > (stored + 16) * 256) {
                message.Format(u"\"%s\" did not decompress to the size it claims", entry.name.c_str());
                return false;
            }
            if (unpacked > 0) {
                entry.bytes.resize(static_cast<size_t>(unpacked));
                lzo_uint produced = static_cast<lzo_uint>(unpacked);
                const int result = !LzoReady() ? LZO_E_ERROR :
                    lzo1x_decompress_safe(blob, static_cast<lzo_uint>(stored), entry.bytes.data(), &produced, nullptr);
                if (result != LZO_E_OK || produced != unpacked) {
                    message.Format(u"\"%s\" did not decompress to the size it claims", entry.name.c_str());
                    return false;
                }
            }
        } else {
            message.Format(u"\"%s\" is stored by a method %u this build does not know", entry.name.c_str(), method);
            return false;
        }
        if (Adler32(entry.bytes.data(), entry.bytes.size()) != adler) {
            message.Format(u"\"%s\" fails its checksum", entry.name.c_str());
            return false;
        }
        entry.storedSize = stored;
        entry.compressed = method == kMethodLzo;
        list.push_back(std::move(entry));
    }
    return true;
}

bool LoadPackFile(std::vector<PackEntry>& list, const WCHAR* path, CTString& message) {
    list.clear();
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, message)) return false;
    CTString reason;
    if (!ReadPack(list, bytes.data(), bytes.size(), reason)) {
        message.Format(u"%s: %s", path ? path : u"", reason.c_str());
        return false;
    }
    return true;
}

bool SavePackFile(const std::vector<PackEntry>& list, const WCHAR* path, CTString& message) {
    std::vector<uint8_t> bytes;
    CTString reason;
    if (!WritePack(list, bytes, false, &reason)) {
        message.Format(u"%s: %s", path ? path : u"", reason.c_str());
        return false;
    }
    return WriteFileBytes(path, bytes.data(), bytes.size(), message);
}

bool ComparePackNames(const PackEntry& a, const PackEntry& b) {
    const std::string ka = CanonicalKey(a.name);
    const std::string kb = CanonicalKey(b.name);
    const size_t shorter = std::min(ka.size(), kb.size());
    const int cmp = shorter ? std::memcmp(ka.data(), kb.data(), shorter) : 0;
    if (cmp != 0) return cmp < 0;
    return ka.size() < kb.size();
}

uint32_t Adler32(const void* data, uint64_t size) {
    constexpr uint32_t kBase = 65521;
    constexpr uint64_t kMaxRun = 5552;  // the longest run before the sums could overflow 32 bits
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p == nullptr) return 1;
    uint32_t a = 1;
    uint32_t b = 0;
    while (size > 0) {
        uint64_t run = size < kMaxRun ? size : kMaxRun;
        size -= run;
#if defined(__SSE2__)
        // Sixteen bytes at a time: a gains their sum; b gains 16 x a for each block before it
        // plus the bytes weighted 16..1. The true sums stay below 2^32 within a run, so the
        // wrap-around of the 32-bit products on the way gives the exact value.
        if (const uint64_t blocks = run / 16; blocks > 0) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i weightsHigh = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i weightsLow = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sums = zero;      // running byte sum
            __m128i earlier = zero;   // the running sum at the start of each block, added up
            __m128i weighted = zero;
            for (uint64_t i = 0; i < blocks; ++i) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                p += 16;
                earlier = _mm_add_epi32(earlier, sums);
                sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsHigh));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsLow));
            }
            auto total = [](__m128i v) {
                v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
                v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
                return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
            };
            b += static_cast<uint32_t>(blocks * 16) * a + 16u * total(earlier) + total(weighted);
            a += total(sums);
            run -= blocks * 16;
        }
#endif
        while (run >= 16) {
            for (int k = 0; k < 16; ++k) {
                a += p[k];
                b += a;
            }
            p += 16;
            run -= 16;
        }
        while (run-- > 0) {
            a += *p++;
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return (b << 16) | a;
}
