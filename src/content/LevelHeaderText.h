// The members of a level document that a listing shows, read without building its grid: the
// top-level object is walked byte by byte, the members asked for are parsed as JSON, and every
// other value (the grid, most of the file) is only checked for closed strings, matching brackets
// and the characters JSON allows, never parsed into numbers.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "foundation/JsonLayer.h"

// An object of the named top-level members the text has, in their order. False (document null,
// message set) when the text is not one JSON object by the checks above.
bool ParseJsonMembers(std::string_view text, std::span<const std::string_view> wanted, JsonDocument& document,
                      std::string& message);
