/*
 * Implements an owning UTF-16 string and its narrow UTF-8 twin. Nearly all writing to the wide
 * string goes through Reserve, which grows the buffer, followed by CopyUnits, a terminator and the
 * new length. Capacity counts units with the terminator and length counts them without it, so
 * length stays below capacity while a buffer exists; without a buffer both are zero. Old buffers
 * are wiped before they are freed. Formatting measures an upper bound first, formats into a
 * separate text and then copies that in.
 */
#include "foundation/TString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/Text.h"

namespace {

// Overwrites text before it is freed; the barrier keeps the compiler from dropping the
// stores as dead.
void ZeroUnits(WCHAR* p, uint32_t n) {
    // Callers pass the full capacity rather than the length, because a shorter text may leave
    // parts of an older one behind its terminator.
    if (p == nullptr || n == 0) return;
    std::memset(p, 0, static_cast<std::size_t>(n) * sizeof(WCHAR));
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

void CopyUnits(WCHAR* to, const WCHAR* from, uint32_t n) {
    // memmove, since source and target may overlap: Trim shifts text within one buffer, and a
    // string may be assigned its own tail. The zero test keeps null pointers away from memmove.
    if (n != 0) std::memmove(to, from, static_cast<std::size_t>(n) * sizeof(WCHAR));
}

bool PointsInto(const WCHAR* p, const WCHAR* buffer, uint32_t capacity) {
    if (p == nullptr || buffer == nullptr) return false;
    // std::less orders any two pointers, while a plain < between unrelated buffers has no
    // specified result.
    std::less<const WCHAR*> less;
    return !less(p, buffer) && less(p, buffer + capacity);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CTString::CTString(const WCHAR* text) {
    // A null text leaves the string without a buffer, whereas an empty text gets a buffer holding
    // just the terminator.
    if (text == nullptr) return;
    uint32_t n = static_cast<uint32_t>(plat::StrLen16(text));
    Reserve(n + 1);
    CopyUnits(buffer, text, n + 1);
    length = n;
}

CTString::CTString(const CTString& other) : CLinkedListObject() {
    // A source without a buffer gives a copy without one. The base is built afresh, not copied
    // from other.
    if (other.capacity == 0) return;
    Reserve(other.length + 1);
    CopyUnits(buffer, other.buffer, other.length);
    buffer[other.length] = 0;
    length = other.length;
}

CTString::CTString(const CTStringA& narrow) { *this = narrow; }

CTString::CTString(std::u16string_view text) {
    // The length comes from the view, so the text needs no terminator and zeros inside it are
    // kept.
    uint32_t n = static_cast<uint32_t>(text.size());
    Reserve(n + 1);
    CopyUnits(buffer, text.data(), n);
    buffer[n] = 0;
    length = n;
}

CTString::~CTString() { Release(); }

void CTString::Release() {
    if (buffer != nullptr) {
        ZeroUnits(buffer, capacity);
        delete[] buffer;
    }
    // Resetting all three fields lets Release run again, as the destructor does after Empty,
    // without freeing twice.
    buffer = nullptr;
    capacity = 0;
    length = 0;
}

void CTString::Empty() { Release(); }

// ---------------------------------------------------------------------------------------------
// Assignment

CTString& CTString::operator=(const CTStringA& narrow) {
    const char* data = narrow.GetData();
    if (data == nullptr || data[0] == 0) {
        // An empty narrow text is an empty text, not "no change".
        Empty();
        return *this;
    }
    std::u16string wide = plat::Utf8ToUtf16(data);
    uint32_t n = static_cast<uint32_t>(wide.size()) + 1;  // with the terminator
    // n already counts the terminator, so this asks for one unit more than needed: "abc" gives n =
    // 4, a request for 5 units and a length of 3.
    Reserve(n + 1);
    CopyUnits(buffer, wide.data(), n - 1);
    length = std::min(capacity, n - 1);
    buffer[length] = 0;
    return *this;
}

CTString& CTString::operator=(WCHAR ch) {
    Reserve(2);
    buffer[0] = ch;
    buffer[1] = 0;
    length = 1;
    return *this;
}

CTString& CTString::operator=(const CTString& other) {
    // The other object has a buffer of its own, so past this test Reserve can't free the text
    // being copied.
    if (&other == this) return *this;
    if (other.capacity == 0) {
        Empty();
        return *this;
    }
    Reserve(other.length + 1);
    CopyUnits(buffer, other.buffer, other.length);
    buffer[other.length] = 0;
    length = other.length;
    return *this;
}

CTString& CTString::operator=(const WCHAR* text) {
    if (text == nullptr) {
        Empty();
        return *this;
    }
    uint32_t n = static_cast<uint32_t>(plat::StrLen16(text));
    // A text inside our own buffer fits it already, so Reserve keeps the buffer.
    Reserve(n + 1);
    CopyUnits(buffer, text, n);
    buffer[n] = 0;
    length = n;
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Growth

WCHAR* CTString::Reserve(uint32_t n) {
    // n counts units with the terminator, and zero means giving the buffer up. The text survives
    // growth, but a pointer taken from GetBuffer or c_str earlier does not.
    if (n == 0) {
        Release();
        return nullptr;
    }
    if (buffer == nullptr) {
        // The parentheses zero the new units, so a fresh buffer already reads as an empty text.
        buffer = new WCHAR[n]();
        capacity = n;
        length = 0;
        return buffer;
    }
    if (capacity >= n) return buffer;
    // Grows by 16 units while small and by half later, so repeated appends don't reallocate each
    // time: 10 becomes 26 and 40 becomes 60. A larger request is met exactly, so 40 asked for 100
    // becomes 100.
    uint32_t grown = capacity < 32 ? capacity + 16 : capacity + capacity / 2;
    if (grown < n) grown = n;
    WCHAR* fresh = new WCHAR[grown]();
    // Copies the text without its terminator; the zeroed rest of the new buffer supplies one.
    CopyUnits(fresh, buffer, length);
    ZeroUnits(buffer, capacity);
    delete[] buffer;
    buffer = fresh;
    capacity = grown;
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// Appending

CTString& CTString::Append(const CTString& other) {
    if (&other == this || other.capacity == 0) return *this;
    // Taken before Reserve: it is where the added text starts, and it is 0 for a string that has
    // no buffer yet.
    uint32_t own = GetLength();
    uint32_t add = other.length;
    Reserve(own + add + 1);
    CopyUnits(buffer + own, other.buffer, add);
    buffer[own + add] = 0;
    length = own + add;
    return *this;
}

CTString& CTString::Append(const WCHAR* text) {
    if (text == nullptr) return *this;
    // After this test the text lies outside our buffer, so Reserve can't invalidate it. The
    // temporary copy goes through the other overload, which allows for growth.
    if (PointsInto(text, buffer, capacity)) {
        // Growing would free the text before it is copied.
        CTString copy(text);
        return Append(copy);
    }
    uint32_t own = GetLength();
    uint32_t add = static_cast<uint32_t>(plat::StrLen16(text));
    Reserve(own + add + 1);
    CopyUnits(buffer + own, text, add);
    buffer[own + add] = 0;
    length = own + add;
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Comparison

bool CTString::operator==(const WCHAR* text) const { return plat::CmpLocale16(c_str(), text) == 0; }

bool CTString::operator==(const CTString& other) const {
    // Texts of different lengths are unequal here even if the locale comparison would call them
    // equal. The overload for a plain pointer has no such test.
    if (GetLength() != other.GetLength()) return false;
    return plat::CmpLocale16(c_str(), other.c_str()) == 0;
}

// ---------------------------------------------------------------------------------------------
// Searching and slicing

uint32_t CTString::Find(const CTString& what) const {
    uint32_t n = GetLength();
    uint32_t m = what.GetLength();
    // An empty search text counts as not found, and m > n is ruled out before the loop. 0xFFFFFFFF
    // is the answer for no match, so callers must test for it before using the result as a
    // position.
    if (buffer == nullptr || what.buffer == nullptr || n == 0 || m == 0 || m > n) return 0xFFFFFFFFu;
    for (uint32_t i = 0; i + m <= n; ++i) {
        // Compares the units exactly, unlike ==, which follows the locale.
        if (std::memcmp(buffer + i, what.buffer, static_cast<std::size_t>(m) * sizeof(WCHAR)) == 0) return i;
    }
    return 0xFFFFFFFFu;
}

CTString CTString::Mid(uint32_t start, uint32_t count) const {
    CTString result;
    if (IsEmpty()) return result;
    // Both arguments are cut to what exists: on "abcdef", Mid(4, 10) has n - start = 2 and gives
    // "ef". Comparing count with n - start, rather than adding start and count, keeps a huge count
    // from wrapping around. A start past the end gives an empty text.
    uint32_t n = length;
    if (start > n) {
        count = 0;
    } else if (count > n - start) {
        count = n - start;
    }
    result.Reserve(count + 1);
    if (count != 0) CopyUnits(result.buffer, buffer + start, count);
    result.buffer[count] = 0;
    result.length = count;
    return result;
}

CTString CTString::Left(uint32_t count) const {
    if (IsEmpty()) return CTString();
    return Mid(0, std::min(count, length));
}

void CTString::TrimRight(WCHAR ch) {
    if (IsEmpty()) return;
    while (length > 0 && buffer[length - 1] == ch) --length;
    // Trims in place: the buffer keeps its capacity, and just the length and terminator move.
    buffer[length] = 0;
}

void CTString::Trim(WCHAR ch) {
    if (IsEmpty()) return;
    uint32_t lead = 0;
    while (lead < length && buffer[lead] == ch) ++lead;
    // With blanks trimmed, "  ab " has lead = 2, becomes "ab " with length 3, and TrimRight leaves
    // "ab". A text made up of ch alone ends with length 0.
    if (lead != 0) {
        CopyUnits(buffer, buffer + lead, length - lead);
        length -= lead;
        buffer[length] = 0;
    }
    TrimRight(ch);
}

// ---------------------------------------------------------------------------------------------
// Formatting

namespace {

// Ends the measuring of oversized formats and fits 32 bits, so the cast in FormatV loses nothing.
constexpr uint64_t kMeasureCap = 0x7FFFFFF0u;

// Steps p past all the digits but stops adding them once the value reaches 100000000, so the
// result stays at or below 999999999. Without digits it returns 0 and p stays put.
uint64_t ReadDecimal(const WCHAR*& p) {
    uint64_t v = 0;
    while (*p >= u'0' && *p <= u'9') {
        if (v < 100000000) v = v * 10 + static_cast<uint64_t>(*p - u'0');
        ++p;
    }
    return v;
}

// An upper bound of what the formatter writes for format and args, terminator included.
// Every argument is taken with the type the formatter takes it with.
uint64_t MeasureFormat(const WCHAR* format, va_list args) {
    // Works on a copy because FormatV still needs args for the formatting itself. Each conversion
    // must take its argument with the right type, or every later argument would be read wrongly.
    va_list ap;
    va_copy(ap, args);
    uint64_t n = 0;
    const WCHAR* p = format;
    while (*p != 0 && n < kMeasureCap) {
        if (*p != u'%') {
            ++n;
            ++p;
            continue;
        }
        const WCHAR* start = p;
        ++p;
        if (*p == u'%') {
            n += 2;
            ++p;
            continue;
        }
        uint64_t width = 0;
        bool widthFromArg = false;
        for (;;) {
            WCHAR c = *p;
            if (c == u'#') {
                // Leaves room for a prefix such as 0x.
                n += 2;
                ++p;
            } else if (c == u'*') {
                int w = va_arg(ap, int);
                // A negative width means left alignment in C, so its size counts. It is widened
                // before the sign is turned, because the lowest int has no positive counterpart.
                width = w < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(w)) : static_cast<uint64_t>(w);
                widthFromArg = true;
                ++p;
            } else if (c == u' ' || c == u'+' || c == u'-' || c == u'0') {
                ++p;
            } else {
                break;
            }
        }
        if (!widthFromArg) width = ReadDecimal(p);
        uint64_t precision = 0;
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                int pr = va_arg(ap, int);
                // C treats a negative precision as if none were given.
                precision = pr < 0 ? 0 : static_cast<uint64_t>(pr);
                ++p;
            } else {
                precision = ReadDecimal(p);
            }
        }
        enum class Text { Default, Narrow, Wide } text = Text::Default;
        bool wide64 = false;
        bool longDouble = false;
        for (bool more = true; more;) {
            switch (*p) {
            case u'I':
                if (p[1] == u'6' && p[2] == u'4') {
                    wide64 = true;
                    p += 3;
                } else if (p[1] == u'3' && p[2] == u'2') {
                    p += 3;
                } else {
                    wide64 = true;  // size_t
                    ++p;
                }
                break;
            case u'h':
                text = Text::Narrow;
                ++p;
                break;
            case u'l':
                // A single l matters for text alone: %ld still takes an int below, and %lld takes
                // 64 bits.
                text = Text::Wide;
                if (p[1] == u'l') {
                    wide64 = true;
                    ++p;
                }
                ++p;
                break;
            case u'w':
                text = Text::Wide;
                ++p;
                break;
            case u'z':
            case u'j':
            case u't':
                wide64 = true;
                ++p;
                break;
            case u'L':
                longDouble = true;
                ++p;
                break;
            case u'N':
                ++p;
                break;
            default:
                more = false;
                break;
            }
        }
        WCHAR conv = *p;
        if (conv == 0) {
            // The formatter prints an unfinished conversion as it stands.
            n += static_cast<uint64_t>(p - start);
            break;
        }
        ++p;
        switch (conv) {
        case u'c':
        case u'C':
        case u's':
        case u'S': {
            uint64_t item = 2;
            if (conv == u's' || conv == u'S') {
                const void* arg = va_arg(ap, const void*);
                // Plain %s is wide and plain %S narrow, as in Microsoft's wide formatting; h, l or
                // w overrides either. The choice decides which length function may read the
                // argument.
                bool wideText = text == Text::Wide || (text == Text::Default && conv == u's');
                if (arg == nullptr) {
                    item = 6;
                } else if (wideText) {
                    item = std::max<uint64_t>(1, plat::StrLen16(static_cast<const char16_t*>(arg)));
                } else {
                    item = std::max<uint64_t>(1, std::strlen(static_cast<const char*>(arg)));
                }
            } else {
                (void)va_arg(ap, int);
            }
            // Precision cuts and width pads, in that order: %10.3s with "abcdef" goes from 6 to 3
            // to 10. A precision of 0 doesn't cut here, which keeps the figure an upper bound.
            if (precision != 0 && precision < item) item = precision;
            if (width > item) item = width;
            n += item;
            break;
        }
        case u'd':
        case u'i':
        case u'o':
        case u'u':
        case u'x':
        case u'X':
        case u'p':
            if (conv == u'p') {
                (void)va_arg(ap, void*);
            } else if (wide64) {
                (void)va_arg(ap, uint64_t);
            } else {
                (void)va_arg(ap, int);
            }
            // The margin covers a sign on top of a precision's digits.
            n += std::max<uint64_t>(32, width + precision + 2);
            break;
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            if (longDouble) {
                (void)va_arg(ap, long double);
            } else {
                (void)va_arg(ap, double);
            }
            // Sign, point, exponent and the hexadecimal prefix beyond the precision's digits.
            n += std::max<uint64_t>(128, width + precision + 16);
            break;
        case u'f':
        case u'F': {
            // Formatted for real, with six more digits than asked for.
            int w = static_cast<int>(std::min<uint64_t>(width, 100000000));
            // A bare %f reads as precision 0, so the six extra digits also cover C's default of
            // six decimals. For 3.5, %.2f is measured as "3.50000000", 10 units against the 4 of
            // "3.50".
            int pr = static_cast<int>(std::min<uint64_t>(precision + 6, 100000000));
            std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(w), static_cast<std::size_t>(pr) + 318);
            std::vector<char> scratch(size);
            int written;
            if (longDouble) {
                written = std::snprintf(scratch.data(), size, "%*.*Lf", w, pr, va_arg(ap, long double));
            } else {
                written = std::snprintf(scratch.data(), size, "%*.*f", w, pr, va_arg(ap, double));
            }
            // snprintf returns the full length even when scratch is too small, so a very long
            // number is still counted whole. A failure counts as nothing.
            n += written > 0 ? static_cast<uint64_t>(written) : 0;
            break;
        }
        // Adds no text, but its pointer must be taken so that the next conversion finds its own
        // argument.
        case u'n':
            (void)va_arg(ap, void*);
            break;
        default:
            // The formatter prints an unknown conversion as it stands.
            n += static_cast<uint64_t>(p - start);
            break;
        }
    }
    va_end(ap);
    // The added unit is the terminator, so the result is at least 1.
    return std::min<uint64_t>(n + 1, kMeasureCap);
}

}  // namespace

uint32_t CTString::FormatArgs(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    uint32_t n = FormatV(format, args);
    va_end(args);
    return n;
}

uint32_t CTString::FormatV(const WCHAR* format, va_list args) {
    // A null format empties the string. Otherwise the return value is the new length without the
    // terminator.
    if (format == nullptr) {
        Empty();
        return 0;
    }
    uint32_t measured = static_cast<uint32_t>(MeasureFormat(format, args));
    // Formatted apart first: an argument may be this string's own text.
    std::u16string text;
    va_list ap;
    va_copy(ap, args);
    plat::FormatW(text, format, ap);
    va_end(ap);
    // Has to come after the formatting, since growing frees the buffer an argument may point into.
    Reserve(measured);
    // measured is at least 1, so capacity - 1 can't wrap. A text longer than the buffer is cut to
    // leave room for the terminator.
    uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(capacity - 1, text.size()));
    CopyUnits(buffer, text.data(), n);
    buffer[n] = 0;
    length = n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// The narrow twin

CTStringA::CTStringA(const char* text) {
    // Null and empty texts both leave data null, so no allocation stands for an empty text.
    if (text == nullptr || text[0] == 0) return;
    std::size_t n = std::strlen(text);
    data = new char[n + 1];
    std::memcpy(data, text, n + 1);
}

CTStringA::CTStringA(const CTString& wide) {
    // The length test keeps an allocated but empty wide string from getting a narrow buffer.
    if (wide.GetBuffer() == nullptr || wide.GetLength() == 0) return;
    std::string bytes = plat::Utf16ToUtf8(wide.View());
    if (bytes.empty()) return;
    data = new char[bytes.size() + 1];
    std::memcpy(data, bytes.data(), bytes.size());
    data[bytes.size()] = 0;
}

CTStringA::CTStringA(const CTStringA& other) : CTStringA(other.data) {}

CTStringA& CTStringA::operator=(const CTStringA& other) {
    if (&other == this) return *this;
    // The copy is made before anything changes, so a failed allocation leaves this text intact.
    // After the swap, the destructor of copy frees the old text.
    CTStringA copy(other);
    std::swap(data, copy.data);
    return *this;
}

CTStringA::~CTStringA() { delete[] data; }

