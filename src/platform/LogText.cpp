#include "platform/LogText.h"

#include <cstdint>
#include <string>

#include "platform/Text.h"

namespace plat {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
}

// The length of the well-formed UTF-8 sequence at the start of text and its code point; 0 when
// the bytes there are no such sequence.
std::size_t ReadSequence(std::string_view text, uint32_t& c) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0u) != 0x80u) return 0;
        c = (c << 6) | (next & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

bool IsHiddenCharacter(char32_t c) {
    struct Span {
        char32_t first;
        char32_t last;
    };
    // In order, none overlapping.
    static constexpr Span kHidden[] = {
        {0x0080, 0x009F},    // C1 controls
        {0x00AD, 0x00AD},    // soft hyphen
        {0x034F, 0x034F},    // combining grapheme joiner
        {0x061C, 0x061C},    // Arabic letter mark
        {0x115F, 0x1160},    // Hangul fillers
        {0x17B4, 0x17B5},    // Khmer inherent vowels
        {0x180B, 0x180F},    // Mongolian variation selectors and vowel separator
        {0x200B, 0x200F},    // zero-width space, non-joiner and joiner; the two direction marks
        {0x2028, 0x202E},    // line and paragraph separators; embeddings and overrides
        {0x2060, 0x206F},    // word joiner, invisible operators, isolates, deprecated format controls
        {0x3164, 0x3164},    // Hangul filler
        {0xFE00, 0xFE0F},    // variation selectors
        {0xFEFF, 0xFEFF},    // zero-width no-break space (the byte order mark)
        {0xFFA0, 0xFFA0},    // halfwidth Hangul filler
        {0xFFF0, 0xFFFB},    // reserved ignorables; interlinear annotation
        {0x1BCA0, 0x1BCA3},  // shorthand format controls
        {0x1D173, 0x1D17A},  // musical symbol format controls
        {0xE0000, 0xE0FFF},  // tags and the variation selectors supplement
    };
    if (c < 0x80) return false;
    for (const Span& span : kHidden) {
        if (c < span.first) return false;
        if (c <= span.last) return true;
    }
    return false;
}

std::string EscapeLogText(std::string_view text, std::size_t cap) {
    const std::size_t whole = text.size();
    bool cut = false;
    if (text.size() > cap) {
        // Not inside a character: one begun before the cut and running past it goes whole (its
        // lead is at cap three bytes back). Stray continuation bytes are cut where they stand.
        const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u; };
        std::size_t lead = cap;
        while (lead > 0 && cap - lead < 3 && continues(lead)) --lead;
        const bool cutInside = lead < cap && (static_cast<unsigned char>(text[lead]) & 0xC0u) == 0xC0u;
        const std::size_t end = cutInside ? lead : cap;
        text = text.substr(0, end);
        cut = true;
    }
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        if (byte < 0x80) {
            // A backslash is doubled: a peer's typed "\x0A" must not read as an escape of ours.
            if (byte == '\\') out += "\\\\";
            else if (byte >= 0x20 && byte != 0x7F) out.push_back(text[0]);
            else AppendByte(out, byte);
            text.remove_prefix(1);
            continue;
        }
        uint32_t c = 0;
        const std::size_t length = ReadSequence(text, c);
        if (length == 0) {
            AppendByte(out, byte);
            text.remove_prefix(1);
        } else if (IsHiddenCharacter(c)) {
            out += c > 0xFFFF ? "\\U" : "\\u";
            for (int shift = c > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 15]);
            text.remove_prefix(length);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    if (cut) out += "... (" + std::to_string(whole) + " bytes)";
    return out;
}

std::u16string EscapeLogText(std::u16string_view text, std::size_t cap) {
    return Utf8ToUtf16(EscapeLogText(std::string_view(Utf16ToUtf8(text)), cap));
}

}  // namespace plat
