/*
 * Turns UTF-8 text into a document tree and back, and reads typed values out of the tree with a
 * fallback for a wrong type. Incoming text passes the byte-order-mark and depth checks before the
 * library parses it. Outgoing text is one string handed by reference down a recursion, each call
 * appending its part. The getters that take a member name look it up through FindMember, so a
 * missing member, a null one and a parent that is no object all end in the same fallback. File
 * access and UTF-16 conversion are left to the platform layer.
 */
#include "foundation/JsonLayer.h"

#include <charconv>
#include <cmath>
#include <exception>

#include "platform/Files.h"
#include "platform/JsonDepth.h"
#include "platform/Text.h"

namespace {

// Depth counts levels, two spaces each, so depth 2 gives four spaces. It must not be negative,
// since the cast to size_t would turn it into a huge length.
void AppendNewline(std::string& text, int depth) {
    text.push_back('\n');
    text.append(static_cast<size_t>(depth) * 2, ' ');
}

// JSON has no NaN or infinity, so they are written as null, and a number getter that reads them
// back gives its default. A whole value such as 2.0 is printed as 2, which the parser reads back
// as an integer type.
void AppendReal(std::string& text, double value) {
    if (std::isnan(value) || std::isinf(value)) {
        text += "null";
        return;
    }
    // The shortest of 15, 16 or 17 significant digits that reads back as the same double.
    char buffer[64];
    std::to_chars_result printed{};
    // 0.1 stops at 15 digits as "0.1". The sum 0.1 + 0.2 reads back differently at 15 and 16
    // digits and is written as 0.30000000000000004 at 17, which is enough for any double.
    for (int precision = 15; precision <= 17; ++precision) {
        printed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
        double back = 0.0;
        std::from_chars(buffer, printed.ptr, back);
        // Zero and minus zero compare equal, so the sign is compared as well.
        if (back == value && std::signbit(back) == std::signbit(value)) break;
    }
    text.append(buffer, printed.ptr);
}

// The longest 64-bit value takes 20 characters with its sign, so the buffer cannot run out and the
// error code is not looked at.
template <typename Int>
void AppendInteger(std::string& text, Int value) {
    char buffer[32];
    const auto printed = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, printed.ptr);
}

}  // namespace

bool ParseJsonText(std::string_view text, JsonDocument& document, std::string& message) {
    message.clear();
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        text.remove_prefix(3);
    }
    // This has to come before the parse, so that a tree too deep for the recursive code is not
    // built at all.
    if (plat::JsonNestingDepth(text, kJsonMaxDepth) > kJsonMaxDepth) {
        message = "parse error: the text is nested deeper than " + std::to_string(kJsonMaxDepth) + " levels";
        document = nullptr;
        return false;
    }
    // The last two arguments turn exceptions off and keep comments a syntax error. Bad text then
    // gives a discarded value, and document is replaced only after a successful parse.
    JsonDocument parsed = JsonDocument::parse(text.begin(), text.end(), nullptr, false, false);
    if (!parsed.is_discarded()) {
        document = std::move(parsed);
        return true;
    }
    message = "not valid JSON";
    try {
        // The quiet parse gives no reason, so text already known to be bad is parsed again with
        // exceptions on, just for the error's wording. Good text is parsed once.
        const JsonDocument unused = JsonDocument::parse(text.begin(), text.end(), nullptr, true, false);
    } catch (const JsonDocument::parse_error& error) {
        std::string explained = error.what();
        // The library puts a bracketed tag before its explanation; everything through the first "]
        // " is dropped.
        const size_t cut = explained.find("] ");
        if (cut != std::string::npos) explained.erase(0, cut + 2);
        message = explained;
    } catch (...) {
        // Anything but a parse error (a number too large for a double, say) keeps the plain message.
    }
    document = nullptr;
    return false;
}

std::string DumpJsonText(const JsonDocument& document) {
    std::string text;
    text.reserve(8207);
    WriteJsonValue(text, document, 0);
    text.push_back('\n');
    return text;
}

