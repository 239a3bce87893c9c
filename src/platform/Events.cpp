#include "platform/Events.h"

#include <SDL2/SDL.h>

#include <bitset>
#include <deque>
#include <utility>

#include "platform/Keys.h"
#include "platform/Text.h"
#include "platform/XlibWatch.h"

namespace plat {
namespace {

// Messages the game posts to itself, taken before the system's.
std::deque<Msg> g_posted;

// What the X event SDL turns into its next event said: SDL's own events keep neither where on
// the screen the pointer was at that moment nor whether a key was held from before.
xlib::InputNews g_news;

// Keys already down as the window took the focus (held in another window): the server repeats
// them to this one, and SDL, which never saw them go down, takes the first repeat for a press. It
// is given as the repeat it is, so the key does nothing until it is let go and pressed again.
std::bitset<256> g_downAtFocus;  // by X keycode

void Hear(const SDL_SysWMmsg* message) {
    g_news = xlib::InputNewsOf(message);
    if (g_news.kind == xlib::InputNews::kKeysDown) g_downAtFocus = g_news.down;
    if (g_news.kind == xlib::InputNews::kRelease) g_downAtFocus[g_news.keycode] = false;
}

bool PressHeldFromBefore() {
    const xlib::InputNews news = std::exchange(g_news, {});
    return news.kind == xlib::InputNews::kPress && g_downAtFocus[news.keycode];
}

// Where the pointer was last seen: the window it was seen in, where in it, and on the screen.
struct PointerSeen {
    uint32_t window = 0;
    int x = 0, y = 0;
    int screenX = 0, screenY = 0;
};
PointerSeen g_pointer;

// Whether the pointer moved, as the player moves it: on the screen, and in the window. A window
// moved or sized under a pointer at rest puts it elsewhere in the window only; SDL, putting the
// pointer back where it was in a window that changed size, moves it on the screen only. The first
// place a window hears of is no move: a window that opens under a pointer at rest hears of it too.
bool PointerMoved(const SDL_MouseMotionEvent& motion) {
    const xlib::InputNews news = std::exchange(g_news, {});
    // Leaving, the pointer is said to be at the window's edge: a window shrinking from under a
    // pointer at rest leaves it so, and the player put it nowhere there.
    if (news.kind == xlib::InputNews::kPointerLeaving) return false;
    PointerSeen now{motion.windowID, motion.x, motion.y, news.screenX, news.screenY};
    // Without the server's word, the place on the screen is the window's place as SDL has it.
    if (news.kind != xlib::InputNews::kPointer) {
        int windowX = 0, windowY = 0;
        if (SDL_Window* window = SDL_GetWindowFromID(motion.windowID)) SDL_GetWindowPosition(window, &windowX, &windowY);
        now.screenX = windowX + motion.x;
        now.screenY = windowY + motion.y;
    }
    const bool moved = g_pointer.window == now.window && (now.x != g_pointer.x || now.y != g_pointer.y) &&
                       (now.screenX != g_pointer.screenX || now.screenY != g_pointer.screenY);
    g_pointer = now;
    return moved;
}

// The window an event belongs to; 0 for none (the quit, keys with no window focused).
uint32_t WindowOf(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT: return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        case SDL_TEXTINPUT: return e.text.windowID;
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEWHEEL: return e.wheel.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        default: return 0;
    }
}

// What a window heard as it closed (losing the keyboard, a last move) is not the next window's:
// window ids are never reused, so a closed window's id finds none.
bool OfAWindowGone(const SDL_Event& e) {
    const uint32_t window = WindowOf(e);
    return window != 0 && SDL_GetWindowFromID(window) == nullptr;
}

// The close of the game's window: the window manager's close (its frame's button, its key, a
// program asking it), the window destroyed by another program, or a quit SDL was asked for. SDL
// adds no quit of its own to a window's close (see Window::Create), so one close is one event.
bool ClosesTheWindow(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: return true;
        case SDL_SYSWMEVENT: return xlib::OwnWindowDestroyed(e.syswm.msg);
        case SDL_WINDOWEVENT: return e.window.event == SDL_WINDOWEVENT_CLOSE;
        default: return false;
    }
}

