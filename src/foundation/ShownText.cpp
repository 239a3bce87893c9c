#include "foundation/ShownText.h"

#include <algorithm>
#include <string>

#include "platform/LogText.h"

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

char32_t ShownCharacter(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return U' ';
    if (c < 0x20 || c == 0x7F || plat::IsHiddenControl(c)) return 0;
    return c;
}

CTString ShownText(std::u16string_view text, std::size_t cap) {
    std::u16string out;
    out.reserve(std::min(text.size(), cap) + 3);
    for (std::size_t i = 0; i < text.size();) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            if (out.size() + 2 > cap) {
                out += u"...";
                break;
            }
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        ++i;
        char32_t shown = IsHighSurrogate(unit) || IsLowSurrogate(unit) ? U'\xFFFD' : ShownCharacter(unit);
        if (shown == 0) continue;
        if (out.size() + 1 > cap) {
            out += u"...";
            break;
        }
        out.push_back(static_cast<char16_t>(shown));
    }
    return CTString(std::u16string_view(out));
}
