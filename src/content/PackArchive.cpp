/*
 * Turns lists of named entries into pack bytes and back, and reads single entries from a pack file
 * without loading the rest. A pack is a 24-byte header, the entries' stored bytes, then an index
 * of records saying where each entry lies. IndexWalk checks those records for both readers:
 * ReadPackWithin decodes entries from memory as it goes, while LoadPackFileIndex keeps places and
 * name keys for a PackFileReader to use later, once the file's stamp still matches. Writers and
 * readers share the bound checks, so a limit changed there changes for both.
 */
#include "content/PackArchive.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <lzo/lzo1x.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "content/LittleEndian.h"
#include "content/RawFiles.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// All eight bytes are compared, the closing zero too, so a file starting with FYQPACK and some
// other eighth byte is refused.
constexpr uint8_t kMagic[8] = {'F', 'Y', 'Q', 'P', 'A', 'C', 'K', 0};
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kMethodStored = 0;
constexpr uint32_t kMethodLzo = 1;

// Adler-32 continued from adler over the bytes.
uint32_t AdlerFrom(uint32_t adler, const void* data, uint64_t size);

// The static runs lzo_init once, on the first call, even when threads race for it. On failure the
// writer stores entries as they are, and DecodeEntry answers kNotInflated for a compressed entry
// that is not empty.
bool LzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

// Least significant byte first whatever the machine's own order: 0x01020304 is appended as 04 03
// 02 01.
void Append32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

// Overwrites four bytes already in out, so at + 3 must lie inside it. WritePackWithin uses it for
// the one header field it learns last.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
    out[at + 2] = static_cast<uint8_t>(v >> 16);
    out[at + 3] = static_cast<uint8_t>(v >> 24);
}

bool SameNameNoCase(const CTString& a, const WCHAR* b) {
    return plat::CmpLocaleNoCase16(a.c_str(), b) == 0;
}

// A name as the index's UTF-8 bytes give it: an embedded zero ends it. Whether it is one an entry
// may have (IsPackEntryName). Most names are ASCII, each byte a character, and are made and
// checked in one pass: an index of 100,000 names of 1 KiB is read in a fraction of a second.
bool NameOfBytes(std::string_view bytes, std::u16string& name) {
    const size_t n = bytes.size();
    name.resize(n);
    size_t end = n;
    bool forbidden = false;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x80) {
            // One byte past ASCII drops what was made so far and converts the whole name anew. The
            // cut at an embedded zero comes after the conversion, to give the same rule as the
            // ASCII pass below.
            name = plat::Utf8ToUtf16(bytes);
            if (const size_t zero = name.find(u'\0'); zero != std::u16string::npos) name.resize(zero);
            return IsPackEntryName(name.c_str());
        }
        if (c == 0) {
            end = i;
            break;
        }
        // Remembered instead of returned at once, so that name is complete when the caller quotes
        // it in its refusal.
        forbidden = forbidden || c == '\\' || c == '/' || c == ':';
        name[i] = c;
    }
    name.resize(end);
    if (end == 0 || forbidden) return false;
    // Refuses "." and ".." but lets "..." and ".a" through. These rules repeat IsPackEntryName's
    // for ASCII names: a change to one must be made in the other, or a name's verdict would depend
    // on whether it holds an accented letter.
    return !(name[0] == u'.' && (end == 1 || (end == 2 && name[1] == u'.')));
}

// Drops the verdict: NameOf uses it for names that IndexWalk::Next has already accepted.
std::u16string NameOfBytes(std::string_view bytes) {
    std::u16string name;
    NameOfBytes(bytes, name);
    return name;
}

// The key names are ordered by: UTF-8 with A to Z lowered and other letters left in their case.
// Bytes of a multi-byte character are all 0x80 or more, so the loop cannot alter one.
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

// ... and a name it may not have ...
bool NameFits(const WCHAR* name, bool allowed, CTString& message) {
    if (allowed) return true;
    message.Format(u"\"%s\" is not a name a pack entry may have", name);
    return false;
}

// ... an entry too large, or one past the total.
bool SizeFits(const WCHAR* name, uint64_t unpacked, uint64_t& total, uint64_t maxTotalBytes, CTString& message) {
    if (unpacked > kMaxPackEntryBytes) {
        message.Format(u"\"%s\" lies outside the file", name);
        return false;
    }
    // The entry's own bound is tested before its size is added, and callers stop at the first
    // refusal. total is the caller's and runs on from entry to entry, so it must start at 0 for
    // each pack.
    total += unpacked;
    if (total > maxTotalBytes) {
        message.Format(u"\"%s\" takes the pack's entries past %llu bytes in all", name,
                       static_cast<unsigned long long>(maxTotalBytes));
        return false;
    }
    return true;
}

