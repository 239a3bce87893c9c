// The libX11 calls the platform makes on the game's own window (what the display shows in it,
// what the window manager says of its frame), bound when first needed: SDL's video has the
// library in the process already. For the platform's own files.
#pragma once

#include <X11/Xlib.h>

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
};

// The bound calls: only after WindowOf said yes.
const Api& Calls();

// The display and X window of an SDL window (an SDL_Window*) shown on X, with the calls bound;
// false for another video driver or when the library lacks a call.
bool WindowOf(void* sdlWindow, Display*& display, ::Window& window);

}  // namespace plat::xlib
