#include "platform/XlibCalls.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xproto.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/Process.h"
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
                   BindSymbol(library, api.XTranslateCoordinates, "XTranslateCoordinates") &&
                   BindSymbol(library, api.XMoveResizeWindow, "XMoveResizeWindow") &&
                   BindSymbol(library, api.XChangeProperty, "XChangeProperty") &&
                   BindSymbol(library, api.XQueryPointer, "XQueryPointer") &&
                   BindSymbol(library, api.XPutBackEvent, "XPutBackEvent") &&
                   BindSymbol(library, api.XQueryExtension, "XQueryExtension") &&
                   BindSymbol(library, api.XSetIOErrorHandler, "XSetIOErrorHandler");
        },
        error);
}

// Errors come on the thread that made the call; every X call of the game's is made on its one
// window thread.
std::vector<::Window> g_own;   // the game's windows, as far as it knows alive
std::vector<::Window> g_gone;  // destroyed by another program, not yet by the game
int g_quiet = 0;               // within Unrefused
bool g_refused = false;
XErrorHandler g_before = nullptr;
int g_glxFirstError = -1;      // the GL's errors on the display are numbered from here; -1 for none

bool Holds(const std::vector<::Window>& windows, XID id) {
    return std::find(windows.begin(), windows.end(), id) != windows.end();
}

