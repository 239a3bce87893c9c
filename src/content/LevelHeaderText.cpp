#include "content/LevelHeaderText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The walk refuses exactly what the full parser refuses: it keeps the grammar, the string rules
// (escapes, surrogate pairs, UTF-8, no control bytes) and numbers that fit a double, but builds
// nothing, so a grid of thousands of numbers costs a pass over its bytes.
class Walker {
public:
    explicit Walker(std::string_view text) : text_(text) {}

    size_t at = 0;

    void SkipSpace() {
        while (at < text_.size() && IsSpace(text_[at])) ++at;
    }
    bool Peek(char c) const { return at < text_.size() && text_[at] == c; }

    // Past a string starting at the quote; false when it is not one the parser takes. escaped
    // tells whether it holds a backslash.
    bool String(bool& escaped) {
        escaped = false;
        ++at;
        const size_t size = text_.size();
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        while (at < size) {
            // Eight plain characters at a time (none a quote, a backslash, a control byte or past
            // ASCII): a description of 64 MiB is passed in a few tens of milliseconds.
            constexpr uint64_t kOnes = 0x0101010101010101ull;
            constexpr uint64_t kHighs = 0x8080808080808080ull;
            while (at + 8 <= size) {
                uint64_t v = 0;
                std::memcpy(&v, bytes + at, 8);
                const uint64_t quote = v ^ (kOnes * '"');
                const uint64_t backslash = v ^ (kOnes * '\\');
                const uint64_t special =
                    ((v - kOnes * 0x20) & ~v) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | v;
                if (special & kHighs) break;
                at += 8;
            }
            if (at >= size) break;
            const unsigned char c = bytes[at];
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                escaped = true;
                if (!Escape()) return false;
                continue;
            }
            if (c < 0x80) {
                ++at;
                continue;
            }
            if (!MultiByte()) return false;
        }
        return false;
    }

    // Past one value whose nesting may go `room` levels deep.
    bool Value(size_t room) {
        open_.clear();
        while (true) {
            if (at >= text_.size()) return false;
            const char c = text_[at];
            bool escaped = false;
            if (c == '"') {
                if (!String(escaped)) return false;
            } else if (c == '[' || c == '{') {
                if (open_.size() >= room) return false;
                open_.push_back(c);
                ++at;
                SkipSpace();
                if (Peek(c == '[' ? ']' : '}')) {
                    open_.pop_back();
                    ++at;
                } else {
                    if (c == '{' && !MemberName()) return false;
                    continue;
                }
            } else if (c == '-' || IsDigit(c)) {
                if (!Number()) return false;
                if (!open_.empty() && open_.back() == '[') IntegerRun();
            } else if (!Literal()) {
                return false;
            }
            // After a value: close what it ends, or go on to the next element or member.
            while (true) {
                if (open_.empty()) return true;
                SkipSpace();
                if (at >= text_.size()) return false;
                const char after = text_[at];
                if (after == ',') {
                    ++at;
                    SkipSpace();
                    if (open_.back() == '{' && !MemberName()) return false;
                    break;
                }
                if (after != (open_.back() == '[' ? ']' : '}')) return false;
                open_.pop_back();
                ++at;
            }
        }
    }

