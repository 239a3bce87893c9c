#include "platform/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include <unistd.h>

#include "platform/Clock.h"
#include "platform/DriverCache.h"
#include "platform/Image.h"
#include "platform/LogText.h"
#include "platform/Process.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/XServerAnswer.h"
#include "platform/XlibWatch.h"

namespace plat {
namespace {

SDL_Window* Sdl(void* window) { return static_cast<SDL_Window*>(window); }

bool g_closedAsMade = false;

std::function<void()>& BeforeTheContext() {
    static std::function<void()> hook;
    return hook;
}

ScreenRect FromSdl(const SDL_Rect& r) { return ScreenRect{r.x, r.y, r.w, r.h}; }

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The X server is given this long to answer the game's first knock: a forwarded display's far end
// answers through a slow link, and one that has hung never does.
constexpr std::chrono::seconds kXServerAnswerWait{15};
// Once SDL has been turned away the server is asked why; it has just answered.
constexpr std::chrono::seconds kXServerReasonWait{3};
// Of a server's reason, this much is shown: a refusal's reason is at most this long.
constexpr size_t kShownReasonBytes = 255;

// What stands between the game and DISPLAY's X server, found before SDL's video starts; empty when
// nothing does.
std::string g_xInTheWay;
// No display could be opened: nothing can be shown, a message box neither.
bool g_noDisplay = false;
// The game's own knock, let in and kept open until SDL's video has its connection: a server that
// resets as its last client leaves (one started without -noreset) would turn SDL away while it
// resets, were the knock to leave first. -1 when none is kept.
int g_knockKept = -1;

void LetTheKnockGo() {
    if (g_knockKept >= 0) ::close(g_knockKept);
    g_knockKept = -1;
}

std::string XServerAt(const std::string& x) { return "the X server at DISPLAY \"" + x + "\""; }

// The server's own words, as text that cannot work on the terminal or the screen it is shown on.
std::string RefusedWith(const std::string& x, const std::string& reason) {
    return XServerAt(x) + " refused the connection" +
           (reason.empty() ? std::string() : ": " + EscapeLogText(reason, kShownReasonBytes));
}

// SDL says the same whether nothing listens at DISPLAY or a server there turned the game away: the
// server is asked itself.
std::string XServerCause(const std::string& x) {
    if (!g_xInTheWay.empty()) return g_xInTheWay;
    std::string reason;
    switch (AskXServer(x, reason, kXServerReasonWait)) {
    case XServerAnswer::kNone: return XServerAt(x) + " cannot be reached";
    case XServerAnswer::kSilent:
        return XServerAt(x) + " did not answer in " + std::to_string(kXServerReasonWait.count()) + " seconds";
    case XServerAnswer::kRefused: return RefusedWith(x, reason);
    case XServerAnswer::kAccepted: break;
    }
    return XServerAt(x) + " answers, but its video could not be started";
}

// Why no display could be had, in the player's words, with what SDL said when it said anything.
std::string NoDisplayCause(const char* said) {
    g_noDisplay = true;
    const std::string x = Variable("DISPLAY");
    const std::string wayland = Variable("WAYLAND_DISPLAY");
    std::string cause = x.empty() ? "DISPLAY is not set" : XServerCause(x);
    if (!wayland.empty()) cause += ", nor the Wayland display \"" + wayland + "\"";
    if (said != nullptr && *said != 0) cause += std::string(" (") + said + ")";
    return "No display could be opened: " + cause;
}

// SDL falls back on drivers that show nothing when no display answers: a window the player is to
// see is made on one only when asked for by name.
bool ShowsNothing(const char* driver) {
    if (driver == nullptr) return false;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    return Variable("SDL_VIDEODRIVER").find(driver) == std::string::npos;
}

// Video just started: on X, the connection's loss is the game's to handle from now on.
void WatchTheDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) xlib::WatchConnection(nullptr);
}

// Whether SDL's video would knock at DISPLAY's X server: no driver named, or X11 among those named.
bool VideoTriesX() {
    if (Variable("DISPLAY").empty()) return false;
    const std::string named = Variable("SDL_VIDEODRIVER");
    return named.empty() || named.find("x11") != std::string::npos;
}

std::u16string WaitingForXLine() {
    return u"Asked to quit while waiting for the X server at DISPLAY \"" + Utf8ToUtf16(Variable("DISPLAY")) +
           u"\" to answer: the game ends";
}

