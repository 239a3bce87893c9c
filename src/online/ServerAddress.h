// The one server base address of the process: the built-in default, else FYQ.ini's [Server]
// Url beside the game, else what --server sets.
#pragma once

#include <string>

#include "foundation/TString.h"

// The built-in default: an HTTPS base address with no path.
extern const WCHAR* const kDefaultServerUrl;

// The process-wide address text itself, filled on first use; the command line assigns through it.
CTString& ReadServerUrl();
// The same text with every trailing "/" removed (the text itself is shortened).
const CTString& ServerUrl();
// The address FYQ.ini beside the given program names ([Server] Url, at most 511 characters),
// or the built-in default.
CTString ServerUrlBeside(const std::u16string& programPath);
// Removes every trailing "/" of an address.
CTString TrimTrailingSlashes(const CTString& address);
