// Packs and listings the repository tests make: a pack.json, a listed record signed by a key
// (the built-in test moderator key when none is given), and the server's JSON for it.
#pragma once

#include <string>
#include <vector>

#include "content/PackArchive.h"
#include "online/Hashing.h"
#include "online/RepositoryPack.h"

// pack.json with format, version, id, title and, when edition is not null, edition.
void AddTestPackJson(std::vector<PackEntry>& entries, const char* id, const char* title, const char* edition);
// The record as the server lists it: title "Minimal", revision and size of the bytes, approved
// with key (or the test moderator key when key is null).
bool MakeListedPack(RepositoryPack& record, const char* packId, const std::vector<uint8_t>& packBytes, int major,
                    int minor, const IdentityKey* key);
// One pack object of the server's list.
std::string ListedPackJson(const RepositoryPack& record);
// {"packs": [<ListedPackJson>]}
std::string PackListText(const RepositoryPack& record);