// The X library waits for the server's first answer without end, and writes a refusing server's
// reason to the error output as it came. The server is asked first, by the game's own knock with a
// deadline, once a process (the window's video and a message box alike): one that does not answer
// in time is not knocked at again, and neither is one that turns away a knock like the X
// library's (with no credentials for the display, it brings none).
void KnockAtTheXServer() {
    static bool knocked = false;
    const std::string x = Variable("DISPLAY");
    if (knocked || x.empty()) return;
    knocked = true;
    // The server may never answer; a quit while it holds the game still is the way out.
    const EndlessWait wait(WaitingForXLine());
    std::string reason;
    const XServerAnswer answer = AskXServer(x, reason, kXServerAnswerWait, &g_knockKept);
    if (answer == XServerAnswer::kSilent)
        g_xInTheWay = XServerAt(x) + " did not answer in " + std::to_string(kXServerAnswerWait.count()) + " seconds";
    else if (answer == XServerAnswer::kRefused && !XCredentialsMayApply(x))
        g_xInTheWay = RefusedWith(x, reason);
}

// False when SDL is not to try X.
bool XServerLetsSdlTry() {
    if (!VideoTriesX()) return true;
    KnockAtTheXServer();
    if (g_xInTheWay.empty()) return true;
    // A Wayland display may still serve; SDL would try X before it.
    if (Variable("WAYLAND_DISPLAY").empty() || !Variable("SDL_VIDEODRIVER").empty()) return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    return true;
}

// SDL's video, started once for the process; false with why in the player's words when no display
// could be opened.
bool StartTheVideo(std::string& why) {
    enum { kNotTried, kStarted, kFailed };
    static int state = kNotTried;
    static std::string failure;
    if (state == kNotTried) {
        // The display server may never answer; a quit while it holds the game still is the way out.
        const std::u16string ending =
            VideoTriesX() ? WaitingForXLine()
                          : std::u16string(u"Asked to quit while the display was being opened: the game ends");
        const EndlessWait wait(ending);
        if (!XServerLetsSdlTry()) {
            failure = NoDisplayCause(nullptr);
            state = kFailed;
        } else if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            // Asked why with the knock still open: the server does not reset under that question either.
            failure = NoDisplayCause(SDL_GetError());
            state = kFailed;
        } else {
            state = kStarted;
            WatchTheDisplay();
        }
        LetTheKnockGo();
    }
    why = failure;
    return state == kStarted;
}

}  // namespace

bool StartVideo() {
    SpareTheDriverAFullCache();
    std::string why;
    return StartTheVideo(why);
}

void WhenDisplayLost(void (*keep)()) { xlib::WatchConnection(keep); }

bool XServerMayBeTried() {
    KnockAtTheXServer();
    return g_xInTheWay.empty();
}

