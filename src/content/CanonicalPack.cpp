#include "content/CanonicalPack.h"

#include <algorithm>

void WriteCanonicalPack(const std::vector<PackEntry>& entries, std::vector<uint8_t>& out) {
    std::vector<PackEntry> sorted(entries);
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
