// Text: UTF-8 <-> UTF-16 with the Windows replacement rules, the printf engine with the
// Windows C library's meaning of conversions, case mapping and comparisons.
#include "platform/Text.h"

#include "platform/FormatConversion.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace plat {

namespace {

// Both decoders return this for ill-formed input, but a text may also hold it properly encoded;
// Utf8CharacterBytes tells the two apart.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from p, reading no further than end and never past a zero byte
// (a zero is never a continuation byte, so a terminated text is safe with end = null).
// Ill-formed input gives U+FFFD for its maximal subpart (Unicode 3.9, table 3-7).
char32_t DecodeUtf8(const unsigned char* p, const unsigned char* end, std::size_t& used) {
    // Guards the bytes after the lead only: p[0] is read unchecked, so a bounded text must have at
    // least one byte left.
    auto avail = [&](std::size_t i) { return end == nullptr || p + i < end; };
    unsigned char b0 = p[0];
    // Stays at 1 unless continuation bytes are accepted, so a caller moves on even over a bad byte
    // and its loop ends.
    used = 1;
    if (b0 < 0x80) {
        return b0;
    }
    int need;
    // The range allowed for the next byte. Some lead bytes narrow it for the second byte, which is
    // where overlong forms (E0, F0), surrogates (ED) and values above 10FFFF (F4) show themselves.
    unsigned char lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return kReplacement;  // 80..C1, F5..FF: never a lead byte
    }
    for (int i = 1; i <= need; ++i) {
        if (!avail(i)) {
            return kReplacement;
        }
        unsigned char b = p[i];
        // A terminating zero is below lo and fails here as well, which is what keeps an unbounded
        // text from being read past its end. The offending byte is not counted in used: E2 82 41
        // gives U+FFFD with used 2, and the next call decodes 41 as 'A'.
        if (b < lo || b > hi) {
            return kReplacement;  // the bytes so far are the maximal subpart
        }
        // The narrowed range holds for the second byte alone; later ones may be anything from 80
        // to BF.
        lo = 0x80;
        hi = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
        // 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        used = static_cast<std::size_t>(i) + 1;
    }
    return cp;
}

// Decodes one code point from UTF-16; a lone surrogate gives U+FFFD. Never reads past a zero
// unit or past end (null end: the text is terminated).
char32_t DecodeUtf16(const char16_t* p, const char16_t* end, std::size_t& used) {
    char16_t u = p[0];
    used = 1;
    if (u >= 0xD800 && u <= 0xDBFF) {
        if (end == nullptr || p + 1 < end) {
            char16_t v = p[1];
            if (v >= 0xDC00 && v <= 0xDFFF) {
                used = 2;
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00);
            }
        }
        // Only the high surrogate is used up; the unit after it is decoded by itself in the next
        // call and is not lost.
        return kReplacement;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
        return kReplacement;
    }
    return u;
}

// Expects a code point as the decoders give it and checks nothing. The reverse of the pair
// arithmetic in DecodeUtf16: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
// whose lower ten bits 0x200 give DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Must agree with what AppendUtf16 writes: the precision check in PutNarrowString asks for the
// size before it appends.
std::size_t Utf16Units(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// The lead byte carries the top bits and each later byte six more: 0x20AC becomes E2 82 AC.
// Surrogates are not refused here; DecodeUtf16 has already replaced lone ones.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Must agree with the branches of AppendUtf8, since PutWideString measures a character with it
// before appending.
std::size_t Utf8Units(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// The C.UTF-8 character classes and case mappings, independent of the global locale.
locale_t Utf8Locale() {
    // Made once, on the first call, and kept for the life of the process. It is null when the
    // system knows neither name; callers must test for that before using it.
    static locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (l == static_cast<locale_t>(0)) {
            l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
        }
        return l;
    }();
    return loc;
}

// ---------------------------------------------------------------------------------------------
// The printf engine. CharT is the character type of both the format and the output.

template <typename CharT>
struct Out;

// The engine's only way to write. Ascii takes narrow text such as snprintf's digits whatever the
// output type, while Unit and Pad take units of the output itself.
template <>
struct Out<char> {
    std::string& s;
    void Ascii(const char* text, std::size_t n) { s.append(text, n); }
    void Unit(char c) { s.push_back(c); }
    void Pad(char c, std::size_t n) { s.append(n, c); }
    std::size_t Size() const { return s.size(); }
};

template <>
struct Out<char16_t> {
    std::u16string& s;
    void Ascii(const char* text, std::size_t n) {
        // Through unsigned char, so that a byte of 0x80 or more is not sign-extended into a unit
        // like FFE9.
        for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<unsigned char>(text[i]));
    }
    void Unit(char16_t c) { s.push_back(c); }
    void Pad(char16_t c, std::size_t n) { s.append(n, c); }
    std::size_t Size() const { return s.size(); }
};

