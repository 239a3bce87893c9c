// The pack archive: one file holding named byte strings, each stored as is or compressed with
// LZO1X-1, each with an Adler-32 of its bytes. Packs, ghost files and canonical pack bytes use it.
// The functions keep no state and may run on any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "foundation/TString.h"
#include "platform/Files.h"
#include "platform/Pages.h"

struct PackEntry {
    CTString name;
    std::vector<uint8_t> bytes;  // uncompressed
    uint64_t storedSize = 0;     // bytes it took in the archive it came from (its size when added)
    bool compressed = false;     // read from an archive that stored it with LZO1X-1
};

// A name known without its text: the first 16 bytes of the SHA-256 of its UTF-16 units lower-cased
// (low byte first). Names alike without regard to case have one key; two names that differ
// otherwise have the same key with no likelihood worth counting.
struct PackNameKey {
    uint64_t high = 0;
    uint64_t low = 0;
    bool operator==(const PackNameKey&) const = default;
    bool operator<(const PackNameKey& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};
PackNameKey PackNameKeyOf(std::u16string_view name);

// Where an entry of an archive file lies and what its bytes must be, as the file's index says.
// Its name is not held: an index may name 100,000 entries of 1 KiB each, and it costs by its
// entries. The name is known by its key, and read from the file when its words are wanted.
struct PackEntryPlace {
    uint32_t offset = 0;      // of its stored bytes in the file
    uint32_t storedSize = 0;  // bytes it takes in the file
    uint32_t size = 0;        // uncompressed
    uint32_t method = 0;      // 0 stored as is, 1 LZO1X-1
    uint32_t adler = 0;       // of the uncompressed bytes
    uint32_t nameAt = 0;      // where its name's UTF-8 bytes lie in the file
    uint16_t nameBytes = 0;
    uint8_t mark = 0;         // what the index's reader made of its name (PackNameMarker)
    PackNameKey key;
    bool StoredAsIs() const { return method == 0; }
};

// What the reader of an index wants to know of each name while it has it: a pack's listing,
// which of its entries are levels, its manifest or its tileset document.
using PackNameMarker = uint8_t (*)(std::u16string_view name);

// An entry's bytes as a listing or a level's reading takes them: a large one on pages of its own,
// neither zeroed before it is filled (a pass over 64 MiB that only costs) nor kept by the
// allocator once it is let go.
using PagedEntryBytes = std::vector<uint8_t, plat::mem::UnsetAllocator<uint8_t>>;

// An archive file known by its index alone: each entry's bytes are read from the file, and
// inflated, when they are asked for, and belong to the caller then. A pack of large entries, or
// of many long names, costs its count of entries while it is open.
struct PackFileIndex {
    CTString path;
    plat::fs::File::Stamp stamp;  // the file the places were read from, as it was then
    std::vector<PackEntryPlace> entries;
    std::vector<uint32_t> byKey;  // the entries in order of their keys, each key's first first