// One entry of a list the writer is given, as the reader would take it: its name's length, the
// name, its size and the total so far.
bool ListedEntryFits(const CTString& name, uint64_t size, uint64_t index, uint64_t count, uint64_t& total,
                     uint64_t maxTotalBytes, CTString& message) {
    // The order decides the message: the first check to fail speaks and the later ones do not run.
    // An entry refused for its name therefore adds nothing to total.
    return NameLengthFits(WideToUtf8Bytes(name).size(), index, count, message) &&
           NameFits(name.c_str(), IsPackEntryName(name.c_str()), message) &&
           SizeFits(name.c_str(), size, total, maxTotalBytes, message);
}

// Comes to 24 bytes: magic at 0, version at 8, count at 12, index offset at 16, reserved at 20.
// ReadHeader and the Put32 in WritePackWithin rely on these positions. Count and offset are cut to
// 32 bits, so they must fit.
void AppendHeader(std::vector<uint8_t>& out, uint64_t count, uint64_t indexOffset) {
    out.insert(out.end(), kMagic, kMagic + 8);
    Append32(out, kFormatVersion);
    Append32(out, static_cast<uint32_t>(count));
    Append32(out, static_cast<uint32_t>(indexOffset));
    Append32(out, 0);  // reserved
}

// A record is 24 bytes plus the name: its length, the name, then five fields in the order
// IndexWalk::Next reads them. "a.json" has 6 bytes, so its record takes 30.
void AppendIndexRecord(std::vector<uint8_t>& out, const CTString& name, uint32_t offset, uint32_t stored, uint32_t size,
                       uint32_t method, uint32_t adler) {
    const std::string utf8 = WideToUtf8Bytes(name);
    Append32(out, static_cast<uint32_t>(utf8.size()));
    out.insert(out.end(), utf8.begin(), utf8.end());
    Append32(out, offset);
    Append32(out, stored);
    Append32(out, size);
    Append32(out, method);
    Append32(out, adler);
}

// The header's checks against the size of the whole file; header holds its first 24 bytes when
// it has that many. The entry count and where the index begins, when it describes the file.
bool ReadHeader(const uint8_t* header, uint64_t size, uint32_t& count, uint64_t& indexOffset, CTString& message) {
    // The size is tested before any byte is looked at; a null header is answered the same way. The
    // checks then go from the magic to the version to the fields, because a field means something
    // only in a format this build knows.
    if (header == nullptr || size < kPackHeaderBytes) {
        message = u"too short to be a pack";
        return false;
    }
    if (std::memcmp(header, kMagic, 8) != 0) {
        message = u"not a pack: the file does not start with FYQPACK";
        return false;
    }
    const uint32_t version = Read32(header + 8);
    if (version != kFormatVersion) {
        message.Format(u"pack format %u, and this build reads format %u", version, kFormatVersion);
        return false;
    }
    count = Read32(header + 12);
    indexOffset = Read32(header + 16);
    if (!CountFits(count, message)) return false;
    // An offset equal to size passes: a pack with no entries is just its header, with the index at
    // 24 in a file of 24 bytes. If the count says there are entries after all, IndexWalk::Next
    // finds no bytes for the first one.
    if (indexOffset < kPackHeaderBytes || indexOffset > size) {
        message = u"the pack's header does not describe the file it is in";
        return false;
    }
    return true;
}

// The bytes of an index as a walk over it asks for them: the whole archive when it is in memory,
// or a file read a piece at a time.
class IndexBytes {
public:
    virtual ~IndexBytes() = default;
    // n bytes from the file's offset p, which lie inside it; null when they could not be read.
    virtual const uint8_t* At(uint64_t p, uint64_t n) = 0;
};

// Does no range check of its own: the walk proves that the bytes lie in the archive before it
// asks. What it returns stays good as long as the archive's bytes do, unlike FileIndexBytes.
class HeldIndexBytes : public IndexBytes {
public:
    explicit HeldIndexBytes(const uint8_t* data) : data_(data) {}
    const uint8_t* At(uint64_t p, uint64_t) override { return data_ + p; }

private:
    const uint8_t* data_;
};

// A window onto the file's index, moved on as the walk goes: an index of 100 MB is never held.
class FileIndexBytes : public IndexBytes {
public:
    FileIndexBytes(plat::fs::File& file, uint64_t size) : file_(file), size_(size) {}
    const uint8_t* At(uint64_t p, uint64_t n) override {
        // A request outside the window starts a new one at p itself, not at a fixed boundary. With
        // 2,500,000 bytes and the index at 1,000,000, the first window reaches 2,048,576. A
        // 40-byte record at 2,048,560 crosses that, so the next window begins at 2,048,560 and
        // holds the remaining 451,440 bytes. Moving it overwrites the buffer, so pointers returned
        // earlier must not be used again.
        if (p < from_ || p + n > from_ + held_) {
            constexpr uint64_t kPiece = uint64_t(1) << 20;
            // Never less than n, since the caller asks for bytes inside the file, and never past
            // the file's end, where a full read would come up short and count as a failure.
            const uint64_t want = std::min(size_ - p, std::max(kPiece, n));
            if (window_.size() < want) window_.resize(static_cast<size_t>(want));
            if (file_.ReadAt(window_.data(), want, p) != static_cast<int64_t>(want)) {
                failed = true;
                return nullptr;
            }
            from_ = p;
            // Kept apart from window_.size(), which does not shrink: after a shorter last window
            // the buffer's tail still holds old bytes.
            held_ = want;
        }
        return window_.data() + (p - from_);
    }
    // Tells ReadFileIndex that the walk stopped because the file could not be read and not because
    // a record was refused; Next returns false for both.
    bool failed = false;

private:
    plat::fs::File& file_;
    uint64_t size_;
    std::vector<uint8_t> window_;
    uint64_t from_ = 0;
    uint64_t held_ = 0;
};

