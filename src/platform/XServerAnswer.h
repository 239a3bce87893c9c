// What the X server a DISPLAY names says to a client that knocks, asked directly: SDL says only
// that no display could be opened, whether nothing listens there or a server turned it away.
#pragma once

#include <string>

namespace plat {

enum class XServerAnswer {
    kNone,      // nothing listens there (or DISPLAY cannot be read)
    kRefused,   // a server answers and turns a client without credentials away
    kAccepted,  // a server answers and lets a client in
};

// Knocks with no credentials and reads the server's first answer (its reason, when it refuses),
// waiting a few seconds at most.
XServerAnswer AskXServer(const std::string& display, std::string& reason);

}  // namespace plat
