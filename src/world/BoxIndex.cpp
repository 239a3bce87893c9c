/*
 * Files boxes in a hash table of grid squares, so that a query reads only the lists of the squares
 * it covers. Build puts each box at the finest level where it spans at most two squares each way,
 * the square size doubling per level, and notes the levels used in levels_. Query walks those
 * levels and returns box numbers in ascending order without repeats; they are candidates that need
 * not overlap the query. Build must run again when the boxes change, since the index keeps their
 * numbers and not their bounds.
 */
#include "world/BoxIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr int32_t kLevelBits = 6;
constexpr int32_t kSquareBits = 29;
constexpr uint64_t kSquareMask = (uint64_t(1) << kSquareBits) - 1;

bool Near(double v) { return std::fabs(v) <= BoxIndex::kFar; }  // false for a value that is not a number

// The mask keeps a negative column or row from spilling into the neighbouring bits: -1 becomes 29
// one bits.
uint64_t KeyOf(int32_t level, int64_t column, int64_t row) {
    return (uint64_t(level) << (2 * kSquareBits)) | ((uint64_t(column) & kSquareMask) << kSquareBits) |
           (uint64_t(row) & kSquareMask);
}

// The product carries differences in the low bits upward, so callers take the slot from the top
// bits: the top 4 for 16 slots.
uint64_t Spread(uint64_t key) { return key * 0x9E3779B97F4A7C15ull; }

struct Squares {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

// Rounds down rather than toward zero, so with cell 10 the values -5 and 5 fall in squares -1 and
// 0. Both ends are inclusive.
Squares SquaresOf(double minX, double minY, double maxX, double maxY, double cell) {
    return {static_cast<int64_t>(std::floor(minX / cell)), static_cast<int64_t>(std::floor(minY / cell)),
            static_cast<int64_t>(std::floor(maxX / cell)), static_cast<int64_t>(std::floor(maxY / cell))};
}

}  // namespace

static_assert(kLevelBits + 2 * kSquareBits <= 64);

void BoxIndex::Clear() {
    count_ = 0;
    levels_ = 0;
    slots_.clear();
    next_.clear();
    box_.clear();
    everywhere_.clear();
}

// The probe for an absent key ends at an empty slot, so the table must never be full. After Clear
// it has no slots at all; Query then stays out of here because levels_ is 0.
const BoxIndex::Slot* BoxIndex::Find(uint64_t key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = Spread(key) >> (64 - std::countr_zero(slots_.size()));; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.first < 0) return nullptr;
        if (slot.key == key) return &slot;
    }
}

void BoxIndex::Add(uint64_t key, int32_t box) {
    const size_t mask = slots_.size() - 1;
    const int32_t entry = static_cast<int32_t>(box_.size());
    box_.push_back(box);
    next_.push_back(-1);
    for (size_t at = Spread(key) >> (64 - std::countr_zero(slots_.size()));; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.first < 0) {
            slot = Slot{key, entry, entry};
            return;
        }
        if (slot.key == key) {
            // Appending at the tail keeps each square's list in ascending box order, which Query
            // relies on when it skips sorting.
            next_[size_t(slot.last)] = entry;
            slot.last = entry;
            return;
        }
    }
}

void BoxIndex::Build(const std::vector<PlaneBox>& boxes) {
    Clear();
    count_ = static_cast<int32_t>(boxes.size());
    // At most four squares a box, so twice that many slots keep every probe short.
    slots_.assign(std::bit_ceil(std::max<size_t>(16, 8 * boxes.size())), Slot{});
    box_.reserve(4 * boxes.size());
    next_.reserve(4 * boxes.size());
    for (int32_t i = 0; i < count_; ++i) {
        const PlaneBox& b = boxes[size_t(i)];
        // Written as a negation so that NaN bounds also land in everywhere_, whose boxes join each
        // answered query.
        if (!(Near(b.minX) && Near(b.minY) && Near(b.maxX) && Near(b.maxY)) || b.minX > b.maxX || b.minY > b.maxY) {
            everywhere_.push_back(i);
            continue;
        }
        const Squares s = SquaresOf(b.minX, b.minY, b.maxX, b.maxY, cell_);
        // Squares 3 to 9 become 1 to 4, 0 to 2, then 0 to 1, so that box is filed at level 3.
        int32_t level = 0;
        while ((s.right >> level) - (s.left >> level) > 1 || (s.bottom >> level) - (s.top >> level) > 1) ++level;
        levels_ |= uint64_t(1) << level;
        for (int64_t row = s.top >> level; row <= s.bottom >> level; ++row)
            for (int64_t column = s.left >> level; column <= s.right >> level; ++column)
                Add(KeyOf(level, column, row), i);
    }
}

bool BoxIndex::Query(double minX, double minY, double maxX, double maxY, std::vector<int32_t>& out) const {
    out.clear();
    if (!(Near(minX) && Near(minY) && Near(maxX) && Near(maxY)) || minX > maxX || minY > maxY) return false;
    const Squares s = SquaresOf(minX, minY, maxX, maxY, cell_);
    int64_t squares = 0;
    for (uint64_t left = levels_; left != 0; left &= left - 1) {
        const int32_t level = std::countr_zero(left);
        squares += ((s.right >> level) - (s.left >> level) + 1) * ((s.bottom >> level) - (s.top >> level) + 1);
    }
    // False means no answer, not no matches: out is empty and the caller has to consider every box
    // itself.
    if (squares > std::max<int64_t>(count_, 4)) return false;
    for (uint64_t left = levels_; left != 0; left &= left - 1) {
        const int32_t level = std::countr_zero(left);
        for (int64_t row = s.top >> level; row <= s.bottom >> level; ++row) {
            for (int64_t column = s.left >> level; column <= s.right >> level; ++column) {
                const Slot* slot = Find(KeyOf(level, column, row));
                for (int32_t e = slot ? slot->first : -1; e >= 0; e = next_[size_t(e)]) out.push_back(box_[size_t(e)]);
            }
        }
    }
    out.insert(out.end(), everywhere_.begin(), everywhere_.end());
    // One square's boxes are already in order; from several they are merged: sorted when they
    // are few, else marked off against all the numbers.
    if (squares <= 1 && everywhere_.empty()) return true;
    // With 1000 boxes, 100 hits are sorted and 200 go through the bit marks.
    if (out.size() < 64 || out.size() * 8 < size_t(count_)) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return true;
    }
    // Box 70 sets bit 6 of word 1; a repeat sets the same bit, and reading the words upward
    // restores the order.
    marks_.assign((size_t(count_) + 63) / 64, 0);
    for (int32_t i : out) marks_[size_t(i) / 64] |= uint64_t(1) << (i % 64);
    out.clear();
    for (size_t w = 0; w < marks_.size(); ++w)
        for (uint64_t left = marks_[w]; left != 0; left &= left - 1)
            out.push_back(static_cast<int32_t>(w * 64) + std::countr_zero(left));
    return true;
}