// The index records in order, each checked as far as it can be without the entry's bytes: its
// name, where it lies, its sizes against the bounds and each other, its method. size is the
// whole file's.
class IndexWalk {
public:
    // The walk keeps its own position, so Next must be called with i counting up from 0; i serves
    // the messages alone. After a false return the walk is over, as p_ may not stand at a record's
    // start.
    IndexWalk(IndexBytes& bytes, uint64_t indexOffset, uint64_t size, uint32_t count, uint64_t maxTotalBytes)
        : bytes_(bytes), indexOffset_(indexOffset), size_(size), count_(count), maxTotalBytes_(maxTotalBytes),
          p_(indexOffset) {}

    // The record of entry i, and its name; false with message, or with nothing said when its
    // bytes could not be read.
    bool Next(uint32_t i, PackEntryPlace& place, std::u16string& name, CTString& message) {
        // The remainder cannot wrap below zero: ReadHeader holds indexOffset to the file's size,
        // and p_ moves past a record only after the whole of it was found to fit.
        if (size_ - p_ < 4) {
            message.Format(u"the index ends after entry %u of %u", i, count_);
            return false;
        }
        const uint8_t* head = bytes_.At(p_, 4);
        if (head == nullptr) return false;
        const uint64_t nameLength = Read32(head);
        // Bounds the length before a window is asked for that many bytes. It also keeps the 16-bit
        // nameBytes below exact, which holds while kMaxPackEntryNameBytes is under 65,536.
        if (!NameLengthFits(nameLength, i, count_, message)) return false;
        if (size_ - p_ < nameLength + 24) {
            message.Format(u"the index ends inside entry %u of %u", i + 1, count_);
            return false;
        }
        // Asks for the whole record again from its start, since this call may move the window and
        // leave head pointing at other bytes. Hence the + 4 below, to step over the length already
        // read.
        const uint8_t* record = bytes_.At(p_, nameLength + 24);
        if (record == nullptr) return false;
        const std::string_view nameBytes(reinterpret_cast<const char*>(record + 4), static_cast<size_t>(nameLength));
        const uint8_t* fields = record + 4 + nameLength;
        const uint64_t offset = Read32(fields);
        const uint64_t storedSize = Read32(fields + 4);
        const uint64_t size = Read32(fields + 8);
        // Filled before the checks that follow, so after a false return place may hold refused
        // values and must not be used.
        place.offset = static_cast<uint32_t>(offset);
        place.storedSize = static_cast<uint32_t>(storedSize);
        place.size = static_cast<uint32_t>(size);
        place.method = Read32(fields + 12);
        place.adler = Read32(fields + 16);
        place.nameAt = static_cast<uint32_t>(p_ + 4);
        place.nameBytes = static_cast<uint16_t>(nameLength);
        p_ += 24 + nameLength;

        const bool allowed = NameOfBytes(nameBytes, name);
        const WCHAR* shown = name.c_str();
        if (!NameFits(shown, allowed, message)) return false;
        // The offset is compared first so that the subtraction cannot wrap. Stored bytes must end
        // where the index begins or before: with the index at 1000, an entry at 900 may have 100
        // stored bytes but not 101.
        if (offset < kPackHeaderBytes || offset > indexOffset_ || storedSize > indexOffset_ - offset) {
            message.Format(u"\"%s\" lies outside the file", shown);
            return false;
        }
        // Blobs may overlap, so one small blob named by many records could otherwise
        // decompress to far more than any real pack holds: the total is bounded too.
        if (!SizeFits(shown, size, total_, maxTotalBytes_, message)) return false;
        if (place.method == kMethodStored) {
            if (storedSize != size) {
                message.Format(u"\"%s\" is stored as is but its two sizes differ", shown);
                return false;
            }
        } else if (place.method == kMethodLzo) {
            // LZO1X gives at most about 255 bytes for each byte it reads; a claim beyond that
            // is refused before anything is allocated for it.
            if (size > (storedSize + 16) * 256) {
                message.Format(u"\"%s\" did not decompress to the size it claims", shown);
                return false;
            }
        } else {
            message.Format(u"\"%s\" is stored by a method %u this build does not know", shown, place.method);
            return false;
        }
        return true;
    }

private:
    IndexBytes& bytes_;
    uint64_t indexOffset_;
    uint64_t size_;
    uint32_t count_;
    uint64_t maxTotalBytes_;
    uint64_t p_;
    uint64_t total_ = 0;
};

// What reading an entry's stored bytes found.
enum class Decoded { kWhole, kNotInflated, kChecksum };

