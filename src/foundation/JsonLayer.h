// The thin layer over the JSON library: parsing with plain-word messages, the game's own
// pretty-printer (which fixes the bytes of every document it writes), member look-up with
// typed getters that fall back to defaults, UTF-8 <-> wide text, whole-file read and safe replace.
// Nothing here throws to its callers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "foundation/TString.h"
#include "platform/JsonDepth.h"

// Objects keep their members in the order they were parsed or inserted.
using JsonDocument = nlohmann::ordered_json;

// Documents nested deeper than this are refused by the parser: copying and printing walk
// the tree recursively, and a hostile file must not be able to exhaust the stack.
constexpr int kJsonMaxDepth = plat::kJsonMaxDepth;

// Parses UTF-8 text (an optional byte-order mark is skipped). On failure document is null and
// message is "not valid JSON" or the library's error from "parse error" on.
bool ParseJsonText(std::string_view text, JsonDocument& document, std::string& message);

// The strings of a JSON text mended (platform/JsonDepth.h).
using plat::MendJsonStrings;

// The document in the game's layout: two-space indentation, scalar arrays on one line,
// a newline at the end.
std::string DumpJsonText(const JsonDocument& document);
void WriteJsonValue(std::string& text, const JsonDocument& value, int depth);
void WriteJsonString(std::string& text, std::string_view bytes);
bool HoldsOnlyScalars(const JsonDocument& array);

// The member's value, or null when value is no object, the member is missing, or its value is null.
const JsonDocument* FindMember(const JsonDocument& value, const char* name);
JsonDocument* FindMember(JsonDocument& value, const char* name);
// Whether the object has the member at all, null or not (the readers' "when present").
bool HasMember(const JsonDocument& value, const char* name);

int32_t GetIntOr(const JsonDocument& value, int32_t def);
int32_t GetMemberIntOr(const JsonDocument& object, const char* name, int32_t def);
// Any number (signed, unsigned or real) as a double; anything else gives def.
double GetNumberOr(const JsonDocument& value, double def);
double GetMemberNumberOr(const JsonDocument& object, const char* name, double def);
// True only for a JSON boolean true.
bool GetMemberBool(const JsonDocument& object, const char* name);

std::string GetUtf8StringOr(const JsonDocument& object, const char* name, const char* def);
// The member's text, or "" when it is missing or no string.
inline std::string StringOrEmpty(const JsonDocument& object, const char* name) {
    return GetUtf8StringOr(object, name, "");
}
CTString GetStringOr(const JsonDocument& object, const char* name, const WCHAR* def);

// Puts "edition" = value into object: right after afterName when it is new and afterName exists,
// else in its old place, else last.
void SetEditionMember(JsonDocument& object, const JsonDocument& value, const char* afterName);

CTString Utf8ToWide(std::string_view text);
std::string WideToUtf8(const CTString& text);

// Whole document files, at most 64 MiB. Messages do not name the file.
constexpr uint64_t kMaxDocumentBytes = 67108864;
// "%s is larger than 64 MiB, the most a document may be", shown naming the document.
void SayDocumentTooLarge(const WCHAR* shown, CTString& message);
// The same words for a file of another kind: "%s is larger than 512 KiB, the most a sound may be"
// (what "a sound"); the bound in whole MiB or KiB when it is one, else in bytes.
void SayTooLarge(const WCHAR* shown, uint64_t mostBytes, const WCHAR* what, CTString& message);
bool ReadWholeFile(const WCHAR* path, std::string& bytes, std::string& message);
bool WriteFileReplacing(const WCHAR* path, std::string_view bytes, std::string& message);
