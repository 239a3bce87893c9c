// What the platform hears from the X server beside SDL: the connection breaking, one of the
// game's windows destroyed by another program, the keys and the pointer in an X event SDL passed
// on. Free of Xlib's own header, whose macros (None, Bool, Status, ...) would reach whatever a
// file including this one declares after it. Defined in XlibCalls.cpp.
#pragma once

#include <bitset>

struct SDL_SysWMmsg;

namespace plat::xlib {

// The connection to the display server breaking (the server ended or died) ends the process with
// code 1, once the game has kept what it can without the display (lost, when given). Xlib's own
// answer is to exit, and what that runs destroys the window on the dead connection, waiting for
// ever. Called again, it puts the handler back in front.
void WatchConnection(void (*lost)());

// Whether the event SDL passed on says one of the game's windows was destroyed by another program.
bool OwnWindowDestroyed(const SDL_SysWMmsg* message);
// What an X event SDL passed on says of the keys and the pointer: the keys down at that moment
// (the server says so as the focus or the pointer comes to a window), one key (by its X keycode)
// going down or up, or where on the screen the pointer was as it moved, came into a window or
// left it.
struct InputNews {
    enum Kind { kNone, kKeysDown, kPress, kRelease, kPointer, kPointerLeaving } kind = kNone;
    unsigned keycode = 0;
    std::bitset<256> down;
    int screenX = 0, screenY = 0;
};
InputNews InputNewsOf(const SDL_SysWMmsg* message);

}  // namespace plat::xlib