std::unique_ptr<Window> Window::Create(const WindowOptions& options, std::string& error) {
    // Before the GL driver is loaded: it reads its cache settings once, when it starts.
    SpareTheDriverAFullCache();
    g_noDisplay = false;
    if (!StartTheVideo(error)) {
        g_noDisplay = true;
        return nullptr;
    }
    // The window's own hold on the video, let go as it goes.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = NoDisplayCause(SDL_GetError());
        return nullptr;
    }
    if (!options.hidden && ShowsNothing(SDL_GetCurrentVideoDriver())) {
        error = NoDisplayCause(nullptr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    std::unique_ptr<Window> window(new Window());
    // A window larger than the display cannot be made (nor shown whole): the size asked for is
    // brought within the primary display's work area first.
    int width = std::max(options.width, 1);
    int height = std::max(options.height, 1);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 || SDL_GetDisplayBounds(0, &usable) == 0) {
        width = std::min(width, std::max(usable.w, 1));
        height = std::min(height, std::max(usable.h, 1));
    }
    const int x = options.positioned ? options.x : SDL_WINDOWPOS_UNDEFINED;
    const int y = options.positioned ? options.y : SDL_WINDOWPOS_UNDEFINED;
    // SDL follows the close of its last window with a quit of its own: one close by the player
    // would come twice, and the second is the player's "close again" to a quit that waits.
    SDL_SetHintWithPriority(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0", SDL_HINT_OVERRIDE);
    window->window_ = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags);
    if (window->window_ == nullptr) {
        error = std::string("The window cannot be made: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    g_closedAsMade = false;
    if (BeforeTheContext()) BeforeTheContext()();
    // SDL makes the context from what the server says of the window, and reads past the end of
    // nothing when it says nothing: a window another program destroyed as soon as it appeared is
    // closed, not drawn in.
    if (!window->StillStands()) {
        g_closedAsMade = true;
        error = "Another program closed the window as it was made.";
        return nullptr;  // the destructor lets the window go
    }
    window->context_ = SDL_GL_CreateContext(Sdl(window->window_));
    if (window->context_ == nullptr) {
        error = std::string("The window has no OpenGL 3.3 core context: ") + SDL_GetError();
        return nullptr;  // the destructor closes the window
    }
    SDL_GL_MakeCurrent(Sdl(window->window_), window->context_);
    window->SetVerticalSync(true);
    window->Own();
    return window;
}

bool Window::ClosedAsMade() { return g_closedAsMade; }

bool Window::NoDisplay() { return g_noDisplay; }

void Window::RunBeforeTheContextForTests(std::function<void()> hook) { BeforeTheContext() = std::move(hook); }

Window::~Window() {
    if (dragCursor_ != nullptr) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(static_cast<SDL_Cursor*>(dragCursor_));
    }
    if (context_ != nullptr) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_ != nullptr) {
        DestroyOwned();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

void Window::ClientSize(int32_t& width, int32_t& height) const {
    int w = 0;
    int h = 0;
    SDL_GL_GetDrawableSize(Sdl(window_), &w, &h);
    width = std::max(w, 0);
    height = std::max(h, 0);
    // Full screen is only asked of the window manager, and SDL takes the display's size at once;
    // with no window manager to carry it out the window keeps its size. What it really is, is the
    // display server's to say.
    if ((SDL_GetWindowFlags(Sdl(window_)) & SDL_WINDOW_FULLSCREEN) == 0) return;
    int32_t realWidth = 0, realHeight = 0;
    if (!ServerClientSize(realWidth, realHeight)) return;
    width = std::max(realWidth, 0);
    height = std::max(realHeight, 0);
}

void Window::InsideSize(int32_t& width, int32_t& height) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(Sdl(window_), &w, &h);
    width = std::max(w, 0);
    height = std::max(h, 0);
}

ScreenRect Window::OuterRect() const {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(Sdl(window_), &x, &y);
    SDL_GetWindowSize(Sdl(window_), &w, &h);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    FrameBorders(left, top, right, bottom);
    return ScreenRect{x - left, y - top, w + left + right, h + top + bottom};
}

void Window::FrameBorders(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    int t = 0, l = 0, b = 0, r = 0;
    if (SDL_GetWindowBordersSize(Sdl(window_), &t, &l, &b, &r) != 0) t = l = b = r = 0;
    left = l;
    top = t;
    right = r;
    bottom = b;
}

bool Window::HasFrame() const {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    FrameBorders(left, top, right, bottom);
    return left != 0 || top != 0 || right != 0 || bottom != 0;
}

bool Window::IsMinimised() const { return (SDL_GetWindowFlags(Sdl(window_)) & SDL_WINDOW_MINIMIZED) != 0; }
bool Window::IsMaximised() const { return (SDL_GetWindowFlags(Sdl(window_)) & SDL_WINDOW_MAXIMIZED) != 0; }
bool Window::IsHidden() const { return (SDL_GetWindowFlags(Sdl(window_)) & SDL_WINDOW_HIDDEN) != 0; }
void Window::Show() { SDL_ShowWindow(Sdl(window_)); }
void Window::Hide() { SDL_HideWindow(Sdl(window_)); }
void Window::SetTitle(const std::string& utf8) { SDL_SetWindowTitle(Sdl(window_), utf8.c_str()); }
std::string Window::Title() const { return SDL_GetWindowTitle(Sdl(window_)); }

void Window::SetMinimumSize(int32_t width, int32_t height) { SDL_SetWindowMinimumSize(Sdl(window_), width, height); }

void Window::SetMaximumSize(int32_t width, int32_t height) {
    // SDL refuses a largest size that is not above the smallest: one pixel more stands for it.
    int minWidth = 0, minHeight = 0;
    SDL_GetWindowMinimumSize(Sdl(window_), &minWidth, &minHeight);
    SDL_SetWindowMaximumSize(Sdl(window_), std::max(width, minWidth + 1), std::max(height, minHeight + 1));
}

void Window::HoldPointerForDrag(bool on) {
    if (window_ == nullptr) return;
    if (!on) {
        SDL_CaptureMouse(SDL_FALSE);
        SDL_SetWindowMouseRect(Sdl(window_), nullptr);
        SDL_SetCursor(SDL_GetDefaultCursor());
        return;
    }
    if (dragCursor_ == nullptr) {
        DecodedPixels image;
        if (DecodePng(res::Find(u"CURSOR", 110), 0, 0, image)) {
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height,
                                                                      32, image.width * 4, SDL_PIXELFORMAT_ARGB8888);
            if (surface != nullptr) {
                dragCursor_ = SDL_CreateColorCursor(surface, image.width / 2, image.height / 2);
                SDL_FreeSurface(surface);
            }
        }
    }
    int32_t width = 0, height = 0;
    ClientSize(width, height);
    const SDL_Rect client{0, 0, width, height};
    SDL_SetWindowMouseRect(Sdl(window_), &client);
    SDL_CaptureMouse(SDL_TRUE);
    if (dragCursor_ != nullptr) SDL_SetCursor(static_cast<SDL_Cursor*>(dragCursor_));
}

