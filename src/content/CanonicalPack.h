// Canonical pack bytes: the one archive a list of entries always gives, whatever order the
// entries came in and however they were stored. Revisions, digests and ghost hashes are taken
// over these bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "content/PackArchive.h"

// A copy of the entries, stable-sorted by ComparePackNames, written store-only. The out bytes are
// replaced; the caller's list is left as it was.
void WriteCanonicalPack(const std::vector<PackEntry>& entries, std::vector<uint8_t>& out);
// True when the bytes read as a pack and are exactly what WriteCanonicalPack writes of their
// entries; false for no bytes. Gives no message: callers word the refusal.
bool IsCanonicalPack(const uint8_t* data, uint64_t size);
// SHA-256 of the canonical bytes of entries known by name and size, whose bytes read gives one
// at a time: each is read in its turn, hashed and let go, so a large pack is never held whole.
// The digest is that of WriteCanonicalPack's bytes of the same entries. False, with message, when
// an entry cannot be read, the list is one the reader would refuse, or hashing fails.
bool CanonicalPackDigest(const std::vector<StoredEntrySource>& entries, const EntryBytesReader& read,
                         uint8_t digest[32], CTString& message);