// Meant for a result other than kWhole, as whatever is not kNotInflated is worded as a checksum
// failure.
void SayDamage(Decoded found, const WCHAR* name, CTString& message) {
    if (found == Decoded::kNotInflated)
        message.Format(u"\"%s\" did not decompress to the size it claims", name);
    else
        message.Format(u"\"%s\" fails its checksum", name);
}

// The entry's bytes from its stored bytes (blob), checked against what its index record says.
template <typename Bytes>
Decoded DecodeEntry(const PackEntryPlace& place, const uint8_t* blob, Bytes& bytes) {
    // blob must hold storedSize bytes, which IndexWalk::Next has checked against the file. After
    // kChecksum the bytes are still filled, so a caller has to drop them itself.
    bytes.clear();
    if (place.method == kMethodStored) {
        bytes.assign(blob, blob + place.storedSize);
    } else if (place.size > 0) {
        bytes.resize(static_cast<size_t>(place.size));
        // Goes in as the room in bytes and comes out as the length written. The safe decompressor
        // stops at that room, and an entry that ends short of its claimed size is refused by the
        // second half of the test below.
        lzo_uint produced = static_cast<lzo_uint>(place.size);
        const int result = !LzoReady() ? LZO_E_ERROR :
            lzo1x_decompress_safe(blob, static_cast<lzo_uint>(place.storedSize), bytes.data(), &produced, nullptr);
        if (result != LZO_E_OK || produced != place.size) {
            bytes.clear();
            return Decoded::kNotInflated;
        }
    }
    return Adler32(bytes.data(), bytes.size()) == place.adler ? Decoded::kWhole : Decoded::kChecksum;
}

// A short read counts as a failure. Nothing to read succeeds without touching the file, so an
// empty entry needs no valid buffer.
bool ReadExactly(plat::fs::File& file, uint8_t* into, uint64_t size, uint64_t offset) {
    return size == 0 || file.ReadAt(into, size, offset) == static_cast<int64_t>(size);
}