using Spec = format_conversion::Conversion;

// Pads text (already in output units) to the width.
template <typename CharT, typename Body>
void Padded(Out<CharT>& out, const Spec& spec, std::size_t units, bool zeroPadAllowed, Body body) {
    // Width and units are both counted in output units, not characters. A text as long as the
    // width or longer gets no padding and is never cut; the subtraction below is done only when it
    // cannot wrap.
    std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    std::size_t pad = width > units ? width - units : 0;
    if (spec.left) {
        body();
        out.Pad(CharT(' '), pad);
    } else {
        // Zeros are only ever put in front; with the left flag the zero flag has no effect. "ab"
        // with the zero flag and width 5 comes out as 000ab.
        out.Pad(CharT(zeroPadAllowed && spec.zero ? '0' : ' '), pad);
        body();
    }
}

// A narrow source string into the output, honouring precision (counted in output units).
template <typename CharT>
void PutNarrowString(Out<CharT>& out, const Spec& spec, const char* text) {
    if (text == nullptr) text = "(null)";
    // No precision means no limit. With one, the loop below tests the limit before it reads a
    // unit, so text that is copied unconverted needs no terminator within that many units.
    std::size_t limit = spec.precision >= 0 ? static_cast<std::size_t>(spec.precision) : SIZE_MAX;
    if constexpr (sizeof(CharT) == 1) {
        std::size_t n = 0;
        while (n < limit && text[n] != 0) ++n;
        Padded(out, spec, n, true, [&] { out.s.append(text, n); });
    } else {
        std::u16string conv;
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        while (conv.size() < limit && *p != 0) {
            std::size_t used;
            char32_t cp = DecodeUtf8(p, nullptr, used);
            // A surrogate pair is never split: with precision 3, two letters and an emoji give the
            // two letters only, as the pair would make four units.
            if (conv.size() + Utf16Units(cp) > limit) break;
            AppendUtf16(conv, cp);
            p += used;
        }
        Padded(out, spec, conv.size(), true, [&] { out.s.append(conv); });
    }
}

// The mirror of PutNarrowString: a wide source is copied as it is into wide output and converted
// for narrow output, with width and precision still counted in output units, here bytes of UTF-8.
template <typename CharT>
void PutWideString(Out<CharT>& out, const Spec& spec, const char16_t* text) {
    if (text == nullptr) text = u"(null)";
    std::size_t limit = spec.precision >= 0 ? static_cast<std::size_t>(spec.precision) : SIZE_MAX;
    if constexpr (sizeof(CharT) == 2) {
        std::size_t n = 0;
        while (n < limit && text[n] != 0) ++n;
        Padded(out, spec, n, true, [&] { out.s.append(text, n); });
    } else {
        std::string conv;
        const char16_t* p = text;
        while (conv.size() < limit && *p != 0) {
            std::size_t used;
            char32_t cp = DecodeUtf16(p, nullptr, used);
            // A character that does not fit whole ends the text: with precision 4, "ab" and U+20AC
            // give just "ab", since three more bytes would make five.
            if (conv.size() + Utf8Units(cp) > limit) break;
            AppendUtf8(conv, cp);
            p += used;
        }
        Padded(out, spec, conv.size(), true, [&] { out.s.append(conv); });
    }
}