private:
    // Past further elements of an array that are plain integers (", 12", the bulk of a grid), in
    // one tight loop; anything else is left at its comma for the general walk.
    void IntegerRun() {
        const char* const bytes = text_.data();
        const size_t size = text_.size();
        size_t p = at;
        while (true) {
            while (p < size && IsSpace(bytes[p])) ++p;
            if (p >= size || bytes[p] != ',') return;
            ++p;
            while (p < size && IsSpace(bytes[p])) ++p;
            if (p >= size || !IsDigit(bytes[p])) return;
            const size_t start = p;
            ++p;
            if (bytes[start] != '0')
                while (p < size && IsDigit(bytes[p])) ++p;
            if (p < size && (IsDigit(bytes[p]) || bytes[p] == '.' || bytes[p] == 'e' || bytes[p] == 'E')) return;
            if (p - start >= 300) return;
            at = p;
        }
    }

    // A member's name, its colon and the space before its value.
    bool MemberName() {
        bool escaped = false;
        if (!Peek('"') || !String(escaped)) return false;
        SkipSpace();
        if (!Peek(':')) return false;
        ++at;
        SkipSpace();
        return true;
    }

    bool Escape() {
        ++at;
        if (at >= text_.size()) return false;
        const char kind = text_[at++];
        switch (kind) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            return true;
        case 'u': {
            int unit = 0;
            if (!Hex4(unit)) return false;
            if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
            if (unit < 0xD800 || unit > 0xDBFF) return true;
            // A high surrogate must be followed by a low one.
            if (at + 1 >= text_.size() || text_[at] != '\\' || text_[at + 1] != 'u') return false;
            at += 2;
            int low = 0;
            return Hex4(low) && low >= 0xDC00 && low <= 0xDFFF;
        }
        default:
            return false;
        }
    }

    bool Hex4(int& unit) {
        if (text_.size() - at < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexValue(text_[at++]);
            if (digit < 0) return false;
            unit = unit * 16 + digit;
        }
        return true;
    }

    // One UTF-8 character of two to four bytes, as the parser checks it.
    bool MultiByte() {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
        const unsigned char lead = bytes[at];
        int follow = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text_.size() - at <= static_cast<size_t>(follow)) return false;
        if (bytes[at + 1] < low || bytes[at + 1] > high) return false;
        for (int i = 2; i <= follow; ++i)
            if (bytes[at + static_cast<size_t>(i)] < 0x80 || bytes[at + static_cast<size_t>(i)] > 0xBF) return false;
        at += static_cast<size_t>(follow) + 1;
        return true;
    }

    bool Digits() {
        const size_t start = at;
        while (at < text_.size() && IsDigit(text_[at])) ++at;
        return at > start;
    }

    // A number in JSON's grammar that the parser can hold: one that would overflow a double is
    // refused, as the parser refuses it.
    bool Number() {
        const size_t start = at;
        if (text_[at] == '-') ++at;
        if (at >= text_.size() || !IsDigit(text_[at])) return false;
        if (text_[at] == '0') {
            ++at;
        } else {
            Digits();
        }
        const size_t wholeDigits = at - start;
        bool exponent = false;
        if (Peek('.')) {
            ++at;
            if (!Digits()) return false;
        }
        if (Peek('e') || Peek('E')) {
            ++at;
            if (Peek('+') || Peek('-')) ++at;
            if (!Digits()) return false;
            exponent = true;
        }
        if (!exponent && wholeDigits < 300) return true;
        const std::string number(text_.substr(start, at - start));
        return std::isfinite(std::strtod(number.c_str(), nullptr));
    }

    bool Literal() {
        for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
            if (text_.substr(at, word.size()) == word) {
                at += word.size();
                return true;
            }
        }
        return false;
    }

    std::string_view text_;
    std::vector<char> open_;
};

// The length of the character (or escape) at p of a string's text the walk has taken.
size_t CharacterBytes(std::string_view text, size_t p) {
    const auto c = static_cast<unsigned char>(text[p]);
    if (c == '\\') {
        if (p + 1 >= text.size() || text[p + 1] != 'u' || p + 6 > text.size()) return 2;
        int unit = 0;
        for (size_t i = p + 2; i < p + 6; ++i) unit = unit * 16 + HexValue(text[i]);
        return unit >= 0xD800 && unit <= 0xDBFF ? 12 : 6;  // a high surrogate comes with its low one
    }
    if (c < 0x80) return 1;
    return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
}

// The bytes of a string's text (its opening quote on) that hold its first characters whole, at
// most most of them, its closing quote not among them.
size_t StringKept(std::string_view value, size_t most) {
    size_t p = 1;
    while (p + 1 < value.size()) {
        const size_t next = p + CharacterBytes(value, p);
        if (next > most) break;
        p = next;
    }
    return p;
}

// A value the walk has taken, longer than most bytes, as little of it as its reader can tell from
// the whole: a string cut (between characters) to at most most bytes; an array its first two
// elements, each as little; an object empty; a number or a word whole.
std::string StandIn(std::string_view value, size_t most) {
    if (value.empty() || value.size() <= most) return std::string(value);
    if (value.front() == '"') return std::string(value.substr(0, StringKept(value, most))) + '"';
    if (value.front() == '{') return "{}";
    if (value.front() != '[') return std::string(value);
    Walker walk(value);
    walk.at = 1;
    walk.SkipSpace();
    std::string kept = "[";
    for (int element = 0; element < 2 && !walk.Peek(']'); ++element) {
        const size_t start = walk.at;
        if (!walk.Value(static_cast<size_t>(kJsonMaxDepth))) break;
        if (element > 0) kept += ',';
        kept += StandIn(value.substr(start, walk.at - start), most);
        walk.SkipSpace();
        if (!walk.Peek(',')) break;
        ++walk.at;
        walk.SkipSpace();
    }
    return kept + ']';
}

}  // namespace