// Appends value at the current end of text and adds no line break after it. Depth is the level of
// the line the value starts on: members go one level deeper, and the closing bracket returns to
// depth. An object with "a" holding [1,2] becomes "{", then "a": [1, 2] indented by two spaces,
// then "}" in the first column.
void WriteJsonValue(std::string& text, const JsonDocument& value, int depth) {
    switch (value.type()) {
        case nlohmann::json::value_t::object: {
            // Without this early exit an empty object would be spread over two lines.
            if (value.empty()) {
                text += "{}";
                return;
            }
            text.push_back('{');
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first) text.push_back(',');
                first = false;
                AppendNewline(text, depth + 1);
                WriteJsonString(text, it.key());
                text += ": ";
                WriteJsonValue(text, it.value(), depth + 1);
            }
            AppendNewline(text, depth);
            text.push_back('}');
            return;
        }
        case nlohmann::json::value_t::array: {
            if (value.empty()) {
                text += "[]";
                return;
            }
            text.push_back('[');
            // One nested array or object, even an empty one, puts every element on its own line:
            // [1, 2] stays together, while [1, {}] takes four lines.
            if (HoldsOnlyScalars(value)) {
                bool first = true;
                for (const auto& element : value) {
                    if (!first) text += ", ";
                    first = false;
                    WriteJsonValue(text, element, depth + 1);
                }
            } else {
                bool first = true;
                for (const auto& element : value) {
                    if (!first) text.push_back(',');
                    first = false;
                    AppendNewline(text, depth + 1);
                    WriteJsonValue(text, element, depth + 1);
                }
                AppendNewline(text, depth);
            }
            text.push_back(']');
            return;
        }
        case nlohmann::json::value_t::string:
            WriteJsonString(text, value.get_ref<const std::string&>());
            return;
        case nlohmann::json::value_t::boolean:
            text += value.get<bool>() ? "true" : "false";
            return;
        case nlohmann::json::value_t::number_integer:
            AppendInteger(text, value.get<int64_t>());
            return;
        // Signed and unsigned are kept apart so that values above the int64_t maximum are printed
        // unchanged.
        case nlohmann::json::value_t::number_unsigned:
            AppendInteger(text, value.get<uint64_t>());
            return;
        case nlohmann::json::value_t::number_float:
            AppendReal(text, value.get<double>());
            return;
        // Covers null itself and the library's kinds that have no JSON text, such as binary.
        default:
            text += "null";
            return;
    }
}

void WriteJsonString(std::string& text, std::string_view bytes) {
    text.push_back('"');
    for (const char c : bytes) {
        // Plain char may be signed. Without the cast the bytes of a multi-byte UTF-8 character
        // could be negative and fall into the control range below.
        const unsigned char b = static_cast<unsigned char>(c);
        switch (b) {
            case 0x08: text += "\\b"; break;
            case 0x09: text += "\\t"; break;
            case 0x0A: text += "\\n"; break;
            case 0x0C: text += "\\f"; break;
            case 0x0D: text += "\\r"; break;
            case 0x22: text += "\\\""; break;
            case 0x5C: text += "\\\\"; break;
            default:
                if (b < 0x20) {
                    static const char kHex[] = "0123456789abcdef";
                    text += "\\u00";
                    text.push_back(kHex[b >> 4]);
                    text.push_back(kHex[b & 15]);
                } else {
                    text.push_back(c);
                }
                break;
        }
    }
    text.push_back('"');
}

// Null counts as a scalar here. An empty array gives true, though WriteJsonValue deals with that
// case before asking.
bool HoldsOnlyScalars(const JsonDocument& array) {
    for (const auto& element : array) {
        if (element.is_array() || element.is_object()) return false;
    }
    return true;
}

// Searches the members in order and compares whole names, case included. The pointer leads into
// value's own tree, so it lasts only as long as that member stays in place.
const JsonDocument* FindMember(const JsonDocument& value, const char* name) {
    if (name == nullptr || !value.is_object()) return nullptr;
    const std::string_view wanted(name);
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() == wanted) {
            return it.value().is_null() ? nullptr : &it.value();
        }
    }
    return nullptr;
}

JsonDocument* FindMember(JsonDocument& value, const char* name) {
    // The cast to const picks the other overload; without it this one would call itself forever.
    // Casting the result back is allowed because value came in as non-const.
    return const_cast<JsonDocument*>(FindMember(static_cast<const JsonDocument&>(value), name));
}

// Differs from FindMember in one case: a member whose value is null is reported as present.
bool HasMember(const JsonDocument& value, const char* name) {
    if (name == nullptr || !value.is_object()) return false;
    const std::string_view wanted(name);
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() == wanted) return true;
    }
    return false;
}

// A number outside the int32_t range gives def and is not clamped: 2147483647 is returned,
// 2147483648 is not. Strings and booleans are not converted.
int32_t GetIntOr(const JsonDocument& value, int32_t def) {
    switch (value.type()) {
        case nlohmann::json::value_t::number_unsigned: {
            const uint64_t v = value.get<uint64_t>();
            return v < 0x80000000ull ? static_cast<int32_t>(v) : def;
        }
        case nlohmann::json::value_t::number_integer: {
            const int64_t v = value.get<int64_t>();
            return (v >= INT32_MIN && v <= INT32_MAX) ? static_cast<int32_t>(v) : def;
        }
        case nlohmann::json::value_t::number_float: {
            const double v = value.get<double>();
            // The bounds are one beyond the range and exclusive because the cast drops the
            // fraction: 2147483647.9 becomes 2147483647 and -2.9 becomes -2. NaN fails both
            // comparisons and gives def.
            if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
            return def;
        }
        default:
            return def;
    }
}