// One character (the value as passed through "...", an int).
template <typename CharT>
void PutChar(Out<CharT>& out, const Spec& spec, int value, bool wideChar) {
    if constexpr (sizeof(CharT) == 1) {
        if (wideChar) {
            std::string conv;
            char16_t unit = static_cast<char16_t>(value);
            std::size_t used;
            // The unit stands alone, so half of a surrogate pair comes out as U+FFFD. Padding then
            // counts the bytes made, one to three.
            AppendUtf8(conv, DecodeUtf16(&unit, &unit + 1, used));
            Padded(out, spec, conv.size(), true, [&] { out.s.append(conv); });
        } else {
            char c = static_cast<char>(value);
            Padded(out, spec, 1, true, [&] { out.Unit(c); });
        }
    } else {
        if (wideChar) {
            char16_t c = static_cast<char16_t>(value);
            Padded(out, spec, 1, true, [&] { out.Unit(c); });
        } else {
            unsigned char byte = static_cast<unsigned char>(value);
            std::size_t used;
            // The end pointer keeps the decoder within this one byte. A byte of 0x80 or more
            // cannot be a whole character by itself and so becomes U+FFFD.
            char32_t cp = DecodeUtf8(&byte, &byte + 1, used);
            std::u16string conv;
            AppendUtf16(conv, cp);
            Padded(out, spec, conv.size(), true, [&] { out.s.append(conv); });
        }
    }
}

// Builds the glibc conversion text: '%', flags, width, precision, length, conversion.
std::string GlibcSpec(const Spec& spec, const char* length, char conv) {
    // The length comes from the caller, not from the spec, because it has to match the C type of
    // the value PutNumber passes on. Left, width 8 and precision 3 with 'f' and no length give
    // "%-8.3f".
    std::string f = "%";
    if (spec.left) f += '-';
    if (spec.plus) f += '+';
    if (spec.space) f += ' ';
    if (spec.alt) f += '#';
    if (spec.zero) f += '0';
    if (spec.width >= 0) f += std::to_string(spec.width);
    // Precision 0 must be written out: it means no decimals for 'f', while a missing precision
    // means six.
    if (spec.precision >= 0) {
        f += '.';
        f += std::to_string(spec.precision);
    }
    f += length;
    f += conv;
    return f;
}

// Leaves flags, width and precision to snprintf, so the result is already padded and must not go
// through Padded. The type T has to be the one that length and conv name. When snprintf fails
// nothing is written.
template <typename CharT, typename T>
void PutNumber(Out<CharT>& out, const Spec& spec, const char* length, char conv, T value) {
    std::string f = GlibcSpec(spec, length, conv);
    char small[128];
    int n = std::snprintf(small, sizeof small, f.c_str(), value);
    if (n < 0) return;
    // The count excludes the terminator, so 127 characters still fit and 128 do not. A longer
    // result, such as a large double in 'f' form or a great width, is made again in a buffer of
    // exactly the size needed.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.Ascii(small, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), f.c_str(), value);
    out.Ascii(big.data(), static_cast<std::size_t>(n));
}

