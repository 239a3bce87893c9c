/*
 * Gives a pack a single byte form to compare and hash, with entries sorted by name and stored
 * uncompressed. The check reads an archive, rebuilds it in that form and compares the two. The
 * digest streams the same form through SHA-256, so both sorts must order names alike.
 */
#include "content/CanonicalPack.h"

#include <algorithm>
#include <numeric>

#include "platform/Crypto.h"

void WriteCanonicalPack(const std::vector<PackEntry>& entries, std::vector<uint8_t>& out) {
    std::vector<PackEntry> sorted(entries);
    // Stable, so names that compare equal keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(), ComparePackNames);
    out.clear();
    WritePack(sorted, out, true);
}

bool IsCanonicalPack(const uint8_t* data, uint64_t size) {
    if (data == nullptr || size == 0) return false;
    std::vector<PackEntry> entries;
    CTString message;
    if (!ReadPack(entries, data, size, message)) return false;
    std::vector<uint8_t> again;
    WriteCanonicalPack(entries, again);
    return again.size() == size && std::equal(again.begin(), again.end(), data);
}

bool CanonicalPackDigest(const std::vector<StoredEntrySource>& entries, const EntryBytesReader& read,
                         uint8_t digest[32], CTString& message) {
    // Positions are sorted because read knows an entry by its place in the caller's list. Names c,
    // a, b give 1, 2, 0, so the first entry streamed calls read with 1.
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&entries](size_t a, size_t b) { return ComparePackNameTexts(entries[a].name, entries[b].name); });
    std::vector<StoredEntrySource> sorted;
    sorted.reserve(entries.size());
    for (const size_t i : order) sorted.push_back(entries[i]);
    plat::crypto::Sha256Stream sha;
    const bool streamed = StreamStoredPack(
        sorted, [&](size_t i, std::vector<uint8_t>& bytes, CTString& why) { return read(order[i], bytes, why); },
        [&sha](const uint8_t* data, size_t size) { sha.Update(data, size); }, message);
    if (!streamed) return false;
    if (!sha.Finish(digest)) {
        message = u"the pack's bytes could not be hashed";
        return false;
    }
    return true;
}