// An archive file's index with every check ReadPack makes that needs no entry's bytes, read a
// piece at a time: each name is had only long enough for its key and its mark.
bool ReadFileIndex(plat::fs::File& file, uint64_t size, PackNameMarker marker, std::vector<PackEntryPlace>& entries,
                   CTString& message, bool& readFailed) {
    uint8_t header[kPackHeaderBytes] = {};
    // A file shorter than a header is not read at all: ReadHeader gets the zeroed array with the
    // true size and words the refusal.
    if (size >= kPackHeaderBytes && !ReadExactly(file, header, kPackHeaderBytes, 0)) {
        readFailed = true;
        return false;
    }
    uint32_t count = 0;
    uint64_t indexOffset = 0;
    if (!ReadHeader(header, size, count, indexOffset, message)) return false;
    if (count == 0) return true;
    // Reserves by what the file can hold: 2,400 bytes of index make room for at most 101 places,
    // even if the header claims a million.
    entries.reserve(static_cast<size_t>(std::min<uint64_t>(count, (size - indexOffset) / 24 + 1)));
    FileIndexBytes bytes(file, size);
    IndexWalk walk(bytes, indexOffset, size, count, kMaxPackTotalBytes);
    // One string for the whole loop, so its buffer is reused. The name itself is not kept: the key
    // stands in for it when looking up, and nameAt lets PackFileReader::NameOf read it again.
    std::u16string name;
    for (uint32_t i = 0; i < count; ++i) {
        PackEntryPlace place;
        if (!walk.Next(i, place, name, message)) {
            readFailed = bytes.failed;
            return false;
        }
        place.key = PackNameKeyOf(name);
        place.mark = marker ? marker(name) : 0;
        entries.push_back(place);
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
    // With size 0 a null data gives an empty copy; null with a larger size was refused above.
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
    // These two describe the entry as it stands now, uncompressed. WritePackWithin reads neither
    // and chooses the method anew from the bytes.
    target->storedSize = size;
    target->compressed = false;
    return true;
}

// The pointer leads into list itself, so adding or removing entries can leave it dangling. Of
// several names alike the first is returned.
PackEntry* FindPackEntry(std::vector<PackEntry>& list, const WCHAR* name) {
    if (name == nullptr) return nullptr;
    for (PackEntry& entry : list) {
        if (SameNameNoCase(entry.name, name)) return &entry;
    }
    return nullptr;
}

const PackEntry* FindPackEntry(const std::vector<PackEntry>& list, const WCHAR* name) {
    // The cast is sound because the other overload changes nothing in the list, and its result
    // becomes const again here.
    return FindPackEntry(const_cast<std::vector<PackEntry>&>(list), name);
}

bool WritePack(const std::vector<PackEntry>& list, std::vector<uint8_t>& out, bool storeOnly, CTString* why) {
    return WritePackWithin(list, out, storeOnly, kMaxPackTotalBytes, why);
}

bool WritePackWithin(const std::vector<PackEntry>& list, std::vector<uint8_t>& out, bool storeOnly,
                     uint64_t maxTotalBytes, CTString* why) {
    // The whole list is checked before the first byte is written, so a refusal leaves out empty
    // and not holding half a pack.
    out.clear();
    CTString message;
    uint64_t total = 0;
    bool fits = CountFits(list.size(), message);
    for (size_t i = 0; fits && i < list.size(); ++i)
        fits = ListedEntryFits(list[i].name, list[i].bytes.size(), i, list.size(), total, maxTotalBytes, message);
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
    // An upper estimate to spare regrowing: a record's fixed 24 bytes, and three bytes for each
    // UTF-16 unit, the most one takes in UTF-8 (a surrogate pair is two units and four bytes).
    for (const PackEntry& entry : list) expected += entry.bytes.size() + 24 + entry.name.GetLength() * 3;
    out.reserve(static_cast<size_t>(expected));

    AppendHeader(out, list.size(), 0);  // the index offset is filled in at the end

    std::vector<Placed> placed;
    placed.reserve(list.size());
    std::vector<uint64_t> workMemory;
    std::vector<uint8_t> packed;
    for (const PackEntry& entry : list) {
        const size_t n = entry.bytes.size();
        // Starts out as a stored entry, so the record is already right if compression is skipped,
        // fails or gains nothing. The offset is taken before the bytes are appended, and the
        // checksum is of the uncompressed bytes, which is what DecodeEntry checks after inflating.
        Placed p{static_cast<uint32_t>(out.size()), static_cast<uint32_t>(n), static_cast<uint32_t>(n), kMethodStored,
                 Adler32(entry.bytes.data(), n)};
        bool written = false;
        if (n > 0 && !storeOnly && LzoReady()) {
            // Made of uint64_t to be aligned for LZO, with the division rounded up so that no byte
            // is missing. It is allocated at the first entry to be compressed and used again for
            // the rest.
            if (workMemory.empty()) workMemory.resize((LZO1X_1_MEM_COMPRESS + sizeof(uint64_t) - 1) / sizeof(uint64_t));
            // LZO1X can make data that does not compress longer, and writes without a limit of its
            // own, so packed must hold the worst case: 1,600 bytes need room for 1,600 + 100 + 67
            // = 1,767.
            const size_t bound = n + n / 16 + 67;
            if (packed.size() < bound) packed.resize(bound);
            lzo_uint packedLength = 0;
            const int result = lzo1x_1_compress(entry.bytes.data(), n, packed.data(), &packedLength, workMemory.data());
            // Kept only when strictly smaller; at equal length the plain bytes are written, which
            // are cheaper to read.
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
        AppendIndexRecord(out, list[i].name, placed[i].offset, placed[i].stored, placed[i].size, placed[i].method,
                          placed[i].adler);
    }
    // Fills the header's index offset, known now that all stored bytes are out; 16 is its position
    // in AppendHeader.
    Put32(out, 16, indexOffset);
    return true;
}

bool StreamStoredPack(const std::vector<StoredEntrySource>& entries, const EntryBytesReader& read,
                      const ByteSink& sink, CTString& message) {
    message.Empty();
    uint64_t total = 0;
    if (!CountFits(entries.size(), message)) return false;
    // All entries are checked before the first sink call. A failure after that, from read or from
    // a changed size, comes when part of the pack is already out, so the caller must throw away
    // what the sink took.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!ListedEntryFits(entries[i].name, entries[i].size, i, entries.size(), total, kMaxPackTotalBytes, message))
            return false;
    }
    std::vector<uint8_t> out;
    // The sink only goes forward, so the index offset must be right at once. It can be, as nothing
    // is compressed: entries of 100 and 50 bytes lie at 24 and 124, and the index at 174.
    AppendHeader(out, entries.size(), kPackHeaderBytes + total);
    sink(out.data(), out.size());
    std::vector<uint32_t> adlers(entries.size());
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!read(i, bytes, message)) return false;
        // One byte more or less would shift the entries after it and the index away from the
        // offsets already promised in the header.
        if (bytes.size() != entries[i].size) {
            message.Format(u"\"%s\" is not the size it was listed at", entries[i].name.c_str());
            return false;
        }
        adlers[i] = Adler32(bytes.data(), bytes.size());
        sink(bytes.data(), bytes.size());
    }
    // Assigning an empty vector frees the last entry's memory before the index is built, which
    // clear() would not do.
    bytes = std::vector<uint8_t>();
    out.clear();
    uint64_t offset = kPackHeaderBytes;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto size = static_cast<uint32_t>(entries[i].size);
        AppendIndexRecord(out, entries[i].name, static_cast<uint32_t>(offset), size, size, kMethodStored, adlers[i]);
        offset += size;
    }
    sink(out.data(), out.size());
    return true;
}

bool ReadPack(std::vector<PackEntry>& list, const uint8_t* data, uint64_t size, CTString& message) {
    return ReadPackWithin(list, data, size, kMaxPackTotalBytes, message);
}

