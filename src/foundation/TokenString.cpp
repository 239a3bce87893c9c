/*
 * Splits a string into tokens on demand, without changing its text. GetToken walks from token to
 * token with TokenLength and remembers where the last one it returned began, so rising indexes
 * don't restart the walk. Each text assignment must clear that position, as it belongs to the old
 * text.
 */
#include "foundation/TokenString.h"

CTTokenString::CTTokenString(const WCHAR* text, const WCHAR* separatorSet, uint32_t flagBits)
    : CTString(text), separators(separatorSet), flags(flagBits) {}

CTTokenString::~CTTokenString() = default;

CTTokenString& CTTokenString::operator=(const CTStringA& narrow) {
    CTString::operator=(narrow);
    ForgetLastToken();
    return *this;
}

CTTokenString& CTTokenString::operator=(WCHAR ch) {
    CTString::operator=(ch);
    ForgetLastToken();
    return *this;
}

CTTokenString& CTTokenString::operator=(const CTString& other) {
    CTString::operator=(other);
    ForgetLastToken();
    return *this;
}

CTTokenString& CTTokenString::operator=(const WCHAR* text) {
    CTString::operator=(text);
    ForgetLastToken();
    return *this;
}

// The terminator is not a separator; a string without separators yields one token.
bool CTTokenString::IsSeparator(WCHAR ch) const {
    if (ch == 0) return false;
    const WCHAR* set = separators.GetBuffer();
    if (set == nullptr) return false;
    for (uint32_t i = 0; i < separators.GetLength(); ++i) {
        if (set[i] == ch) return true;
    }
    return false;
}

uint32_t CTTokenString::TokenLength(const WCHAR* start) {
    if (start == nullptr) return 0;
    const bool strict = (flags & kStrictQuotes) != 0;
    bool inQuotes = false;
    const WCHAR* p = start;
    for (; *p != 0; ++p) {
        WCHAR c = *p;
        if (c == u'"') {
            if (!strict) {
                inQuotes = !inQuotes;
            } else if (inQuotes) {
                // A closing quote must stand before a separator or the end.
                if (p[1] == 0 || IsSeparator(p[1])) inQuotes = false;
            } else if (p == start) {
                inQuotes = true;
            } else if (IsSeparator(c)) {
                break;
            }
            continue;
        }
        // Separators inside quotes don't split: with a comma as separator, "a,b",c has a first
        // token of five units, quotes included.
        if (!inQuotes && p != start && IsSeparator(c)) break;
    }
    return static_cast<uint32_t>(p - start);
}

bool CTTokenString::GetToken(uint32_t index, CTString& token) {
    uint32_t number = 0;
    uint32_t pos = 0;
    // An equal or lower index walks from the start. In "a,bc,d", token 2 after token 1 starts at
    // pos 2, adds 2 + 1 and finds "d" at 5.
    if (lastIndex < index) {
        number = lastIndex;
        pos = lastPos;
    }
    const uint32_t end = GetLength();
    if (end == 0 || pos >= end) return false;
    while (number < index) {
        pos += TokenLength(buffer + pos) + 1;
        ++number;
        if (pos >= end) return false;
    }
    CTString found = Mid(pos, TokenLength(buffer + pos));
    if (found.IsEmpty()) return false;
    token = found;
    if ((flags & kKeepBlanksAndQuotes) == 0) {
        // Blanks go first, so that quotes behind them are reached; blanks inside the quotes stay.
        token.Trim(u' ');
        token.Trim(u'"');
    }
    lastIndex = index;
    lastPos = pos;
    return true;
}
