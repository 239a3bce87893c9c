// Small helpers for the texts the controllers put on the screens, whose fields hold std::u16string.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/TString.h"

inline std::u16string U16(const CTString& text) { return std::u16string(text.View()); }

// "s" after a count other than one.
inline std::u16string Plural(int32_t n) { return n == 1 ? u"" : u"s"; }