bool ReadPackWithin(std::vector<PackEntry>& list, const uint8_t* data, uint64_t size, uint64_t maxTotalBytes,
                    CTString& message) {
    // After a refusal list holds the entries read before the bad one, so it is a whole pack only
    // when the result is true.
    list.clear();
    message.Empty();
    uint32_t count = 0;
    uint64_t indexOffset = 0;
    if (!ReadHeader(data, size, count, indexOffset, message)) return false;
    if (count == 0) return true;

    // Every index record takes at least 24 bytes, so a lying count cannot make us reserve much.
    list.reserve(static_cast<size_t>(std::min<uint64_t>(count, (size - indexOffset) / 24 + 1)));
    HeldIndexBytes bytes(data);
    IndexWalk walk(bytes, indexOffset, size, count, maxTotalBytes);
    PackEntryPlace place;
    std::u16string name;
    for (uint32_t i = 0; i < count; ++i) {
        if (!walk.Next(i, place, name, message)) return false;
        PackEntry entry;
        entry.name = CTString(std::u16string_view(name));
        // The pointer is in range because Next has just checked offset and storedSize against the
        // start of the index.
        if (const Decoded found = DecodeEntry(place, data + place.offset, entry.bytes); found != Decoded::kWhole) {
            SayDamage(found, entry.name.c_str(), message);
            return false;
        }
        entry.storedSize = place.storedSize;
        entry.compressed = place.method == kMethodLzo;
        list.push_back(std::move(entry));
    }
    return true;
}

// The first 16 bytes of the SHA-256 of the lowered name: digest bytes 0 to 7 make high, 8 to 15
// make low. Lookups compare keys and never the names, so the lowering here decides which names
// count as alike. Each unit is hashed low byte first ("A" as 61 00), which makes the key the same
// on any machine. The buffer is per thread and reused, so calls need no lock and seldom allocate.
PackNameKey PackNameKeyOf(std::u16string_view name) {
    thread_local std::string units;
    units.resize(name.size() * 2);
    char* unit = units.data();
    for (const char16_t c : name) {
        // ASCII is lowered here, as ToLower16 lowers it, without a call for each character.
        const char16_t lower = c < 0x80 ? (c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c)
                                        : plat::ToLower16(c);
        *unit++ = static_cast<char>(lower & 0xFF);
        *unit++ = static_cast<char>(lower >> 8);
    }
    uint8_t digest[plat::crypto::kSha256Bytes] = {};
    plat::crypto::Sha256(units.data(), units.size(), digest);
    PackNameKey key;
    for (int i = 0; i < 8; ++i) {
        key.high = (key.high << 8) | digest[i];
        key.low = (key.low << 8) | digest[8 + i];
    }
    return key;
}

namespace {

// The first entry of the key in the index's order, or -1.
int64_t FirstOfKey(const PackFileIndex& index, const PackNameKey& key) {
    // Needs byKey sorted by key and, for equal keys, by position, as LoadPackFileIndex leaves it.
    // If entries 2 and 7 have the same name, they stand as 2, 7 and the search lands on 2.
    const auto found = std::lower_bound(index.byKey.begin(), index.byKey.end(), key, [&index](uint32_t at, const PackNameKey& k) {
        return index.entries[at].key < k;
    });
    // The search stops at the first key not less than the one sought, which may be a different
    // key, so equality is tested as well.
    if (found == index.byKey.end() || !(index.entries[*found].key == key)) return -1;
    return *found;
}

}  // namespace

int64_t PackFileIndex::Find(std::u16string_view name) const { return FirstOfKey(*this, PackNameKeyOf(name)); }

// Equals at for the first entry of its name and is smaller for a later duplicate. A position
// outside the index comes back unchanged.
size_t PackFileIndex::FirstAlike(size_t at) const {
    const int64_t first = at < entries.size() ? FirstOfKey(*this, entries[at].key) : -1;
    return first < 0 ? at : static_cast<size_t>(first);
}

// The old index is dropped before anything is tried, so a failed load never leaves an earlier
// pack's entries behind. path is set last, once the index is complete.
bool LoadPackFileIndex(PackFileIndex& index, const WCHAR* path, CTString& message, PackNameMarker marker) {
    index = PackFileIndex();
    message.Empty();
    const WCHAR* shown = path ? path : u"";
    int64_t size = -1;
    plat::fs::File file = plat::fs::OpenRead(shown, &size);
    if (!file.IsOpen()) {
        SayWhyNotOpened(shown, message);
        return false;
    }
    if (size < 0 || static_cast<uint64_t>(size) > kMaxRawFileBytes) {
        message.Format(u"%s is not a readable size", shown);
        return false;
    }
    // Taken first: a change made while the index is read shows when an entry is.
    index.stamp = file.GetStamp();
    bool readFailed = false;
    CTString reason;
    if (!ReadFileIndex(file, static_cast<uint64_t>(size), marker, index.entries, reason, readFailed)) {
        index.entries = std::vector<PackEntryPlace>();
        if (readFailed)
            message.Format(u"%s could not be read", shown);
        else
            message.Format(u"%s: %s", shown, reason.c_str());
        return false;
    }
    // Positions are sorted, not the entries, because callers and the readers name an entry by its
    // place in the index's own order.
    index.byKey.resize(index.entries.size());
    for (size_t i = 0; i < index.entries.size(); ++i) index.byKey[i] = static_cast<uint32_t>(i);
    std::sort(index.byKey.begin(), index.byKey.end(), [&index](uint32_t a, uint32_t b) {
        const PackNameKey& ka = index.entries[a].key;
        const PackNameKey& kb = index.entries[b].key;
        // std::sort may reorder equals, so the position breaks ties; FirstOfKey depends on that to
        // find the first of several alike.
        return ka == kb ? a < b : ka < kb;
    });
    index.path = shown;
    return true;
}

