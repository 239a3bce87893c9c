// The one server base address of the process: the built-in default, else FYQ.ini's [Server]
// Url beside the game, else what --server sets.
#pragma once

#include "foundation/TString.h"

// The built-in default: an HTTPS base address with no path.
extern const WCHAR* const kDefaultServerUrl;

// The process-wide address text itself, filled on first use; the command line assigns through it.
CTString& ReadServerUrl();
// The same text with every trailing "/" removed (the text itself is shortened).
const CTString& ServerUrl();
// Removes every trailing "/" of an address.
CTString TrimTrailingSlashes(const CTString& address);
