// One published pack revision as the server lists it, the reading of the server's pack objects
// and lists (untrusted input: every member is checked), and the checks downloaded pack bytes
// pass before the repository keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/Edition.h"
#include "content/PackArchive.h"
#include "foundation/JsonLayer.h"
#include "foundation/TString.h"
#include "online/Hashing.h"

// The largest pack the repository publishes or keeps.
constexpr uint64_t kMaxPublishedPackBytes = 8388608;
constexpr std::size_t kMaxListedLevels = 32;
constexpr std::size_t kMaxListedFiles = 96;

struct ListedLevel {
    CTString id;
    CTString name;
    Edition edition;
    bool coop = false;
};

struct ListedFile {
    CTString name;
    std::string sha256;  // lower-case hex
    uint64_t size = 0;
};

struct RepositoryPack {
    CTString id;
    CTString title;
    CTString author;
    std::string authorPlayer;
    Edition edition;
    Edition tilesetEdition;
    std::string revision;  // 64 lower-case hex digits: SHA-256 of the canonical bytes
    uint64_t size = 0;
    CTString published;
    CTString notes;
    ByteVector approvalKey;
    ByteVector approvalSignature;
    std::vector<ListedLevel> levels;
    std::vector<ListedFile> files;

    RepositoryPack() = default;
    RepositoryPack(const RepositoryPack&) = default;
    RepositoryPack& operator=(const RepositoryPack&) = default;
    // Takes the lists over and leaves the source's empty.
    RepositoryPack(RepositoryPack&& other) noexcept;
    RepositoryPack& operator=(RepositoryPack&& other) noexcept;
};

// One pack object. Messages: "a pack in the server's answer is not an object", "... has no id or
// no revision", "... is an impossible size".
bool ParsePackObject(const JsonDocument& value, RepositoryPack& record, CTString& message);
// An object whose member (exactly that name) is an array of pack objects; unreadable elements are
// left out. "the server's list of packs could not be read".
bool ParsePackList(std::string_view answer, const char* memberName, std::vector<RepositoryPack>& records,
                   CTString& message);

// Size, then hash, then approval, then canonical form; the first failure's fragment in message.
bool CheckDownloadedPack(const RepositoryPack& record, const uint8_t* bytes, uint64_t size,
                         const CTString& serverAddress, CTString& message);

// The first listed file of exactly that name, or null (also for a null record).
const ListedFile* FindListedFile(const RepositoryPack* record, const CTString& name);
// True when the entry is not listed or its SHA-256 differs from the listed one.
bool EntryDiffersFromListing(const PackEntry& entry, const RepositoryPack* record);
