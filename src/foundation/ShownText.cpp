/*
 * Turns untrusted UTF-16 into text fit for a screen. ShownText walks the input, NextShownCharacter
 * decodes and replaces one character at a time, and PutUtf16 encodes the result again.
 */
#include "foundation/ShownText.h"

#include <algorithm>
#include <string>

#include "platform/LogText.h"

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

char32_t ShownCharacter(char32_t c) {
    // Line breaks and tabs are tested first, since the control test below would turn them into the
    // mark.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return U' ';
    if (c < 0x20 || c == 0x7F || plat::IsHiddenCharacter(c)) return kHiddenMark;
    return c;
}

}  // namespace

char32_t NextShownCharacter(std::u16string_view text, std::size_t& at) {
    const char16_t unit = text[at++];
    if (IsHighSurrogate(unit) && at < text.size() && IsLowSurrogate(text[at])) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        const char32_t c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[at++]) - 0xDC00);
        return ShownCharacter(c);
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return kHiddenMark;
    return ShownCharacter(unit);
}

std::size_t PutUtf16(char32_t c, char16_t* out) {
    if (c <= 0xFFFF) {
        out[0] = static_cast<char16_t>(c);
        return 1;
    }
    out[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    return 2;
}

CTString ShownText(std::u16string_view text, std::size_t cap) {
    std::u16string out;
    out.reserve(std::min(text.size(), cap) + 3);
    for (std::size_t i = 0; i < text.size();) {
        char16_t units[2];
        const std::size_t count = PutUtf16(NextShownCharacter(text, i), units);
        // Tested before appending, so a pair is not split. The dots come on top of cap, hence the
        // three extra units reserved.
        if (out.size() + count > cap) {
            out += u"...";
            break;
        }
        out.append(units, count);
    }
    return CTString(std::u16string_view(out));
}
