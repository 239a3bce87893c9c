// Boxes found by where they stand: which of many boxes may meet a small box asked about, in the
// order the boxes were given. A box is kept in the squares of a grid it touches, on the coarsest
// level of the grid (squares of cell x 2^level px) where it touches at most two squares each way,
// so a box costs four entries at most however large it is, and a question costs by how many
// boxes stand near it, not by how many there are or how far apart.
#pragma once

#include <cstdint>
#include <vector>

#include "content/Level.h"

class BoxIndex {
public:
    // Boxes and questions farther out than this, or not numbers, are not placed in squares: such
    // a box is a candidate of every question, and such a question is not answered.
    static constexpr double kFar = 1e9;

    explicit BoxIndex(double cell = 128.0) : cell_(cell) {}

    // Replaces the boxes: box i of the list is number i.
    void Build(const std::vector<PlaneBox>& boxes);
    void Clear();
    int32_t Count() const { return count_; }

    // The numbers of the boxes that may meet the box asked about, ascending, each once: every box
    // that meets it is among them, with a few near it. False (and out empty) when the box asked
    // about is not a number, lies farther out than kFar, or covers so many squares that looking
    // at every box costs less: the caller then looks at every box.
    bool Query(double minX, double minY, double maxX, double maxY, std::vector<int32_t>& out) const;

private:
    struct Slot {
        uint64_t key = 0;
        int32_t first = -1;  // entries of the square, chained through next_ in the boxes' order
        int32_t last = -1;
    };

    const Slot* Find(uint64_t key) const;
    void Add(uint64_t key, int32_t box);

    double cell_;
    int32_t count_ = 0;
    uint64_t levels_ = 0;  // bit L set when some box is kept on level L
    std::vector<Slot> slots_;  // open addressing, a power of two long
    std::vector<int32_t> next_;
    std::vector<int32_t> box_;  // per entry, its box
    std::vector<int32_t> everywhere_;  // boxes no square holds
    mutable std::vector<uint64_t> marks_;  // a bit per box, for merging many found
};
