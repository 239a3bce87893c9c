// The members of a level document that a listing shows, read without building its grid: the
// top-level object is walked byte by byte, the members asked for are parsed as JSON, and every
// other value (the grid, most of the file) is only checked for closed strings, matching brackets
// and the characters JSON allows, never parsed into numbers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/JsonLayer.h"

// The text of every top-level member with one name, as the walk passed it, so that a caller can
// look into a member it does not want parsed without walking the document again.
struct MemberSpans {
    std::string_view name;
    std::vector<std::string_view> values;  // in the document's order, names spelt with escapes as they read
};

// An object of the named top-level members the text has, in their order. False (document null,
// message set) when the text is not one JSON object by the checks above.
// With spans, the values of the members named spans->name are kept there too. With mostValueBytes,
// a member asked for whose value's text is longer is parsed as little of it as tells its reader
// what the whole would: a string cut between characters to at most that many bytes of its text
// (so it reads as at least a sixth as long), an array as its first two elements, an object as
// empty; a number or a word whole. A listing reads a level's header without building a text of
// 60 MiB.
bool ParseJsonMembers(std::string_view text, std::span<const std::string_view> wanted, JsonDocument& document,
                      std::string& message, MemberSpans* spans = nullptr, size_t mostValueBytes = 0);

// Where the text's strings longer than keepBytes of their text (quotes included) may be passed
// over: for each, the bytes from the end of its first characters (whole, at most keepBytes in all)
// up to its closing quote, in the text's order. A string the parser would not take (a byte it
// refuses, an escape cut short) is left whole, and the text is not otherwise checked: a parse of
// the text without those bytes reads each such string as what it begins with, and takes or refuses
// what the parse of the whole text does save where a refusal's words or place differ.
std::vector<std::pair<size_t, size_t>> LongStringMiddles(std::string_view text, size_t keepBytes);