int32_t GetMemberIntOr(const JsonDocument& object, const char* name, int32_t def) {
    const JsonDocument* member = FindMember(object, name);
    return member ? GetIntOr(*member, def) : def;
}

// Integers beyond 2^53 may be rounded, as a double cannot hold each of them exactly.
double GetNumberOr(const JsonDocument& value, double def) {
    switch (value.type()) {
        case nlohmann::json::value_t::number_unsigned: return static_cast<double>(value.get<uint64_t>());
        case nlohmann::json::value_t::number_integer: return static_cast<double>(value.get<int64_t>());
        case nlohmann::json::value_t::number_float: return value.get<double>();
        default: return def;
    }
}

double GetMemberNumberOr(const JsonDocument& object, const char* name, double def) {
    const JsonDocument* member = FindMember(object, name);
    return member ? GetNumberOr(*member, def) : def;
}

bool GetMemberBool(const JsonDocument& object, const char* name) {
    const JsonDocument* member = FindMember(object, name);
    return member && member->is_boolean() && member->get<bool>();
}

// A member that is present but empty is returned as empty, not replaced by def. A null def counts
// as an empty string.
std::string GetUtf8StringOr(const JsonDocument& object, const char* name, const char* def) {
    const JsonDocument* member = FindMember(object, name);
    if (member && member->is_string()) return member->get_ref<const std::string&>();
    return def ? std::string(def) : std::string();
}

CTString GetStringOr(const JsonDocument& object, const char* name, const WCHAR* def) {
    const JsonDocument* member = FindMember(object, name);
    if (member && member->is_string()) return Utf8ToWide(member->get_ref<const std::string&>());
    return CTString(def ? def : u"");
}

// The document appends new names at the end, so putting one in the middle means copying the
// members into a new object. With members a and b and afterName a, the order becomes a, edition,
// b. Pointers taken earlier from FindMember must not be used afterwards, as members may have
// moved.
void SetEditionMember(JsonDocument& object, const JsonDocument& value, const char* afterName) {
    if (!object.is_object()) return;
    if (!HasMember(object, "edition") && afterName != nullptr && HasMember(object, afterName)) {
        JsonDocument rebuilt = JsonDocument::object();
        const std::string_view after(afterName);
        for (auto it = object.begin(); it != object.end(); ++it) {
            rebuilt[it.key()] = it.value();
            if (it.key() == after) rebuilt["edition"] = value;
        }
        object = std::move(rebuilt);
        return;
    }
    // Assigning to an existing name replaces its value and keeps its position.
    object["edition"] = value;
}

CTString Utf8ToWide(std::string_view text) {
    if (text.empty()) return CTString(u"");
    const std::u16string wide = plat::Utf8ToUtf16(text);
    return CTString(wide.c_str());
}

std::string WideToUtf8(const CTString& text) {
    if (text.IsEmpty()) return std::string();
    return plat::Utf16ToUtf8(text.View());
}

void SayDocumentTooLarge(const WCHAR* shown, CTString& message) {
    SayTooLarge(shown, kMaxDocumentBytes, u"a document", message);
}

// The largest unit that divides the bound evenly is chosen: 67108864 gives "64 MiB", 1572864 gives
// "1536 KiB" because it is one and a half MiB, and 1500 gives "1500 bytes".
void SayTooLarge(const WCHAR* shown, uint64_t mostBytes, const WCHAR* what, CTString& message) {
    CTString bound;
    if (mostBytes >= (uint64_t(1) << 20) && mostBytes % (uint64_t(1) << 20) == 0)
        bound.Format(u"%llu MiB", static_cast<unsigned long long>(mostBytes >> 20));
    else if (mostBytes >= 1024 && mostBytes % 1024 == 0)
        bound.Format(u"%llu KiB", static_cast<unsigned long long>(mostBytes >> 10));
    else
        bound.Format(u"%llu bytes", static_cast<unsigned long long>(mostBytes));
    message.Format(u"%s is larger than %s, the most %s may be", shown ? shown : u"", bound.c_str(), what ? what : u"");
}

// The outputs are cleared first, so nothing from an earlier call is left in them. A null path is
// passed on as an empty one.
bool ReadWholeFile(const WCHAR* path, std::string& bytes, std::string& message) {
    bytes.clear();
    message.clear();
    return plat::fs::ReadFile(path ? path : u"", kMaxDocumentBytes, bytes, message);
}

bool WriteFileReplacing(const WCHAR* path, std::string_view bytes, std::string& message) {
    message.clear();
    return plat::fs::WriteFileReplacing(path ? path : u"", bytes, message);
}