bool ReadPackFileEntry(const PackFileIndex& index, size_t at, std::vector<uint8_t>& bytes, CTString& message) {
    // Opens the file, compares its stamp and closes it again for this one entry. For many entries,
    // keep one PackFileReader and the file stays open between reads.
    return PackFileReader(index).Read(at, bytes, message);
}

bool PackFileReader::Opened(CTString& message) {
    // The stamp is compared when the file is opened, not at each read; later reads go through the
    // same open file.
    if (file_.IsOpen()) return true;
    const WCHAR* shown = index_.path.c_str();
    file_ = plat::fs::OpenRead(index_.path.View());
    if (!file_.IsOpen()) {
        SayWhyNotOpened(shown, message);
        return false;
    }
    // The places were read from the file as it was: another file at its name, or the file
    // written again, holds other bytes there.
    const plat::fs::File::Stamp now = file_.GetStamp();
    if (!now.Valid() || !index_.stamp.Valid() || now != index_.stamp) {
        // Closed so that the next call opens and compares again; left open, it would pass the test
        // at the top and be read with places that do not belong to it.
        file_.Close();
        message.Format(u"%s has changed since the game opened it", shown);
        return false;
    }
    return true;
}

// The file must already be open, which Reaches sees to. False means the read failed; the caller
// words it.
bool PackFileReader::NameOf(const PackEntryPlace& place, CTString& name) {
    std::string bytes(place.nameBytes, '\0');
    if (!ReadExactly(file_, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), place.nameAt)) return false;
    name = CTString(std::u16string_view(NameOfBytes(bytes)));
    return true;
}

// The position is checked before the file is opened, so a wrong one costs no disk access. Each
// public read passes through here before it uses index_.entries[at].
bool PackFileReader::Reaches(size_t at, CTString& message) {
    message.Empty();
    if (at < index_.entries.size()) return Opened(message);
    message.Format(u"entry %u is not in %s", static_cast<uint32_t>(at), index_.path.c_str());
    return false;
}

bool PackFileReader::ReadName(size_t at, CTString& name, CTString& message) {
    name.Empty();
    if (!Reaches(at, message)) return false;
    if (NameOf(index_.entries[at], name)) return true;
    message.Format(u"%s could not be read", index_.path.c_str());
    return false;
}

template <typename Bytes>
bool PackFileReader::Read(size_t at, Bytes& bytes, CTString& message) {
    bytes.clear();
    if (!Reaches(at, message)) return false;
    const WCHAR* shown = index_.path.c_str();
    const PackEntryPlace& place = index_.entries[at];
    Decoded found = Decoded::kWhole;
    if (place.method == kMethodStored) {
        // Stored entries are read straight into the caller's buffer, sparing the second copy that
        // DecodeEntry would need.
        bytes.resize(static_cast<size_t>(place.storedSize));
        if (!ReadExactly(file_, bytes.data(), place.storedSize, place.offset)) {
            bytes.clear();
            message.Format(u"%s could not be read", shown);
            return false;
        }
        if (Adler32(bytes.data(), bytes.size()) == place.adler) return true;
        found = Decoded::kChecksum;
    } else {
        std::vector<uint8_t> packed(static_cast<size_t>(place.storedSize));
        if (!ReadExactly(file_, packed.data(), place.storedSize, place.offset)) {
            message.Format(u"%s could not be read", shown);
            return false;
        }
        found = DecodeEntry(place, packed.data(), bytes);
        if (found == Decoded::kWhole) return true;
    }
    // A damaged entry's bytes are not handed out: the caller gets an empty buffer with the
    // message.
    bytes.clear();
    return SayDamaged(place, static_cast<int>(found), message);
}

// The template's body is in this file, so other files can link to these two instances alone.
// Reading into another type of buffer needs a line here.
template bool PackFileReader::Read(size_t, std::vector<uint8_t>&, CTString&);
template bool PackFileReader::Read(size_t, PagedEntryBytes&, CTString&);

// found is a Decoded passed as an int, since that type is local to this file. The index holds no
// names, so the entry's name is read from the file first; if that fails, the message speaks of the
// file instead of the damage.
bool PackFileReader::SayDamaged(const PackEntryPlace& place, int found, CTString& message) {
    const WCHAR* shown = index_.path.c_str();
    CTString name;
    if (!NameOf(place, name)) {
        message.Format(u"%s could not be read", shown);
        return false;
    }
    CTString reason;
    SayDamage(static_cast<Decoded>(found), name.c_str(), reason);
    message.Format(u"%s: %s", shown, reason.c_str());
    return false;
}

