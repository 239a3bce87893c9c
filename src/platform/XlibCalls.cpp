#include "platform/XlibCalls.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <string>

#include "platform/SharedLibrary.h"

namespace plat::xlib {
namespace {

LibraryFunctions<Api>& Library() {
    static LibraryFunctions<Api> library("libX11.so.6");
    return library;
}

bool Load() {
    std::string error;
    return Library().Load(
        [](const SharedLibrary& library, Api& api) {
            return BindSymbol(library, api.XGetWindowAttributes, "XGetWindowAttributes") &&
                   BindSymbol(library, api.XGetImage, "XGetImage") && BindSymbol(library, api.XSync, "XSync") &&
                   BindSymbol(library, api.XSetErrorHandler, "XSetErrorHandler") &&
                   BindSymbol(library, api.XInternAtom, "XInternAtom") &&
                   BindSymbol(library, api.XGetWindowProperty, "XGetWindowProperty") &&
                   BindSymbol(library, api.XFree, "XFree") &&
                   BindSymbol(library, api.XTranslateCoordinates, "XTranslateCoordinates");
        },
        error);
}

}  // namespace

const Api& Calls() { return Library().Functions(); }

bool WindowOf(void* sdlWindow, Display*& display, ::Window& window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdlWindow == nullptr || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) ||
        info.subsystem != SDL_SYSWM_X11 || !Load())
        return false;
    display = info.info.x11.display;
    window = info.info.x11.window;
    return true;
}

}  // namespace plat::xlib
