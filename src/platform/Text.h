// Text: UTF-8 <-> UTF-16, the one printf engine, comparisons and case.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/CheckedFormat.h"

namespace plat {

// Ill-formed UTF-8 becomes U+FFFD (never refused); a zero byte ends the text.
std::u16string Utf8ToUtf16(std::string_view text);
// Exact bytes, no terminator; a lone surrogate becomes EF BF BD.
std::string Utf16ToUtf8(std::u16string_view text);
// How many bytes at the start of text (not empty) make one character of UTF-8, as the conversion
// above reads them; wellFormed is false when they are an ill-formed sequence's maximal subpart,
// which the conversion turns into U+FFFD.
std::size_t Utf8CharacterBytes(std::string_view text, bool& wellFormed);

// The narrow "code page" of the program is UTF-8: these are the same conversions.
inline std::u16string AcpToUtf16(std::string_view text) { return Utf8ToUtf16(text); }
inline std::string Utf16ToAcp(std::u16string_view text) { return Utf16ToUtf8(text); }

std::size_t StrLen16(const char16_t* text);  // null gives 0

// The printf engine with the game's (Windows C library) meaning of conversions:
// in a wide format %s is wide and %S narrow; in a narrow format %s is narrow and %S wide;
// %ls/%lS wide and %hs/%hS narrow in both; %c the format's own width, %C the other;
// %I64d/u/x 64-bit; %ld/%lu/%lx 32-bit; %lld/%llu 64-bit; %zu size_t; a null string prints "(null)".
// The calls with arguments take a literal format, checked against them as the call compiles
// (CheckedFormat.h).
void FormatW(std::u16string& out, const char16_t* format, va_list args);
void FormatA(std::string& out, const char* format, va_list args);
std::u16string FormatWArgs(const char16_t* format, ...);
std::string FormatAArgs(const char* format, ...);
template <typename... Args>
std::u16string FormatW(WideFormat<Args...> format, Args... args) {
    return FormatWArgs(format.c_str(), args...);
}
template <typename... Args>
std::string FormatA(NarrowFormat<Args...> format, Args... args) {
    return FormatAArgs(format.c_str(), args...);
}
// Narrow formatting straight to a stream (reports, logs, dumps). Returns bytes written or -1.
int FprintfArgs(std::FILE* stream, const char* format, ...);
template <typename... Args>
int Fprintf(std::FILE* stream, NarrowFormat<Args...> format, Args... args) {
    return FprintfArgs(stream, format.c_str(), args...);
}
int VFprintf(std::FILE* stream, const char* format, va_list args);

// Case: ASCII, Latin-1 and the C library's wide mapping under C.UTF-8. Fixed on every machine.
char16_t ToLower16(char16_t c);
char16_t ToUpper16(char16_t c);
std::u16string ToLower16(std::u16string_view text);
std::u16string ToUpper16(std::u16string_view text);

// Comparisons; each returns <0, 0 or >0. Null pointers count as empty texts.
int CmpOrdinal16(const char16_t* a, const char16_t* b);       // code units
int CmpNoCaseAscii16(const char16_t* a, const char16_t* b);   // folds A-Z only
int CmpLocale16(const char16_t* a, const char16_t* b);        // folded order; case breaks ties, lower first
int CmpLocaleNoCase16(const char16_t* a, const char16_t* b);  // folded order

// Call once at start-up: LC_CTYPE = C.UTF-8, LC_NUMERIC stays "C".
void InitTextLocale();

}  // namespace plat