void Drop(std::vector<::Window>& windows, ::Window window) {
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

void MarkGone(::Window window) {
    Drop(g_own, window);
    if (!Holds(g_gone, window)) g_gone.push_back(window);
}

// Whether the refused request only asked about a window. SDL asks where the window's parent is as
// it hears the window moved, and the parent is the manager's frame: a manager that ends destroys
// its frames, and one asked about a moment after is gone. A question refused changes nothing.
bool OnlyAsked(const XErrorEvent& error) {
    switch (error.request_code) {
        case X_GetWindowAttributes:
        case X_GetGeometry:
        case X_QueryTree:
        case X_GetProperty:
        case X_TranslateCoords:
        case X_QueryPointer:
            return true;
        default:
            return false;
    }
}

// The GL extension's errors that say a drawable or window is none, counted from its first error.
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadCurrentWindow = 5;
constexpr int kGlxBadCurrentDrawable = 11;
constexpr int kGlxBadWindow = 12;

int OnError(Display* display, XErrorEvent* error) {
    if (g_quiet > 0) {
        g_refused = true;
        return 0;
    }
    if (Holds(g_gone, error->resourceid)) return 0;
    // A frame swapped onto a window destroyed before the game heard of it is refused by the GL's
    // own extension, with its own numbers.
    const int glxError = g_glxFirstError >= 0 ? error->error_code - g_glxFirstError : -1;
    const bool glxNoWindow = glxError == kGlxBadDrawable || glxError == kGlxBadCurrentWindow ||
                             glxError == kGlxBadCurrentDrawable || glxError == kGlxBadWindow;
    const bool noWindow = error->error_code == BadWindow || error->error_code == BadDrawable || glxNoWindow;
    // The first word that the window is gone may be a refusal rather than the event.
    if (Holds(g_own, error->resourceid) && noWindow) MarkGone(::Window(error->resourceid));
    // What SDL asks of a window gone names windows it read from it, which are none.
    if (!g_gone.empty() && noWindow) return 0;
    if (noWindow && OnlyAsked(*error)) return 0;
    return g_before != nullptr ? g_before(display, error) : 0;
}

void (*g_lost)() = nullptr;
std::atomic<bool> g_losing{false};
thread_local bool t_keeping = false;

// Never returns: Xlib exits when it does.
int OnConnectionLost(Display* display) {
    // What was kept touched the display after all: nothing more can be kept.
    if (t_keeping) _exit(1);
    // Another thread heard of it first and ends the process.
    if (g_losing.exchange(true)) {
        for (;;) pause();
    }
    t_keeping = true;
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    // A display's name is ASCII.
    std::u16string line = u"The display server \"";
    for (const char* c = name; c != nullptr && *c != 0; ++c) line += static_cast<char16_t>(static_cast<unsigned char>(*c));
    KeepAndEnd(line + u"\" went away: the game ends", g_lost, 1);
}

// SDL puts its own handler back as its video stops, and puts one of its own first as it starts:
// ours goes in front of whatever stands there now.
void InstallHandler() {
    const XErrorHandler there = Calls().XSetErrorHandler(OnError);
    if (there != OnError) g_before = there;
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

void WatchConnection(void (*lost)()) {
    if (lost != nullptr) g_lost = lost;
    if (Load()) Calls().XSetIOErrorHandler(OnConnectionLost);
}

void Own(Display* display, ::Window window) {
    InstallHandler();
    WatchConnection(nullptr);
    // Asked now: a handler of errors may not ask the server anything.
    int opcode = 0, firstEvent = 0, firstError = 0;
    if (g_glxFirstError < 0 && Calls().XQueryExtension(display, "GLX", &opcode, &firstEvent, &firstError))
        g_glxFirstError = firstError;
    Drop(g_gone, window);
    if (!Holds(g_own, window)) g_own.push_back(window);
}

void BeforeDestroy(Display* display, ::Window window) {
    if (!Holds(g_gone, window)) return;
    XEvent unmapped{};
    unmapped.xunmap.type = UnmapNotify;
    unmapped.xunmap.display = display;
    unmapped.xunmap.event = window;
    unmapped.xunmap.window = window;
    Calls().XPutBackEvent(display, &unmapped);
}

void Disown(Display* display, ::Window window) {
    // What the destroy was refused (a window gone before) comes back before the window is forgotten.
    if (Holds(g_gone, window)) Calls().XSync(display, False);
    Drop(g_own, window);
    Drop(g_gone, window);
}

bool OwnWindowDestroyed(const SDL_SysWMmsg* message) {
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message->msg.x11.event;
    if (event.type != DestroyNotify) return false;
    const ::Window window = event.xdestroywindow.window;
    if (!Holds(g_own, window) && !Holds(g_gone, window)) return false;
    MarkGone(window);
    return true;
}

InputNews InputNewsOf(const SDL_SysWMmsg* message) {
    InputNews news;
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return news;
    const XEvent& event = message->msg.x11.event;
    switch (event.type) {
        case KeymapNotify:
            news.kind = InputNews::kKeysDown;
            // The server leaves out the first 8 keycodes, which no key has.
            for (unsigned code = 8; code < 256; ++code)
                news.down[code] = (static_cast<unsigned char>(event.xkeymap.key_vector[code / 8]) >> (code % 8) & 1) != 0;
            break;
        case KeyPress:
        case KeyRelease:
            news.kind = event.type == KeyPress ? InputNews::kPress : InputNews::kRelease;
            news.keycode = event.xkey.keycode;
            break;
        case MotionNotify:
            news.kind = InputNews::kPointer;
            news.screenX = event.xmotion.x_root;
            news.screenY = event.xmotion.y_root;
            break;
        case EnterNotify:
        case LeaveNotify:
            news.kind = event.type == EnterNotify ? InputNews::kPointer : InputNews::kPointerLeaving;
            news.screenX = event.xcrossing.x_root;
            news.screenY = event.xcrossing.y_root;
            break;
        default: break;
    }
    return news;
}

bool Gone(::Window window) { return Holds(g_gone, window); }

void NoteGone(::Window window) { MarkGone(window); }

bool Unrefused(Display* display, const std::function<void()>& ask) {
    const Api& x = Calls();
    x.XSync(display, False);
    if (g_quiet++ == 0) g_refused = false;
    const XErrorHandler there = x.XSetErrorHandler(OnError);
    ask();
    x.XSync(display, False);
    x.XSetErrorHandler(there);
    const bool refused = g_refused;
    if (--g_quiet == 0) g_refused = false;
    return !refused;
}

}  // namespace plat::xlib
