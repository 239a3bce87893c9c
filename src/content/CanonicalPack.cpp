#include "content/CanonicalPack.h"

#include <algorithm>

void WriteCanonicalPack(const std::vector<PackEntry>& entries, std::vector<uint8_t>& out) {
    std::vector<PackEntry> sorted(entries);
    std::stable_sort(sorted.begin(), sorted.end(), ComparePackNames);
    out.clear();
    WritePack(sorted, out, true);
}
