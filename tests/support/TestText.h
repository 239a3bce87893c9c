// The game's texts are UTF-16; the tests write and compare UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/TString.h"
#include "platform/Text.h"

// Converts texts between the game's UTF-16 and the tests' UTF-8, with an overload for each form
// the tests hold; the Wide overloads all end in the string_view one.
inline std::string Narrow(std::u16string_view text) { return plat::Utf16ToUtf8(text); }
inline std::string Narrow(const char16_t* text) { return plat::Utf16ToUtf8(text); }
inline std::string Narrow(const CTString& text) { return plat::Utf16ToUtf8(text.View()); }

inline CTString Wide(std::string_view text) { return CTString(std::u16string_view(plat::Utf8ToUtf16(text))); }
// Without this overload a literal would convert equally well to several of the others, and the
// call would be ambiguous.
inline CTString Wide(const char* text) { return Wide(std::string_view(text)); }
inline CTString Wide(const std::string& text) { return Wide(std::string_view(text)); }
inline CTString Wide(const std::filesystem::path& path) { return Wide(std::string_view(path.native())); }
