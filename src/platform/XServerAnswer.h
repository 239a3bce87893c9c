// What the X server a DISPLAY names says to a client that knocks, asked directly: SDL says only
// that no display could be opened, whether nothing listens there or a server turned it away, and
// the X library waits for a server's first answer without end.
#pragma once

#include <chrono>
#include <string>

namespace plat {

enum class XServerAnswer {
    kNone,      // nothing listens there (or DISPLAY cannot be read)
    kSilent,    // something took the knock (or holds the connection pending) and said nothing in time
    kRefused,   // a server answers and turns a client without credentials away
    kAccepted,  // a server answers and lets a client in
};

// Knocks with no credentials and reads the server's first answer (the start of its reason, when it
// refuses: a kilobyte at most), waiting at most wait for the connection and as long for the answer.
// When the server lets the knock in and kept is given, the connection stays open and its
// descriptor is put there for the caller to close: a server that resets as its last client leaves
// does not reset between this knock and the next client's.
XServerAnswer AskXServer(const std::string& display, std::string& reason, std::chrono::milliseconds wait,
                         int* kept = nullptr);

// Whether the X library may bring credentials to that display: the credentials file it reads
// (XAUTHORITY, else ~/.Xauthority) holds an entry for any display of that number, or cannot be
// read through. When it may not, its knock is the bare one AskXServer makes, and is answered alike.
bool XCredentialsMayApply(const std::string& display);

}  // namespace plat
