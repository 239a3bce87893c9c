// One conversion of a printf format, read as the Windows C library reads it: the flags, the width
// and the precision (a '*' takes a 32-bit argument), the size prefix and the conversion letter.
// The formatting engine (Text.cpp) and the check of formats against their arguments
// (CheckedFormat.h) both read formats through it, so that they cannot read one differently.
#pragma once

#include <cstdint>

namespace plat::format_conversion {

// The size prefix, with the Windows meanings: l is 32-bit for integers, I alone is a size_t.
enum class Size : uint8_t { None, Char, Short, Long32, Long64, SizeT, IntMax, PtrDiff, LongDouble, Wide };

struct Conversion {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    bool widthStar = false, precisionStar = false;  // taken from the arguments, in that order
    int width = -1;                                 // -1: none
    int precision = -1;                             // -1: none
    Size size = Size::None;
    char32_t letter = 0;  // 0: the format ends inside the conversion
};

template <typename CharT>
constexpr int ReadNumber(const CharT*& p) {
    long long v = 0;
    while (*p >= CharT('0') && *p <= CharT('9')) {
        if (v < 100000000) v = v * 10 + (*p - CharT('0'));
        ++p;
    }
    return static_cast<int>(v);
}

// Reads the conversion that starts just after a '%' that is not doubled; leaves p after its
// letter, or on the terminator when the format ends inside it.
template <typename CharT>
constexpr Conversion ReadConversion(const CharT*& p) {
    Conversion c;
    for (;; ++p) {
        if (*p == CharT('-')) c.left = true;
        else if (*p == CharT('+')) c.plus = true;
        else if (*p == CharT(' ')) c.space = true;
        else if (*p == CharT('#')) c.alt = true;
        else if (*p == CharT('0')) c.zero = true;
        else break;
    }
    if (*p == CharT('*')) {
        c.widthStar = true;
        ++p;
    } else if (*p >= CharT('0') && *p <= CharT('9')) {
        c.width = ReadNumber(p);
    }
    if (*p == CharT('.')) {
        ++p;
        if (*p == CharT('*')) {
            c.precisionStar = true;
            ++p;
        } else {
            c.precision = ReadNumber(p);
        }
    }
    if (*p == CharT('h')) {
        ++p;
        c.size = Size::Short;
        if (*p == CharT('h')) {
            ++p;
            c.size = Size::Char;
        }
    } else if (*p == CharT('l')) {
        ++p;
        c.size = Size::Long32;
        if (*p == CharT('l')) {
            ++p;
            c.size = Size::Long64;
        }
    } else if (*p == CharT('w')) {
        ++p;
        c.size = Size::Wide;
    } else if (*p == CharT('I')) {
        ++p;
        if (p[0] == CharT('6') && p[1] == CharT('4')) {
            p += 2;
            c.size = Size::Long64;
        } else if (p[0] == CharT('3') && p[1] == CharT('2')) {
            p += 2;
            c.size = Size::Long32;
        } else {
            c.size = Size::SizeT;
        }
    } else if (*p == CharT('z')) {
        ++p;
        c.size = Size::SizeT;
    } else if (*p == CharT('j')) {
        ++p;
        c.size = Size::IntMax;
    } else if (*p == CharT('t')) {
        ++p;
        c.size = Size::PtrDiff;
    } else if (*p == CharT('L')) {
        ++p;
        c.size = Size::LongDouble;
    }
    c.letter = static_cast<char32_t>(*p);
    if (c.letter != 0) ++p;
    return c;
}

// Whether an s or S (or c or C) conversion takes the wide form: in a wide format s is wide and S
// narrow, in a narrow format the other way round; l and w make it wide and h narrow in both.
template <typename CharT>
constexpr bool TakesWide(const Conversion& c) {
    if (c.size == Size::Long32 || c.size == Size::Wide) return true;
    if (c.size == Size::Short) return false;
    const bool lower = c.letter == U's' || c.letter == U'c';
    return lower == (sizeof(CharT) == 2);
}

// Whether an integer conversion takes 64 bits.
constexpr bool Takes64Bits(const Conversion& c) {
    return c.size == Size::Long64 || c.size == Size::SizeT || c.size == Size::IntMax || c.size == Size::PtrDiff;
}

}  // namespace plat::format_conversion