// Gives Read's verdict without holding a stored entry whole: 2.5 MiB with a fresh scratch is read
// as 1, 1 and 0.5 MiB. A compressed entry must be inflated to be checked, so it goes through Read
// and needs its full size.
bool PackFileReader::Check(size_t at, PagedEntryBytes& scratch, CTString& message) {
    if (!Reaches(at, message)) return false;
    const PackEntryPlace& place = index_.entries[at];
    if (place.method != kMethodStored) return Read(at, scratch, message);
    constexpr uint64_t kPiece = uint64_t(1) << 20;
    // Grows scratch but never shrinks it, so after a large compressed entry the pieces may be
    // larger than 1 MiB.
    if (scratch.size() < std::min<uint64_t>(kPiece, place.storedSize)) scratch.resize(std::min<uint64_t>(kPiece, place.storedSize));
    // 1 is the Adler-32 of no bytes: an empty entry skips the loop and is compared with it
    // directly.
    uint32_t adler = 1;
    for (uint64_t done = 0; done < place.storedSize;) {
        const uint64_t n = std::min<uint64_t>(scratch.size(), place.storedSize - done);
        if (!ReadExactly(file_, scratch.data(), n, place.offset + done)) {
            message.Format(u"%s could not be read", index_.path.c_str());
            return false;
        }
        adler = AdlerFrom(adler, scratch.data(), n);
        done += n;
    }
    if (adler == place.adler) return true;
    return SayDamaged(place, static_cast<int>(Decoded::kChecksum), message);
}

// Holds the whole file in memory along with the decoded entries. ReadPack does not know the path,
// so its reason is put after it here.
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
    // The pack is built in memory first, so a list that is refused never gets as far as touching
    // the file.
    if (!WritePack(list, bytes, false, &reason)) {
        message.Format(u"%s: %s", path ? path : u"", reason.c_str());
        return false;
    }
    return WriteFileBytes(path, bytes.data(), bytes.size(), message);
}

bool ComparePackNames(const PackEntry& a, const PackEntry& b) { return ComparePackNameTexts(a.name, b.name); }

// Orders as a sort needs it: true when a comes strictly before b, false both ways for equal keys.
// Where one key begins the other, the shorter goes first ("lev" before "level"), and "a.json" goes
// before "B.json" because both are lowered.
bool ComparePackNameTexts(const CTString& a, const CTString& b) {
    const std::string ka = CanonicalKey(a);
    const std::string kb = CanonicalKey(b);
    const size_t shorter = std::min(ka.size(), kb.size());
    const int cmp = shorter ? std::memcmp(ka.data(), kb.data(), shorter) : 0;
    if (cmp != 0) return cmp < 0;
    return ka.size() < kb.size();
}

uint32_t Adler32(const void* data, uint64_t size) { return AdlerFrom(1, data, size); }

namespace {

// a is the low half, 1 plus the bytes; b is the high half, the sum of a after each byte. From 1,
// the single byte 97 gives a = 98 and b = 98, so 0x00620062. Feeding a result back in as adler
// continues the sum, which lets Check work piece by piece. Null data leaves adler as it was.
uint32_t AdlerFrom(uint32_t adler, const void* data, uint64_t size) {
    constexpr uint32_t kBase = 65521;
    constexpr uint64_t kMaxRun = 5552;  // the longest run before the sums could overflow 32 bits
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p == nullptr) return adler;
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    while (size > 0) {
        // The remainders are taken once a run, not once a byte. A full run of 5552 is 347 blocks
        // of 16, so with SSE2 nothing of it is left for the loops after the blocks.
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
                // Must come before sums takes in this block: earlier counts, for each block, the
                // bytes of the blocks before it, which b gains 16 more times.
                earlier = _mm_add_epi32(earlier, sums);
                // The sum against zero gives two partial sums, one in each 64-bit half, which
                // total adds up at the end.
                sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsHigh));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsLow));
            }
            // Adds the four lanes: the first shuffle swaps the halves, the second swaps
            // neighbours, and the lowest lane ends with the sum.
            auto total = [](__m128i v) {
                v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
                v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
                return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
            };
            // b goes first because the formula needs a as it was before the blocks. For 32 bytes
            // of value 1 from a = 1, b = 0: b gains 32 * 1 + 16 * 16 + 272 = 560, the same as
            // adding 2, 3, ... 33 one at a time; a becomes 33.
            b += static_cast<uint32_t>(blocks * 16) * a + 16u * total(earlier) + total(weighted);
            a += total(sums);
            run -= blocks * 16;
        }
#endif
        // Without SSE2 this does the bulk of the run; with it fewer than 16 bytes remain and the
        // loop is passed over.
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
        // Both must be below kBase again before the next run, as the length of a run is reckoned
        // from such starting values.
        a %= kBase;
        b %= kBase;
    }
    return (b << 16) | a;
}

}  // namespace
