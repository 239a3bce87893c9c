// The version of a piece of content (tileset, level, pack): a major and a minor number,
// written in documents as "major.minor".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Edition {
    int32_t major = 0;  // 0 (or less) means unset
    int32_t minor = 0;

    void Set(int32_t majorPart, int32_t minorPart) {
        major = majorPart;
        minor = minorPart;
    }
    bool IsSet() const { return major > 0; }
    // "" when unset, else "major.minor" without padding.
    std::string ToText() const;
};

// Reads "major.minor": each part 0..9999 without sign, blanks or leading zeros, major at least 1.
// A zero byte ends the text. The edition is written only on success.
bool ParseEdition(std::string_view text, Edition& edition);
