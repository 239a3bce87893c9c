// The libX11 calls the platform makes on the game's own window (what the display shows in it,
// what the window manager says of its frame), bound when first needed: SDL's video has the
// library in the process already. For the platform's own files.
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "platform/XlibWatch.h"

namespace plat::xlib {

struct Api {
    decltype(&::XGetWindowAttributes) XGetWindowAttributes = nullptr;
    decltype(&::XGetImage) XGetImage = nullptr;
    decltype(&::XSync) XSync = nullptr;
    decltype(&::XSetErrorHandler) XSetErrorHandler = nullptr;
    decltype(&::XInternAtom) XInternAtom = nullptr;
    decltype(&::XGetWindowProperty) XGetWindowProperty = nullptr;
    decltype(&::XFree) XFree = nullptr;
    decltype(&::XTranslateCoordinates) XTranslateCoordinates = nullptr;
    decltype(&::XMoveResizeWindow) XMoveResizeWindow = nullptr;
    decltype(&::XChangeProperty) XChangeProperty = nullptr;
    decltype(&::XQueryPointer) XQueryPointer = nullptr;
    decltype(&::XPutBackEvent) XPutBackEvent = nullptr;
    decltype(&::XQueryExtension) XQueryExtension = nullptr;
    decltype(&::XSetIOErrorHandler) XSetIOErrorHandler = nullptr;
};

// The bound calls: only after WindowOf said yes.
const Api& Calls();

// The display and X window of an SDL window (an SDL_Window*) shown on X, with the calls bound;
// false for another video driver or when the library lacks a call.
bool WindowOf(void* sdlWindow, Display*& display, ::Window& window);

// The game's own windows. Another program may destroy one (a tool that closes windows by force):
// what SDL and the GL then ask of it is refused by the server, and those refusals are let pass
// instead of ending the process, while any other goes on to the handler there was before.
void Own(Display* display, ::Window window);
// Just before the game destroys one of its windows. SDL hides a window it believes shown before
// it destroys it, and waits for the server to say the window is unmapped: for a window gone
// already (SDL may believe it shown again after hearing it was hidden) that word is given here.
void BeforeDestroy(Display* display, ::Window window);
// The game has destroyed the window itself (it may be gone already: what that refuses, passes).
void Disown(Display* display, ::Window window);
// Whether another program has destroyed the window (the game has not yet itself).
bool Gone(::Window window);
// The game found one of its windows destroyed by another program before it heard so.
void NoteGone(::Window window);

// Runs ask with whatever the server refuses noted rather than ending the process (a window that
// is not wholly on the screen, one destroyed by now); false when anything was refused.
bool Unrefused(Display* display, const std::function<void()>& ask);

}  // namespace plat::xlib
