// Whether the window manager has done framing the game's window: the frame comes from the
// manager some time after the window is shown or leaves full screen, and until SDL has heard of
// it, SDL places the window by a frame that is not the one drawn. Asked of the X server.
#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "platform/Window.h"
#include "platform/XlibCalls.h"

namespace plat {
namespace {

// The 32-bit items of a window's property of a type (long on the wire); empty when it has none.
std::vector<long> Property(Display* display, ::Window window, const char* name, Atom type) {
    const xlib::Api& x = xlib::Calls();
    const Atom atom = x.XInternAtom(display, name, True);
    std::vector<long> items;
    if (atom == None) return items;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (x.XGetWindowProperty(display, window, atom, 0, 64, False, type, &actualType, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32 && actualType == type) {
        const long* values = reinterpret_cast<const long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) x.XFree(data);
    return items;
}

bool Holds(const std::vector<long>& atoms, Atom atom) {
    for (const long item : atoms)
        if (static_cast<Atom>(item) == atom) return true;
    return false;
}

// The frame the manager says it drew round the window (left, right, top, bottom); empty when it says none.
std::vector<long> DrawnFrame(Display* display, ::Window shown) {
    std::vector<long> drawn = Property(display, shown, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (drawn.size() < 4) drawn.clear();
    return drawn;
}

}  // namespace

bool Window::ShownFullScreen() const {
    Display* display = nullptr;
    ::Window shown = 0;
    if (!xlib::WindowOf(window_, display, shown)) return true;
    const ::Window root = DefaultRootWindow(display);
    if (Property(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) return true;
    const Atom fullScreen = xlib::Calls().XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (fullScreen == None || !Holds(Property(display, root, "_NET_SUPPORTED", XA_ATOM), fullScreen)) return true;
    return Holds(Property(display, shown, "_NET_WM_STATE", XA_ATOM), fullScreen);
}

bool Window::FrameSettled(bool woreFrame) const {
    if ((SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_FULLSCREEN) != 0) return false;
    Display* display = nullptr;
    ::Window shown = 0;
    if (!xlib::WindowOf(window_, display, shown)) return true;
    // No manager runs: nothing frames the window, and no frame is ever late.
    if (Property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty()) return true;
    // The manager has not yet taken the window out of full screen.
    const xlib::Api& x = xlib::Calls();
    const Atom fullScreen = x.XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (fullScreen != None && Holds(Property(display, shown, "_NET_WM_STATE", XA_ATOM), fullScreen)) return false;
    // The frame the manager drew (left, right, top, bottom), and the one SDL places by.
    const std::vector<long> drawn = DrawnFrame(display, shown);
    // Still the frame of full screen, which is none.
    const bool frameless = drawn.empty() || (drawn[0] == 0 && drawn[1] == 0 && drawn[2] == 0 && drawn[3] == 0);
    if (frameless) return !woreFrame;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    FrameBorders(left, top, right, bottom);
    return drawn[0] == left && drawn[1] == right && drawn[2] == top && drawn[3] == bottom;
}

bool Window::PlacedInside(ScreenRect& placed) const {
    Display* display = nullptr;
    ::Window shown = 0;
    if (!xlib::WindowOf(window_, display, shown)) return false;
    const xlib::Api& x = xlib::Calls();
    XWindowAttributes attributes;
    if (!x.XGetWindowAttributes(display, shown, &attributes)) return false;
    int insideX = 0, insideY = 0;
    ::Window child = 0;
    if (!x.XTranslateCoordinates(display, shown, attributes.root, 0, 0, &insideX, &insideY, &child)) return false;
    const std::vector<long> drawn = DrawnFrame(display, shown);
    const int32_t left = drawn.empty() ? 0 : int32_t(drawn[0]);
    const int32_t top = drawn.empty() ? 0 : int32_t(drawn[2]);
    placed = ScreenRect{insideX - left, insideY - top, attributes.width, attributes.height};
    return true;
}

}  // namespace plat
