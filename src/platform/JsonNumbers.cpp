#include "platform/JsonNumbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace plat {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the JSON number at the start of text is too large for a double; used is how many bytes
// it takes (0 when no well-formed number starts there: the parser says what is wrong with it).
bool NumberTooLarge(std::string_view text, size_t& used) {
    used = 0;
    size_t at = 0;
    if (at < text.size() && text[at] == '-') ++at;
    const size_t intStart = at;
    if (at < text.size() && text[at] == '0') {
        ++at;
    } else {
        while (at < text.size() && IsDigit(text[at])) ++at;
    }
    const size_t intEnd = at;
    if (intEnd == intStart) return false;
    size_t fracStart = at, fracEnd = at;
    if (at < text.size() && text[at] == '.') {
        fracStart = ++at;
        while (at < text.size() && IsDigit(text[at])) ++at;
        fracEnd = at;
        if (fracEnd == fracStart) return false;
    }
    // The power of ten of the exponent, held where it cannot overflow: far past any double's.
    int64_t exponent = 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
        const size_t digits = at;
        while (at < text.size() && IsDigit(text[at])) {
            if (exponent < 1000000) exponent = exponent * 10 + (text[at] - '0');
            ++at;
        }
        if (at == digits) return false;
        if (negative) exponent = -exponent;
    }
    used = at;
    // The power of ten of the first digit that is not 0; a number of zeros alone is 0.
    int64_t first = 0;
    bool nonZero = false;
    for (size_t k = intStart; k < intEnd && !nonZero; ++k) {
        if (text[k] != '0') {
            nonZero = true;
            first = static_cast<int64_t>(intEnd - k) - 1;
        }
    }
    for (size_t k = fracStart; k < fracEnd && !nonZero; ++k) {
        if (text[k] != '0') {
            nonZero = true;
            first = -static_cast<int64_t>(k - fracStart) - 1;
        }
    }
    if (!nonZero) return false;
    const int64_t power = first + exponent;
    // The largest double is 1.8e308: only near it does rounding decide.
    if (power < 300) return false;
    if (power > 400) return true;
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + used, value);
    return read.ec == std::errc::result_out_of_range || std::isinf(value);
}

}  // namespace

int32_t MendJsonNumbers(std::string_view text, std::string& out) {
    out.clear();
    int32_t mended = 0;
    size_t copied = 0;  // text before this is in out
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            // Past the string, escapes and all.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\') ++i;
            }
            ++i;
        } else if (c == '-' || IsDigit(c)) {
            size_t used = 0;
            if (NumberTooLarge(text.substr(i), used)) {
                ++mended;
                out.append(text.substr(copied, i - copied));
                out.append("null");
                copied = i + used;
            }
            // A run of what may be a number, well formed or not, is passed whole.
            size_t end = i + (used > 0 ? used : 1);
            while (used == 0 && end < text.size() &&
                   (IsDigit(text[end]) || text[end] == '-' || text[end] == '+' || text[end] == '.' ||
                    text[end] == 'e' || text[end] == 'E'))
                ++end;
            i = end;
        } else {
            ++i;
        }
    }
    if (mended > 0) out.append(text.substr(copied));
    return mended;
}

}  // namespace plat
