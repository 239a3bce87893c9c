// Characters that draw nothing yet make a name differ from another, and their neighbours and the
// characters real names are written with, which show as they are: for the tests of what the log
// and the screens make of a text from outside.
#pragma once

#include <string>

#include "platform/Text.h"

namespace fyqtest {

// Two tables of sample code points, and helpers that spell one code point in the forms a test
// feeds in or expects back. A test can walk a table, build its input with Utf16Of or Utf8Of, and
// compare what comes out either with the character itself or with LoggedAs. Utf8Of builds on
// Utf16Of, while LoggedAs works from the number alone. Nothing here keeps state, so the helpers
// can be called in any order.
struct ShownCodePoint {
    char32_t c;
    const char* name;
};

// Samples rather than a full list: a run is often given by its ends, as 0xFE00 and 0xFE0F are for
// sixteen selectors.
inline constexpr ShownCodePoint kHiddenCharacters[] = {
    {0x00AD, "soft hyphen"},
    {0x034F, "combining grapheme joiner"},
    {0x115F, "Hangul choseong filler"},
    {0x1160, "Hangul jungseong filler"},
    {0x17B4, "Khmer vowel inherent aq"},
    {0x17B5, "Khmer vowel inherent aa"},
    {0x180B, "Mongolian free variation selector one"},
    {0x180E, "Mongolian vowel separator"},
    {0x180F, "Mongolian free variation selector four"},
    {0x200B, "zero-width space"},
    {0x200C, "zero-width non-joiner"},
    {0x200D, "zero-width joiner"},
    {0x2060, "word joiner"},
    {0x2062, "invisible times"},
    {0x2064, "invisible plus"},
    {0x2065, "the unassigned ignorable among them"},
    {0x206A, "inhibit symmetric swapping"},
    {0x206F, "nominal digit shapes"},
    {0x3164, "Hangul filler"},
    {0xFE00, "variation selector one"},
    {0xFE0F, "variation selector sixteen"},
    {0xFEFF, "zero-width no-break space"},
    {0xFFA0, "halfwidth Hangul filler"},
    {0xFFF0, "the first reserved ignorable"},
    {0xFFF9, "interlinear annotation anchor"},
    {0xFFFA, "interlinear annotation separator"},
    {0xFFFB, "interlinear annotation terminator"},
    {0x1BCA0, "shorthand format letter overlap"},
    {0x1BCA3, "shorthand format up step"},
    {0x1D173, "musical symbol begin beam"},
    {0x1D17A, "musical symbol end phrase"},
    {0xE0000, "the tag block's first"},
    {0xE0001, "language tag"},
    {0xE0041, "tag latin capital letter a"},
    {0xE007F, "cancel tag"},
    {0xE0100, "variation selector seventeen"},
    {0xE01EF, "variation selector two hundred and fifty-six"},
    {0xE0FFF, "the last of the ignorables"},
};

// Many entries sit right beside a hidden one, so a range drawn one too wide is caught: 0x00AC and
// 0x00AE flank 0x00AD, 0x3163 and 0x3165 flank 0x3164. A code point belongs in one table only.
inline constexpr ShownCodePoint kShownCharacters[] = {
    {0x00AC, "not sign"},
    {0x00AE, "registered sign"},
    {0x00E9, "e with acute"},
    {0x0301, "combining acute accent"},
    {0x034E, "combining upwards arrow below"},
    {0x0350, "combining right arrowhead above"},
    {0x0915, "Devanagari letter ka"},
    {0x094D, "Devanagari sign virama"},
    {0x115E, "the Hangul letter before the fillers"},
    {0x1161, "Hangul jungseong a"},
    {0x17B3, "Khmer independent vowel qau"},
    {0x17B6, "Khmer vowel sign aa"},
    {0x180A, "Mongolian nirugu"},
    {0x1810, "Mongolian digit zero"},
    {0x200A, "hair space"},
    {0x2010, "hyphen"},
    {0x202F, "narrow no-break space"},
    {0x205F, "medium mathematical space"},
    {0x2070, "superscript zero"},
    {0x3163, "Hangul letter i"},
    {0x3165, "Hangul letter ssangnieun"},
    {0xFE10, "presentation form for vertical comma"},
    {0xFEFE, "the unassigned one before the byte order mark"},
    {0xFF9F, "halfwidth katakana semi-voiced mark"},
    {0xFFA1, "halfwidth Hangul letter kiyeok"},
    {0xFFFC, "object replacement character"},
    {0x1BC9F, "Duployan punctuation chinook full stop"},
    {0x1BCA4, "the first after the shorthand controls"},
    {0x1D172, "musical symbol combining flag-5"},
    {0x1D17B, "musical symbol combining accent"},
    {0x1F680, "rocket"},
    {0xE1000, "the first after the ignorables"},
};

// c in UTF-16 and in UTF-8.
inline std::u16string Utf16Of(char32_t c) {
    // Parentheses matter: braces would make a string of two units, 1 and c.
    if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
    // A surrogate pair carries the 20-bit offset from 0x10000, ten bits in each unit, so c must
    // not exceed 0x10FFFF. For 0x1F680 the offset is 0xF680, giving 0xD83D and 0xDE80.
    return {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
            static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
}

inline std::string Utf8Of(char32_t c) { return plat::Utf16ToUtf8(Utf16Of(c)); }

// The character as the log writes it out: \uNNNN, or \UNNNNNNNN beyond the basic plane.
inline std::string LoggedAs(char32_t c) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = c > 0xFFFF ? "\\U" : "\\u";
    // Starting at shift 28 gives eight digits and at 12 gives four, leading zeros kept: 0x00AD
    // becomes 00AD, 0x1BCA0 becomes 0001BCA0. The shift is signed because the loop ends at -4.
    for (int shift = c > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
    return out;
}

}  // namespace fyqtest