// Copies ordinary units through and turns each conversion into one call of a Put function.
// Arguments are taken through the pointer to the list, strictly in the order of the format, so a
// conversion that takes the wrong type or none would shift all that follow. A null format writes
// nothing.
template <typename CharT>
void Engine(Out<CharT>& out, const CharT* format, va_list* ap) {
    if (format == nullptr) return;
    const CharT* p = format;
    while (*p != 0) {
        if (*p != CharT('%')) {
            out.Unit(*p++);
            continue;
        }
        // Kept so that a broken or unknown conversion can be printed back from its percent sign.
        const CharT* start = p;
        ++p;
        if (*p == CharT('%')) {
            out.Unit(CharT('%'));
            ++p;
            continue;
        }
        Spec spec = format_conversion::ReadConversion(p);
        // The starred width is passed before the starred precision, and both before the value, so
        // these two blocks must stay in this order.
        if (spec.widthStar) {
            int w = va_arg(*ap, int);
            if (w < 0) {
                spec.left = true;
                // A negative width means left-aligned: -5 becomes the left flag and 5. INT32_MIN
                // has no positive counterpart, so it is capped instead of negated.
                w = w == INT32_MIN ? INT32_MAX : -w;
            }
            spec.width = w;
        }
        if (spec.precisionStar) {
            int prec = va_arg(*ap, int);
            // A negative precision argument counts as none given; -1 is what the Put functions and
            // GlibcSpec take for that.
            spec.precision = prec < 0 ? -1 : prec;
        }
        using Size = format_conversion::Size;
        const CharT conv = static_cast<CharT>(spec.letter);
        if (conv == 0) {
            // A format that ends inside a conversion: print what is there.
            for (const CharT* q = start; q < p; ++q) out.Unit(*q);
            // Leaves the whole loop, as p has reached the terminator.
            break;
        }
        switch (conv) {
        case CharT('d'):
        case CharT('i'): {
            switch (spec.size) {
            // Small integers arrive as int through the variable arguments and are cut to their
            // size here: 200 printed as a signed char is -56.
            case Size::Char: PutNumber(out, spec, "hh", 'd', static_cast<int>(static_cast<signed char>(va_arg(*ap, int)))); break;
            case Size::Short: PutNumber(out, spec, "h", 'd', static_cast<int>(static_cast<short>(va_arg(*ap, int)))); break;
            case Size::Long64: PutNumber(out, spec, "ll", 'd', static_cast<long long>(va_arg(*ap, long long))); break;
            case Size::SizeT:
            case Size::PtrDiff: PutNumber(out, spec, "t", 'd', va_arg(*ap, std::ptrdiff_t)); break;
            case Size::IntMax: PutNumber(out, spec, "j", 'd', va_arg(*ap, intmax_t)); break;
            // Any size without a case of its own reads a plain 32-bit int.
            default: PutNumber(out, spec, "", 'd', static_cast<int>(static_cast<int32_t>(va_arg(*ap, int)))); break;
            }
            break;
        }
        case CharT('u'):
        case CharT('o'):
        case CharT('x'):
        case CharT('X'): {
            char c = static_cast<char>(conv);
            switch (spec.size) {
            case Size::Char: PutNumber(out, spec, "hh", c, static_cast<unsigned>(static_cast<unsigned char>(va_arg(*ap, unsigned)))); break;
            case Size::Short: PutNumber(out, spec, "h", c, static_cast<unsigned>(static_cast<unsigned short>(va_arg(*ap, unsigned)))); break;
            case Size::Long64: PutNumber(out, spec, "ll", c, static_cast<unsigned long long>(va_arg(*ap, unsigned long long))); break;
            case Size::SizeT:
            case Size::PtrDiff: PutNumber(out, spec, "z", c, va_arg(*ap, std::size_t)); break;
            case Size::IntMax: PutNumber(out, spec, "j", c, va_arg(*ap, uintmax_t)); break;
            default: PutNumber(out, spec, "", c, static_cast<unsigned>(static_cast<uint32_t>(va_arg(*ap, unsigned)))); break;
            }
            break;
        }
        case CharT('e'):
        case CharT('E'):
        case CharT('f'):
        case CharT('F'):
        case CharT('g'):
        case CharT('G'):
        case CharT('a'):
        case CharT('A'): {
            char c = static_cast<char>(conv);
            // A long double is passed differently from a double, so reading the wrong one would
            // spoil this value and those after it.
            if (spec.size == Size::LongDouble) {
                PutNumber(out, spec, "L", c, va_arg(*ap, long double));
            } else {
                PutNumber(out, spec, "", c, va_arg(*ap, double));
            }
            break;
        }
        case CharT('p'): {
            // As the Windows C library prints it: the address in 16 upper-case hex digits.
            void* ptr = va_arg(*ap, void*);
            char digits[32];
            int n = std::snprintf(digits, sizeof digits, "%016llX",
                                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(ptr)));
            // Only the width applies here: the digits already have their leading zeros, so any
            // padding is blanks even with the zero flag.
            Padded(out, spec, static_cast<std::size_t>(n), false, [&] { out.Ascii(digits, static_cast<std::size_t>(n)); });
            break;
        }
        case CharT('c'):
        case CharT('C'):
            PutChar(out, spec, va_arg(*ap, int), format_conversion::TakesWide<CharT>(spec));
            break;
        case CharT('s'):
        case CharT('S'): {
            if (format_conversion::TakesWide<CharT>(spec)) {
                PutWideString(out, spec, va_arg(*ap, const char16_t*));
            } else {
                PutNarrowString(out, spec, va_arg(*ap, const char*));
            }
            break;
        }
        case CharT('n'):
            // Disabled in the Windows C library; the argument is consumed and nothing is stored.
            (void)va_arg(*ap, void*);
            break;
        default:
            // An unknown conversion is printed as it stands.
            for (const CharT* q = start; q < p; ++q) out.Unit(*q);
            break;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: no sequence of bytes makes more units than it has bytes, as even four
    // bytes give only two.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // Stops at the first zero byte even when the view goes on; Utf16ToUtf8 does not and carries
    // zero units over.
    while (p < end && *p != 0) {
        std::size_t used;
        AppendUtf16(out, DecodeUtf8(p, end, used));
        p += used;
    }
    return out;
}

std::size_t Utf8CharacterBytes(std::string_view text, bool& wellFormed) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t used = 0;
    // A replacement that was really in the text is EF BF BD, so it uses three bytes and starts
    // with EF. Both are tested because a cut-off four-byte sequence such as F0 90 80 also uses
    // three, while a broken one starting with EF uses at most two.
    const char32_t cp = DecodeUtf8(p, p + text.size(), used);
    // U+FFFD itself is well formed.
    wellFormed = cp != kReplacement || (used == 3 && p[0] == 0xEF);
    return used;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Only a first guess: a text of units that take three bytes each outgrows it and the string
    // then grows by itself.
    out.reserve(text.size() * 3 / 2 + 4);
    const char16_t* p = text.data();
    const char16_t* end = p + text.size();
    while (p < end) {
        std::size_t used;
        AppendUtf8(out, DecodeUtf16(p, end, used));
        p += used;
    }
    return out;
}

