/*
 * Two forward passes over raw JSON text that build no document and share no state. MendJsonStrings
 * rewrites bad bytes and escapes inside strings, asking EscapeKept about each backslash, and
 * copies to out only when something must change. JsonNestingDepth counts brackets outside strings.
 * Both treat a backslash and the character after it as one step, so that an escaped quote does not
 * end a string.
 */
#include "platform/JsonDepth.h"

#include "platform/Text.h"

namespace plat {

namespace {

// The four hexadecimal digits at text[at], or -1.
int32_t HexQuad(std::string_view text, size_t at) {
    if (at + 4 > text.size()) return -1;
    int32_t value = 0;
    for (size_t k = at; k < at + 4; ++k) {
        const char c = text[k];
        const int32_t digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (digit < 0) return -1;
        // Base 16, leftmost digit first: "00e9" goes 0, 0, 14, 233.
        value = value * 16 + digit;
    }
    return value;
}

// How many bytes of the escape at text[at] (a backslash) stand as they are; 0 when it must be
// mended: a surrogate without its pair, or NUL, which every reader of a name would cut it at.
size_t EscapeKept(std::string_view text, size_t at) {
    if (at + 1 >= text.size() || text[at + 1] != 'u') return 2;
    const int32_t first = HexQuad(text, at + 2);
    if (first < 0) return 2;  // the parser says what is wrong with it
    if (first >= 0xD800 && first <= 0xDBFF) {
        const bool paired = at + 7 < text.size() && text[at + 6] == '\\' && text[at + 7] == 'u';
        const int32_t second = paired ? HexQuad(text, at + 8) : -1;
        return second >= 0xDC00 && second <= 0xDFFF ? 12 : 0;
    }
    return first == 0 || (first >= 0xDC00 && first <= 0xDFFF) ? 0 : 6;
}

}  // namespace

int32_t MendJsonStrings(std::string_view text, std::string& out) {
    out.clear();
    int32_t mended = 0;
    bool inString = false;
    // Keeps the count per string: two faults between the same quotes add 1 to mended.
    bool thisOneMended = false;
    size_t copied = 0;  // text before this is in out
    // Appends the untouched run since the last fault, then the replacement, and moves copied past
    // the faulty bytes. Faults must therefore come in ascending order.
    const auto mend = [&](size_t at, size_t length, std::string_view with) {
        if (!thisOneMended) ++mended;
        thisOneMended = true;
        out.append(text.substr(copied, at - copied));
        out.append(with);
        copied = at + length;
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!inString || c == '"') {
            if (c == '"') {
                inString = !inString;
                thisOneMended = false;
            }
            ++i;
        } else if (c == '\\') {
            const size_t kept = EscapeKept(text, i);
            // EscapeKept gives 0 only after reading four digits, so the six bytes replaced here
            // are inside the text.
            if (kept == 0) mend(i, 6, "\\uFFFD");
            i += kept == 0 ? 6 : kept;
        } else if (c < 0x20) {
            mend(i, 1, "\\uFFFD");
            ++i;
        } else if (c < 0x80) {
            ++i;
        } else {
            bool wellFormed = true;
            const size_t used = Utf8CharacterBytes(text.substr(i), wellFormed);
            if (!wellFormed) mend(i, used, "\xEF\xBF\xBD");
            i += used;
        }
    }
    // With nothing mended out stays empty, and the caller goes on with its own text.
    if (mended > 0) out.append(text.substr(copied));
    return mended;
}


// Past a limit of 0 or more the result is limit + 1, not the true depth: 513 for the default 512.
// Within it, [[1],{"a":[2]}] gives 3.
int JsonNestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) return deepest;
                }
                break;
            case ']':
            case '}':
                // A stray closer cannot push the depth below zero, where it would hide later
                // nesting: "]][" still counts 1.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

}  // namespace plat
