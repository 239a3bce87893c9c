// What a screen drew, read as a player reads it: the texts of a recording put back into words
// (letters drawn one call each join when they touch), in capitals, since some styles draw them
// so; and whether a sentence is there word by word, wherever its lines break.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/UISink.h"

namespace test_support {

inline char16_t Capital(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

inline std::u16string DrawnWords(const std::vector<UIDrawRecord>& records) {
    std::u16string all;
    int32_t lastTop = -1, lastRight = 0;
    for (const UIDrawRecord& r : records) {
        if (r.kind != 1) continue;
        const bool joins = r.top == lastTop && r.left >= lastRight - 1 && r.left <= lastRight + 2;
        if (!joins && !all.empty()) all += u' ';
        for (char16_t c : r.Text()) all += Capital(c);
        lastTop = r.top;
        lastRight = r.right;
    }
    return all;
}

// Each word of text found in drawn after the one before it.
inline bool SaysInOrder(const std::u16string& drawn, std::u16string_view text) {
    std::u16string upper;
    for (char16_t c : text) upper += Capital(c);
    size_t at = 0, start = 0;
    for (size_t i = 0; i <= upper.size(); ++i) {
        if (i < upper.size() && upper[i] != u' ') continue;
        if (i > start) {
            const size_t found = drawn.find(upper.substr(start, i - start), at);
            if (found == std::u16string::npos) return false;
            at = found + (i - start);
        }
        start = i + 1;
    }
    return true;
}

}  // namespace test_support