std::size_t StrLen16(const char16_t* text) {
    if (text == nullptr) return 0;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void FormatW(std::u16string& out, const char16_t* format, va_list args) {
    // Cleared before any argument is read, so neither the format nor an argument may point into
    // out.
    out.clear();
    va_list ap;
    // The copy leaves the caller's list unread, and gives a true va_list whose address can be
    // taken; as a parameter the type may have decayed to a pointer.
    va_copy(ap, args);
    Out<char16_t> sink{out};
    Engine(sink, format, &ap);
    va_end(ap);
}

void FormatA(std::string& out, const char* format, va_list args) {
    out.clear();
    va_list ap;
    va_copy(ap, args);
    Out<char> sink{out};
    Engine(sink, format, &ap);
    va_end(ap);
}

std::u16string FormatWArgs(const char16_t* format, ...) {
    std::u16string out;
    va_list args;
    va_start(args, format);
    FormatW(out, format, args);
    va_end(args);
    return out;
}

std::string FormatAArgs(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    FormatA(out, format, args);
    va_end(args);
    return out;
}

// Formats the whole text first and writes it in one call. The result counts bytes; it is -1 for a
// null stream or a short write, and 0 for an empty text.
int VFprintf(std::FILE* stream, const char* format, va_list args) {
    if (stream == nullptr) return -1;
    std::string text;
    FormatA(text, format, args);
    if (text.empty()) return 0;
    std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
    if (written != text.size()) return -1;
    return static_cast<int>(written);
}

int FprintfArgs(std::FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = VFprintf(stream, format, args);
    va_end(args);
    return n;
}

// ---------------------------------------------------------------------------------------------

char16_t ToLower16(char16_t c) {
    if (c < 0x80) {
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
    }
    if (c < 0x100) {
        // D7, the multiplication sign, lies among the capitals but has no lower case. C9 becomes
        // E9.
        return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<char16_t>(c + 0x20) : c;
    }
    // Half of a surrogate pair has no case of its own, so characters beyond FFFF keep theirs.
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    locale_t loc = Utf8Locale();
    if (loc == static_cast<locale_t>(0)) return c;
    wint_t r = towlower_l(static_cast<wint_t>(c), loc);
    // A result that does not fit one unit is dropped for the original, so mapping never changes a
    // text's length.
    return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

char16_t ToUpper16(char16_t c) {
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
    }
    if (c < 0x100) {
        if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
        // The one letter here whose capital lies outside Latin-1, so subtracting 0x20 would give
        // the wrong one.
        if (c == 0xFF) return 0x178;
        return c;  // the rest of Latin-1, the micro sign and sharp s included, stay as they are
    }
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    locale_t loc = Utf8Locale();
    if (loc == static_cast<locale_t>(0)) return c;
    wint_t r = towupper_l(static_cast<wint_t>(c), loc);
    return r <= 0xFFFF ? static_cast<char16_t>(r) : c;
}

std::u16string ToLower16(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = ToLower16(c);
    return out;
}

std::u16string ToUpper16(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out) c = ToUpper16(c);
    return out;
}