void Window::Place(const ScreenRect& outer) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    FrameBorders(left, top, right, bottom);
    PlaceInside(outer.x, outer.y, outer.width - left - right, outer.height - top - bottom);
}

void Window::PlaceInside(int32_t x, int32_t y, int32_t width, int32_t height, bool evenIfThere) {
    // SDL moves the frame's corner to where the client is asked for less the frame it knows, the
    // same frame added here: whether it is known yet or not, the corner goes to x, y.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    FrameBorders(left, top, right, bottom);
    const int clientX = x + left;
    const int clientY = y + top;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // SDL waits a while for the window manager to carry out each move and resize: one that would
    // change nothing (a window made where it belongs) is not asked for.
    int nowX = 0, nowY = 0, nowWidth = 0, nowHeight = 0;
    SDL_GetWindowPosition(Sdl(window_), &nowX, &nowY);
    SDL_GetWindowSize(Sdl(window_), &nowWidth, &nowHeight);
    if (evenIfThere || nowX != clientX || nowY != clientY) SDL_SetWindowPosition(Sdl(window_), clientX, clientY);
    if (evenIfThere || nowWidth != width || nowHeight != height) SDL_SetWindowSize(Sdl(window_), width, height);
}

bool Window::WorkArea(ScreenRect& area) const {
    const int display = SDL_GetWindowDisplayIndex(Sdl(window_));
    SDL_Rect r;
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &r) == 0) {
        area = FromSdl(r);
        return true;
    }
    return PrimaryWorkArea(area);
}

bool Window::PrimaryWorkArea(ScreenRect& area) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0 || SDL_GetDisplayBounds(0, &r) == 0) {
        area = FromSdl(r);
        return true;
    }
    return false;
}

bool Window::DisplayBounds(ScreenRect& area) const {
    const int display = SDL_GetWindowDisplayIndex(Sdl(window_));
    SDL_Rect r;
    if (display < 0 || SDL_GetDisplayBounds(display, &r) != 0) return false;
    area = FromSdl(r);
    return true;
}

int32_t Window::DisplayBitsPerPixel() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
}

bool Window::SetDesktopFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(Sdl(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    // SDL only asks the window manager; with none to do it the window would keep its size.
    CoverDisplay(on);
    return true;
}

void Window::MakeCurrent() { SDL_GL_MakeCurrent(Sdl(window_), static_cast<SDL_GLContext>(context_)); }

void Window::SetVerticalSync(bool on) {
    verticalSync_ = on;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void Window::Swap() {
    SDL_GL_SwapWindow(Sdl(window_));
    if (!verticalSync_) return;
    // Xvfb and some drivers return at once whatever the swap interval says.
    constexpr int64_t kFrameNs = 1000000000 / 60;
    const int64_t due = lastSwapNs_ + kFrameNs;
    int64_t now = MonotonicNs();
    if (lastSwapNs_ != 0 && now < due) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
        now = MonotonicNs();
    }
    // Keep the rhythm without building up a debt after a long frame.
    lastSwapNs_ = (lastSwapNs_ != 0 && now < due + kFrameNs) ? due : now;
}

void Window::Settle() {
    SDL_PumpEvents();
    SDL_Delay(20);
    SDL_PumpEvents();
}

bool IsFunctionKeyHeld(int32_t n) {
    if (n < 1 || n > 12 || SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    const int code = SDL_SCANCODE_F1 + (n - 1);
    return keys != nullptr && code < count && keys[code] != 0;
}

}  // namespace plat
