// A size in bytes as a player reads it: a pack of 13,111 bytes is "13 KB", not "0.0 MB".
#pragma once

#include <cstdint>

#include "foundation/TString.h"

// "N bytes" below a kilobyte; "9.9 KB" with a tenth below ten kilobytes; whole kilobytes below a
// megabyte; then "%.1f MB". Kilo and mega are 1024 and 1048576.
CTString SizeWords(uint64_t bytes);
