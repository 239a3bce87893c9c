// What a player reads when a step over the network failed: the transfer library's own error text
// ("Couldn't resolve host name (6)") becomes words about the server, and the library's text goes
// to the log. Messages the game wrote itself ("the server answered 503") are kept as they are.
#pragma once

#include "foundation/TString.h"

CTString NetworkFailureWords(const CTString& message);
// The same words, with nothing written to the log: a console mode, whose log is what the player
// reads, says only these.
CTString NetworkFailureWordsOnly(const CTString& message);