bool ParseJsonMembers(std::string_view text, std::span<const std::string_view> wanted, JsonDocument& document,
                      std::string& message, MemberSpans* spans, size_t mostValueBytes) {
    document = nullptr;
    if (spans != nullptr) spans->values.clear();
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Walker walk(text);
    std::string picked = "{";
    bool any = false;
    walk.SkipSpace();
    if (!walk.Peek('{')) {
        message = "not valid JSON: no object";
        return false;
    }
    ++walk.at;
    walk.SkipSpace();
    bool closed = walk.Peek('}');
    if (closed) ++walk.at;
    std::string decoded;
    while (!closed) {
        walk.SkipSpace();
        const size_t keyStart = walk.at;
        bool escaped = false;
        if (!walk.Peek('"') || !walk.String(escaped)) {
            message = "not valid JSON: a member without a name";
            return false;
        }
        std::string_view key = text.substr(keyStart + 1, walk.at - keyStart - 2);
        if (escaped) {
            // A name written with escapes is read as the parser reads it: what it says decides,
            // and a member nobody wants is never parsed, however it is spelt.
            JsonDocument name;
            std::string unused;
            if (!ParseJsonText(text.substr(keyStart, walk.at - keyStart), name, unused) || !name.is_string()) {
                message = "not valid JSON: a member without a name";
                return false;
            }
            decoded = name.get<std::string>();
            key = decoded;
        }
        walk.SkipSpace();
        if (!walk.Peek(':')) {
            message = "not valid JSON: a member without a value";
            return false;
        }
        ++walk.at;
        walk.SkipSpace();
        const size_t valueStart = walk.at;
        // The object around the value is one level of the parser's limit.
        if (!walk.Value(static_cast<size_t>(kJsonMaxDepth) - 1)) {
            message = "not valid JSON: a value is cut short or malformed";
            return false;
        }
        if (spans != nullptr && key == spans->name)
            spans->values.push_back(text.substr(valueStart, walk.at - valueStart));
        if (std::find(wanted.begin(), wanted.end(), key) != wanted.end()) {
            if (any) picked += ',';
            if (mostValueBytes > 0 && walk.at - valueStart > mostValueBytes) {
                picked.append(text.substr(keyStart, valueStart - keyStart));
                picked += StandIn(text.substr(valueStart, walk.at - valueStart), mostValueBytes);
            } else {
                picked.append(text.substr(keyStart, walk.at - keyStart));
            }
            any = true;
        }
        walk.SkipSpace();
        if (walk.Peek(',')) {
            ++walk.at;
            continue;
        }
        if (!walk.Peek('}')) {
            message = "not valid JSON: members not separated by commas";
            return false;
        }
        ++walk.at;
        closed = true;
    }
    walk.SkipSpace();
    if (walk.at != text.size()) {
        message = "not valid JSON: more after the object";
        return false;
    }
    picked += '}';
    return ParseJsonText(picked, document, message);
}

std::vector<std::pair<size_t, size_t>> LongStringMiddles(std::string_view text, size_t keepBytes) {
    std::vector<std::pair<size_t, size_t>> middles;
    size_t p = text.find('"');
    while (p != std::string_view::npos) {
        // The closing quote: the next one not escaped (an even run of backslashes before it).
        size_t q = p + 1;
        while (true) {
            q = text.find('"', q);
            if (q == std::string_view::npos) return middles;
            size_t backslashes = 0;
            while (q - backslashes > p + 1 && text[q - backslashes - 1] == '\\') ++backslashes;
            if (backslashes % 2 == 0) break;
            ++q;
        }
        if (q + 1 - p > keepBytes) {
            Walker walk(text);
            walk.at = p;
            bool escaped = false;
            if (walk.String(escaped) && walk.at == q + 1) middles.emplace_back(p + StringKept(text.substr(p, q + 1 - p), keepBytes), q);
        }
        p = text.find('"', q + 1);
    }
    return middles;
}