bool Translate(const SDL_Event& e, Msg& m) {
    m = Msg();
    if (OfAWindowGone(e)) return false;
    if (e.type == SDL_SYSWMEVENT) Hear(e.syswm.msg);
    if (ClosesTheWindow(e)) {
        m.id = kMsgClose;
        return true;
    }
    switch (e.type) {
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MOVED: m.id = kMsgMove; return true;
                case SDL_WINDOWEVENT_SIZE_CHANGED: m.id = kMsgSize; return true;
                case SDL_WINDOWEVENT_EXPOSED: m.id = kMsgPaint; return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED: m.id = kMsgActivate; m.active = true; return true;
                case SDL_WINDOWEVENT_FOCUS_LOST: m.id = kMsgActivate; m.active = false; return true;
                default: return false;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool heldFromBefore = PressHeldFromBefore() && e.type == SDL_KEYDOWN;
            m.vk = VirtualKeyOf(e.key.keysym.sym, e.key.keysym.scancode);
            if (m.vk == 0) return false;
            m.alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            m.repeat = e.key.repeat != 0 || heldFromBefore;
            if (e.type == SDL_KEYUP) m.id = kMsgKeyUp;
            else m.id = (m.alt && m.vk != 18) ? kMsgSysKeyDown : kMsgKeyDown;
            return true;
        }
        case SDL_TEXTINPUT:
            m.id = kMsgChar;
            m.text = Utf8ToUtf16(e.text.text);
            return !m.text.empty();
        case SDL_MOUSEMOTION:
            if (!PointerMoved(e.motion)) return false;
            m.id = kMsgMouseMove;
            m.x = e.motion.x;
            m.y = e.motion.y;
            return true;
        case SDL_MOUSEWHEEL:
            m.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            if (m.wheel == 0) return false;
            m.id = kMsgMouseWheel;
            m.x = e.wheel.mouseX;
            m.y = e.wheel.mouseY;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) return false;
            m.id = e.type == SDL_MOUSEBUTTONDOWN ? kMsgLButtonDown : kMsgLButtonUp;
            m.x = e.button.x;
            m.y = e.button.y;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool PeekEvent(Msg& message) {
    if (!g_posted.empty()) {
        message = g_posted.front();
        g_posted.pop_front();
        return true;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (Translate(e, message)) return true;
    }
    return false;
}

void WaitEvent() {
    if (!g_posted.empty()) return;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        SDL_Delay(16);
        return;
    }
    SDL_WaitEventTimeout(nullptr, 100);
}

namespace {
void Post(Msg message) { g_posted.push_back(std::move(message)); }
}  // namespace

void PostClose() {
    Msg m;
    m.id = kMsgClose;
    Post(m);
}

void PostQuit(int32_t code) {
    Msg m;
    m.id = kMsgQuit;
    m.code = code;
    Post(m);
}

void DiscardPostedEvents() { g_posted.clear(); }

void KeepAwake(bool on) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
}

void PostKeyDown(int32_t vk) {
    Msg m;
    m.id = kMsgKeyDown;
    m.vk = vk;
    Post(m);
}

namespace {

int WatchForClose(void* heard, SDL_Event* e) {
    if (!OfAWindowGone(*e) && ClosesTheWindow(*e)) static_cast<std::atomic<bool>*>(heard)->store(true);
    return 0;
}

}  // namespace

CloseWatch::CloseWatch() {
    for (const Msg& posted : g_posted)
        if (posted.id == kMsgClose) heard_ = true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // What came before the watch and is not taken yet: the quit, and the window's own news.
    SDL_Event waiting[256];
    const int count = SDL_PeepEvents(waiting, 256, SDL_PEEKEVENT, SDL_QUIT, SDL_SYSWMEVENT);
    for (int i = 0; i < count; ++i) WatchForClose(&heard_, &waiting[i]);
    SDL_AddEventWatch(WatchForClose, &heard_);
    watching_ = true;
}

CloseWatch::~CloseWatch() {
    if (watching_) SDL_DelEventWatch(WatchForClose, &heard_);
}

bool CloseWatch::Heard() {
    if (watching_) SDL_PumpEvents();
    return heard_.load();
}

void SetTextInput(bool on) {
    if (on) SDL_StartTextInput();
    else SDL_StopTextInput();
}

}  // namespace plat