    // The first entry whose name equals name without regard to case, or -1.
    int64_t Find(std::u16string_view name) const;
    // The first entry named as entry at is, without regard to case (at itself, or one before it).
    size_t FirstAlike(size_t at) const;
};

constexpr uint64_t kMaxPackEntryBytes = 268435456;
constexpr uint32_t kMaxPackEntries = 100000;
constexpr uint32_t kMaxPackEntryNameBytes = 1024;
// What all the entries of one archive may add up to once decompressed: a small hostile file
// must not be able to make the reader hold gigabytes.
constexpr uint64_t kMaxPackTotalBytes = 1073741824;
constexpr uint32_t kPackHeaderBytes = 24;

// Empty, or holding '\', '/' or ':', or exactly "." or "..": not a name an entry may have.
bool IsPackEntryName(const WCHAR* name);

// Replaces the bytes of the last entry named alike (without regard to case; its spelling stays)
// or appends a new entry. Refuses, silently, a bad name, more than 256 MiB, or size without data.
bool AddPackEntry(std::vector<PackEntry>& list, const WCHAR* name, const void* data, uint64_t size);
// The first entry of that name without regard to case, or null.
PackEntry* FindPackEntry(std::vector<PackEntry>& list, const WCHAR* name);
const PackEntry* FindPackEntry(const std::vector<PackEntry>& list, const WCHAR* name);

// The archive of the list, in list order. storeOnly writes every entry as it is. Refuses (out
// empty, why saying what, in the reader's words) a list the reader would refuse.
bool WritePack(const std::vector<PackEntry>& list, std::vector<uint8_t>& out, bool storeOnly, CTString* why = nullptr);
// WritePack with another bound on what all the entries may add up to, as ReadPackWithin.
bool WritePackWithin(const std::vector<PackEntry>& list, std::vector<uint8_t>& out, bool storeOnly,
                     uint64_t maxTotalBytes, CTString* why = nullptr);
// An entry of an archive written piece by piece: its name and size are known first, its bytes
// asked for in their turn.
struct StoredEntrySource {
    CTString name;
    uint64_t size = 0;
};
// Fills bytes with those of entry index, or says why not.
using EntryBytesReader = std::function<bool(size_t index, std::vector<uint8_t>& bytes, CTString& message)>;
using ByteSink = std::function<void(const uint8_t* data, size_t size)>;
// The archive WritePack writes of these entries with storeOnly, handed to sink in pieces: each
// entry's bytes are read in their turn and let go before the next, so the archive is never held
// whole. False, with message, for a list the reader would refuse (in its words), an entry that
// cannot be read, or one whose bytes are not the size given.
bool StreamStoredPack(const std::vector<StoredEntrySource>& entries, const EntryBytesReader& read,
                      const ByteSink& sink, CTString& message);

// Empties the list, then checks and decodes an archive image into it.
bool ReadPack(std::vector<PackEntry>& list, const uint8_t* data, uint64_t size, CTString& message);
// ReadPack with another bound on what all the entries may add up to once decompressed.
bool ReadPackWithin(std::vector<PackEntry>& list, const uint8_t* data, uint64_t size, uint64_t maxTotalBytes,
                    CTString& message);
bool LoadPackFile(std::vector<PackEntry>& list, const WCHAR* path, CTString& message);
// The index of an archive file, checked as LoadPackFile checks the file (in its words), save
// what needs an entry's bytes: each entry is checked against its checksum when ReadPackFileEntry
// reads it. The index is read a piece at a time; marker, when given, marks each entry by its name.
bool LoadPackFileIndex(PackFileIndex& index, const WCHAR* path, CTString& message, PackNameMarker marker = nullptr);
// The bytes of entry at of the indexed file, inflated and checked. Failures name the file: the
// reader's words after "%s: ", the file's own ("%s could not be read"), or "%s has changed since
// the game opened it" when another file, or the file written again, stands at its path.
bool ReadPackFileEntry(const PackFileIndex& index, size_t at, std::vector<uint8_t>& bytes, CTString& message);
// Reads entries of an indexed file as ReadPackFileEntry does, through one opening of the file:
// a listing reads many. The index must outlive it.
class PackFileReader {
public:
    explicit PackFileReader(const PackFileIndex& index) : index_(index) {}
    // Into a std::vector<uint8_t> or a PagedEntryBytes.
    template <typename Bytes>
    bool Read(size_t at, Bytes& bytes, CTString& message);
    // Whether entry at reads whole, with Read's failures, its bytes kept nowhere: an entry stored as
    // it is is checked a piece at a time; a compressed one is inflated into scratch.
    bool Check(size_t at, PagedEntryBytes& scratch, CTString& message);
    // The name of entry at as the index spells it, with the same failures.
    bool ReadName(size_t at, CTString& name, CTString& message);

private:
    // Read's and Check's words for a damaged entry.
    bool SayDamaged(const PackEntryPlace& place, int found, CTString& message);
    // Whether entry at is in the index and the file is open, still the one indexed.
    bool Reaches(size_t at, CTString& message);
    bool Opened(CTString& message);
    bool NameOf(const PackEntryPlace& place, CTString& name);

    const PackFileIndex& index_;
    plat::fs::File file_;
};
// Written in place (no temporary file), with compression allowed.
bool SavePackFile(const std::vector<PackEntry>& list, const WCHAR* path, CTString& message);

// Canonical order: UTF-8 names with A-Z lowered, compared as unsigned bytes, shorter first on a tie.
bool ComparePackNames(const PackEntry& a, const PackEntry& b);
bool ComparePackNameTexts(const CTString& a, const CTString& b);

// Adler-32 (RFC 1950); no data gives 1.
uint32_t Adler32(const void* data, uint64_t size);