namespace {

// Compares unit by unit after folding and returns -1, 0 or 1. Null counts as empty, and a text
// that is the start of the other sorts first because its terminator is the smaller unit. Fold must
// map zero to zero and nothing else to it, or the end would be missed or seen too early.
template <typename Fold>
int CompareFolded(const char16_t* a, const char16_t* b, Fold fold) {
    if (a == nullptr) a = u"";
    if (b == nullptr) b = u"";
    for (;; ++a, ++b) {
        char16_t ca = fold(*a);
        char16_t cb = fold(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c; }
char16_t FoldNone(char16_t c) { return c; }
// ToLower16 is overloaded, so its bare name could not be passed as Fold; this wrapper picks the
// one for a single unit.
char16_t FoldLower(char16_t c) { return ToLower16(c); }

}  // namespace

int CmpOrdinal16(const char16_t* a, const char16_t* b) { return CompareFolded(a, b, FoldNone); }

// Only A to Z are folded, so an accented capital and its small letter stay different;
// CmpLocaleNoCase16 treats them as equal.
int CmpNoCaseAscii16(const char16_t* a, const char16_t* b) { return CompareFolded(a, b, FoldAscii); }

int CmpLocaleNoCase16(const char16_t* a, const char16_t* b) { return CompareFolded(a, b, FoldLower); }

// Case decides only between texts that are otherwise equal: "a" comes before "A", yet "A" comes
// before "b".
int CmpLocale16(const char16_t* a, const char16_t* b) {
    int folded = CompareFolded(a, b, FoldLower);
    if (folded != 0) return folded;
    // CompareFolded replaced only its own copies of the pointers, so null has to be handled again.
    if (a == nullptr) a = u"";
    if (b == nullptr) b = u"";
    // Equal but for case: at the first difference the lower-case character comes first.
    for (; *a != 0; ++a, ++b) {
        if (*a != *b) {
            // A character that changes when raised to upper case counts as lower case. When that
            // does not separate the two, the smaller unit comes first, so different texts never
            // compare as equal.
            bool aLower = ToUpper16(*a) != *a;
            bool bLower = ToUpper16(*b) != *b;
            if (aLower != bLower) return aLower ? -1 : 1;
            return *a < *b ? -1 : 1;
        }
    }
    // Testing only a for its end is enough: the texts folded alike, so they have the same length.
    return 0;
}

// Sets the locale of the whole process, so it belongs before other threads start. Case mapping
// here does not rely on it, as it uses the handle from Utf8Locale.
void InitTextLocale() {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        std::setlocale(LC_CTYPE, "C.utf8");
    }
    // PutNumber goes through snprintf, which takes its decimal point from this category: 1.5 must
    // not become 1,5.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace plat
