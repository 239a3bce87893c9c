#include "content/LevelHeaderText.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes a number, true, false or null is made of.
constexpr bool IsScalarByte(char c) {
    switch (c) {
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
    case '-': case '+': case '.': case 'e': case 'E':
    case 't': case 'r': case 'u': case 'f': case 'a': case 'l': case 's': case 'n':
        return true;
    default:
        return false;
    }
}

// What a byte is to the walk over a container, looked up once: a level's grid is thousands of
// them.
enum ByteClass : uint8_t { kForeign, kPlain, kQuote, kOpen, kClose };

struct ByteClasses {
    ByteClass of[256] = {};
    constexpr ByteClasses() {
        for (int c = 0; c < 256; ++c) {
            const char ch = static_cast<char>(c);
            if (ch == '"') of[c] = kQuote;
            else if (ch == '[' || ch == '{') of[c] = kOpen;
            else if (ch == ']' || ch == '}') of[c] = kClose;
            else if (ch == ',' || ch == ':' || IsSpace(ch) || IsScalarByte(ch)) of[c] = kPlain;
        }
    }
};

constexpr ByteClasses kByteClasses;

class Walker {
public:
    explicit Walker(std::string_view text) : text_(text) {}

    size_t at = 0;

    void SkipSpace() {
        while (at < text_.size() && IsSpace(text_[at])) ++at;
    }
    bool Peek(char c) const { return at < text_.size() && text_[at] == c; }

    // Past a string starting at the quote; false when it never closes. escaped tells whether it
    // holds a backslash.
    bool String(bool& escaped) {
        escaped = false;
        ++at;
        while (at < text_.size()) {
            const char c = text_[at++];
            if (c == '"') return true;
            if (c == '\\') {
                escaped = true;
                if (at >= text_.size()) return false;
                ++at;
            }
        }
        return false;
    }

    // Past one value: strings closed, brackets matched and no deeper than the parser allows,
    // nothing outside strings but structure, spaces and the bytes of scalars.
    bool Value() {
        if (at >= text_.size()) return false;
        const char first = text_[at];
        bool escaped = false;
        if (first == '"') return String(escaped);
        if (first != '[' && first != '{') {
            const size_t start = at;
            while (at < text_.size() && IsScalarByte(text_[at])) ++at;
            return at > start;
        }
        open_.clear();
        const size_t size = text_.size();
        const char* bytes = text_.data();
        while (at < size) {
            const char c = bytes[at];
            switch (kByteClasses.of[static_cast<uint8_t>(c)]) {
            case kPlain:
                break;
            case kQuote:
                if (!String(escaped)) return false;
                continue;
            case kOpen:
                if (open_.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
                open_.push_back(c);
                break;
            case kClose:
                if (open_.empty() || open_.back() != (c == ']' ? '[' : '{')) return false;
                open_.pop_back();
                if (open_.empty()) {
                    ++at;
                    return true;
                }
                break;
            case kForeign:
                return false;
            }
            ++at;
        }
        return false;
    }

private:
    std::string_view text_;
    std::vector<char> open_;
};

}  // namespace

bool ParseJsonMembers(std::string_view text, std::span<const std::string_view> wanted, JsonDocument& document,
                      std::string& message) {
    document = nullptr;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Walker walk(text);
    std::string picked = "{";
    bool any = false;
    bool anyEscaped = false;
    walk.SkipSpace();
    if (!walk.Peek('{')) {
        message = "not valid JSON: no object";
        return false;
    }
    ++walk.at;
    walk.SkipSpace();
    bool closed = walk.Peek('}');
    if (closed) ++walk.at;
    while (!closed) {
        walk.SkipSpace();
        const size_t keyStart = walk.at;
        bool escaped = false;
        if (!walk.Peek('"') || !walk.String(escaped)) {
            message = "not valid JSON: a member without a name";
            return false;
        }
        const std::string_view key = text.substr(keyStart + 1, walk.at - keyStart - 2);
        walk.SkipSpace();
        if (!walk.Peek(':')) {
            message = "not valid JSON: a member without a value";
            return false;
        }
        ++walk.at;
        walk.SkipSpace();
        if (!walk.Value()) {
            message = "not valid JSON: a value is cut short or malformed";
            return false;
        }
        // A name written with escapes is kept too: the parser below decides what it says.
        anyEscaped = anyEscaped || escaped;
        if (escaped || std::find(wanted.begin(), wanted.end(), key) != wanted.end()) {
            if (any) picked += ',';
            picked.append(text.substr(keyStart, walk.at - keyStart));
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
    JsonDocument parsed;
    if (!ParseJsonText(picked, parsed, message)) return false;
    if (!anyEscaped) {
        document = std::move(parsed);
        return true;
    }
    // Names spelt with escapes were kept for the parser to read; only the wanted ones stay.
    JsonDocument out = JsonDocument::object();
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (std::find(wanted.begin(), wanted.end(), std::string_view(it.key())) != wanted.end())
            out[it.key()] = std::move(it.value());
    }
    document = std::move(out);
    return true;
}
