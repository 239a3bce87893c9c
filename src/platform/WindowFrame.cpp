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

// Whether a window manager runs: the window the root names as the manager's names itself too. A
// manager that died leaves the root's word behind, naming a window that is no more.
bool ManagerRuns(Display* display) {
    const std::vector<long> named = Property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (named.size() != 1) return false;
    std::vector<long> itself;
    const bool asked =
        xlib::Unrefused(display, [&] { itself = Property(display, ::Window(named[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW); });
    return asked && itself.size() == 1 && itself[0] == named[0];
}

// Whether a manager runs that shows windows in full screen when they ask.
bool OffersFullScreen(Display* display) {
    const Atom fullScreen = xlib::Calls().XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    return fullScreen != None && ManagerRuns(display) &&
           Holds(Property(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM), fullScreen);
}

// Whether the window's state, as the manager keeps it, holds the named one.
bool StateHolds(Display* display, ::Window window, const char* name) {
    const Atom atom = xlib::Calls().XInternAtom(display, name, True);
    return atom != None && Holds(Property(display, window, "_NET_WM_STATE", XA_ATOM), atom);
}

// Where the window's inside stands on the screen and its size, as the display server has them
// now; false where it cannot be asked (another program may have destroyed the window by now).
bool InsideOnScreen(Display* display, ::Window shown, ScreenRect& inside) {
    const xlib::Api& x = xlib::Calls();
    XWindowAttributes attributes;
    int insideX = 0, insideY = 0;
    bool asked = false;
    const bool answered = xlib::Unrefused(display, [&] {
        ::Window child = 0;
        asked = x.XGetWindowAttributes(display, shown, &attributes) &&
                x.XTranslateCoordinates(display, shown, DefaultRootWindow(display), 0, 0, &insideX, &insideY, &child);
    });
    if (!answered || !asked) return false;
    inside = ScreenRect{insideX, insideY, attributes.width, attributes.height};
    return true;
}

}  // namespace

bool Window::ShownFullScreen() const {
    Display* display = nullptr;
    ::Window shown = 0;
    if (!xlib::WindowOf(window_, display, shown) || !OffersFullScreen(display)) return true;
    return StateHolds(display, shown, "_NET_WM_STATE_FULLSCREEN");
}

bool Window::ManagerShowsFullScreen() const {
    Display* display = nullptr;
    ::Window shown = 0;
    return xlib::WindowOf(window_, display, shown) && ManagerRuns(display) &&
           StateHolds(display, shown, "_NET_WM_STATE_FULLSCREEN");
}

void Window::CoverDisplay(bool on) {
    Display* display = nullptr;
    ::Window shown = 0;
    if (!xlib::WindowOf(window_, display, shown) || OffersFullScreen(display)) return;
    // The state a manager reads when it starts managing the window: one that comes (back) later
    // finds the window as the game has it, not as a manager that has died left it.
    const xlib::Api& x = xlib::Calls();
    const Atom state = x.XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullScreen = x.XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    std::vector<long> kept;
    for (const long item : Property(display, shown, "_NET_WM_STATE", XA_ATOM))
        if (static_cast<Atom>(item) != fullScreen) kept.push_back(item);
    if (on) kept.push_back(long(fullScreen));
    x.XChangeProperty(display, shown, state, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(kept.data()), int(kept.size()));
    ScreenRect area;
    if (on && DisplayBounds(area))
        x.XMoveResizeWindow(display, shown, area.x, area.y, unsigned(area.width), unsigned(area.height));
}

bool Window::FrameSettled(bool woreFrame) const {
    if ((SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_FULLSCREEN) != 0) return false;
    Display* display = nullptr;
    ::Window shown = 0;
    if (!xlib::WindowOf(window_, display, shown)) return true;
    // No manager runs: nothing frames the window, and no frame is ever late.
    if (!ManagerRuns(display)) return true;
    // The manager has not yet taken the window out of full screen.
    if (StateHolds(display, shown, "_NET_WM_STATE_FULLSCREEN")) return false;
    // The frame the manager drew (left, right, top, bottom), and the one SDL places by.
    const std::vector<long> drawn = DrawnFrame(display, shown);
    // Still the frame of full screen, which is none.
    const bool frameless = drawn.empty() || (drawn[0] == 0 && drawn[1] == 0 && drawn[2] == 0 && drawn[3] == 0);
    if (frameless) return !woreFrame;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    FrameBorders(left, top, right, bottom);
    return drawn[0] == left && drawn[1] == right && drawn[2] == top && drawn[3] == bottom;
}

void Window::Own() {
    Display* display = nullptr;
    ::Window shown = 0;
    if (!xlib::WindowOf(window_, display, shown)) return;
    xlib::Own(display, shown);
    // The word that another program destroyed the window comes with the system's own events.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void Window::DestroyOwned() {
    Display* display = nullptr;
    ::Window shown = 0;
    const bool onX = xlib::WindowOf(window_, display, shown);
    if (onX) xlib::BeforeDestroy(display, shown);
    SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    if (onX) xlib::Disown(display, shown);
}

bool Window::PlacedInside(ScreenRect& placed) const {
    Display* display = nullptr;
    ::Window shown = 0;
    ScreenRect inside;
    if (!xlib::WindowOf(window_, display, shown) || !InsideOnScreen(display, shown, inside)) return false;
    const std::vector<long> drawn = DrawnFrame(display, shown);
    const int32_t left = drawn.empty() ? 0 : int32_t(drawn[0]);
    const int32_t top = drawn.empty() ? 0 : int32_t(drawn[2]);
    placed = ScreenRect{inside.x - left, inside.y - top, inside.width, inside.height};
    return true;
}

bool Window::StillStands() const {
    Display* display = nullptr;
    ::Window shown = 0;
    ScreenRect inside;
    if (!xlib::WindowOf(window_, display, shown) || InsideOnScreen(display, shown, inside)) return true;
    // What SDL asks of it as it lets it go is refused, and passes.
    xlib::Own(display, shown);
    xlib::NoteGone(shown);
    return false;
}

bool Window::DestroyedFromOutside() const {
    Display* display = nullptr;
    ::Window shown = 0;
    return xlib::WindowOf(window_, display, shown) && xlib::Gone(shown);
}

bool Window::HoldFullScreen() {
    if ((SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_FULLSCREEN) == 0) return true;
    Display* display = nullptr;
    ::Window shown = 0;
    ScreenRect inside, area;
    if (!xlib::WindowOf(window_, display, shown) || !InsideOnScreen(display, shown, inside) || !DisplayBounds(area))
        return true;
    if (inside == area) return true;
    // A manager runs that does not show it so: it may be ending, as one gives windows back their
    // places before it goes (leaving their state for the next one to read).
    if (OffersFullScreen(display)) return false;
    CoverDisplay(true);
    return true;
}

}  // namespace plat
