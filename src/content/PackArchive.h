// The pack archive: one file holding named byte strings, each stored as is or compressed with
// LZO1X-1, each with an Adler-32 of its bytes. Packs, ghost files and canonical pack bytes use it.
// The functions keep no state and may run on any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"

struct PackEntry {
    CTString name;
    std::vector<uint8_t> bytes;  // uncompressed
    uint64_t storedSize = 0;     // bytes it took in the archive it came from (its size when added)
    bool compressed = false;     // read from an archive that stored it with LZO1X-1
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
// Empties the list, then checks and decodes an archive image into it.
bool ReadPack(std::vector<PackEntry>& list, const uint8_t* data, uint64_t size, CTString& message);
// ReadPack with another bound on what all the entries may add up to once decompressed.
bool ReadPackWithin(std::vector<PackEntry>& list, const uint8_t* data, uint64_t size, uint64_t maxTotalBytes,
                    CTString& message);
bool LoadPackFile(std::vector<PackEntry>& list, const WCHAR* path, CTString& message);
// Written in place (no temporary file), with compression allowed.
bool SavePackFile(const std::vector<PackEntry>& list, const WCHAR* path, CTString& message);

// Canonical order: UTF-8 names with A-Z lowered, compared as unsigned bytes, shorter first on a tie.
bool ComparePackNames(const PackEntry& a, const PackEntry& b);

// Adler-32 (RFC 1950); no data gives 1.
uint32_t Adler32(const void* data, uint64_t size);
