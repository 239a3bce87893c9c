// The game's window with its OpenGL 3.3 core context: made, shown or kept hidden, sized,
// placed, switched to desktop full screen, and swapped with its own pacing when the display
// gives no vertical sync.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace plat {

struct ScreenRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct WindowOptions {
    std::string title = "Quorvane";
    int32_t width = 640;   // client size
    int32_t height = 480;
    // Where the client area is made, when positioned; else where the system puts it.
    bool positioned = false;
    int32_t x = 0;
    int32_t y = 0;
    bool hidden = false;
    bool resizable = true;
};

// Starts SDL's video for the rest of the process; a window made later starts nothing more. Starting
// it may fork a helper (the desktop's message bus), which must find no other thread of ours
// running: a thread holding an allocator's lock at the fork leaves the helper stuck before it can
// run its program. False when the display cannot be opened (Window::Create says why).
bool StartVideo();

// Whether the X library may knock at DISPLAY's X server (true where none is named): the game's own
// knock, with a deadline, found nothing in the way, neither a server that did not answer in time
// nor one that turned the knock away. Knocked once a process, for the window and a message box
// alike; a quit signal while it waits ends the game.
bool XServerMayBeTried();

// What the game keeps when its display goes away under it (the player logs out, the display server
// ends or dies), without touching the display; the process then ends with code 1. No window or GL
// context is destroyed on the dead connection.
void WhenDisplayLost(void (*keep)());

class Window {
public:
    // Null with a message in words when SDL's video, the window or a GL 3.3 core context cannot be had.
    // A size larger than the primary display's work area is made that large.
    static std::unique_ptr<Window> Create(const WindowOptions& options, std::string& error);
    // Whether the last Create failed for want of any display: nothing can be shown, a message box
    // neither.
    static bool NoDisplay();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The drawable area in pixels, each side at least 0.
    void ClientSize(int32_t& width, int32_t& height) const;
    // The inside's size in the units that make and size the window (the drawable area may be
    // larger on a scaled display).
    void InsideSize(int32_t& width, int32_t& height) const;
    // Outer rectangle (frame included) and the frame's thickness on each side.
    ScreenRect OuterRect() const;
    void FrameBorders(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    // Whether SDL knows of a frame round the window (FrameBorders not all 0).
    bool HasFrame() const;
    bool IsMinimised() const;
    bool IsMaximised() const;
    bool IsHidden() const;
    void Show();
    void Hide();
    void SetTitle(const std::string& utf8);
    // The title the window shows (the tests read what the player sees).
    std::string Title() const;
    // The smallest and the largest client size the player can drag the window to.
    void SetMinimumSize(int32_t width, int32_t height);
    void SetMaximumSize(int32_t width, int32_t height);
    // A drag of the view: on holds the pointer in the client area with the drag cursor (the
    // CURSOR 110 resource; the arrow when it cannot be made); off gives the pointer back.
    void HoldPointerForDrag(bool on);
    // Moves and sizes the outer rectangle without raising the window.
    void Place(const ScreenRect& outer);
    // Puts the frame's top-left corner at x, y and gives the inside (the client) width x height,
    // without raising the window. The size is the inside's alone: the window manager draws its
    // frame after the window is shown, so an outer size turned into an inside one before then
    // would count the frame as nothing.
    // Without `evenIfThere`, a window SDL already has at that place and size is not asked to move
    // or be sized.
    void PlaceInside(int32_t x, int32_t y, int32_t width, int32_t height, bool evenIfThere = false);

    // Usable bounds (the desktop without panels) of the display the window is on, or of the
    // primary display; the display's whole rectangle when that cannot be asked. False when
    // neither can.
    bool WorkArea(ScreenRect& area) const;
    static bool PrimaryWorkArea(ScreenRect& area);
    bool DisplayBounds(ScreenRect& area) const;
    // The colour depth of the first display's desktop mode; 0 when no display can be asked.
    static int32_t DisplayBitsPerPixel();

    // Desktop full screen on the window's display; false when the system refused. Where no window
    // manager would carry it out, the window is put over the whole display by the game itself.
    bool SetDesktopFullscreen(bool on);
    // Whether the window manager has done framing the window (after it is shown, or leaves full
    // screen) and the frame FrameBorders gives is the one it drew: until then a move is made by
    // another frame and lands beside where it was asked. True where no manager frames windows.
    // A window that wore a frame before full screen is not done while it still wears none: the
    // manager says it has left full screen before it draws the frame and gives back the size.
    bool FrameSettled(bool woreFrame) const;
    // Whether the window manager shows the window in full screen (its state says so); true where
    // no manager would (none runs, or it does not offer full screen).
    bool ShownFullScreen() const;
    // Whether a window manager runs and shows the window in full screen (it may do so unasked: one
    // that starts again finds the window's state as the manager before it left it).
    bool ManagerShowsFullScreen() const;
    // Full screen kept where no window manager shows it so: a manager that ends (rather than one
    // that dies) puts the window back as it was before, and the window is then put over the whole
    // display by the game itself, as where none ran. True once the window is shown in full screen
    // (it covers the display, or it is not in full screen at all); false while a manager runs that
    // does not show it so (it may be ending).
    bool HoldFullScreen();
    // Where the window stands as the display server has it now, in PlaceInside's terms: the
    // frame's corner (by the frame the manager drew) and the inside's size. The answer comes after
    // every move and resize the server had made before it. False where it cannot be asked.
    bool PlacedInside(ScreenRect& placed) const;
    // Whether another program has destroyed the window: what SDL says of its size and place is
    // then only what it last heard, which may be a size on the way to or from full screen.
    bool DestroyedFromOutside() const;

    void MakeCurrent();
    // With vertical sync asked for, a swap that came back early (no sync on this display) is
    // held until 1/60 s after the previous one.
    void SetVerticalSync(bool on);
    void Swap();
    // What the display shows in the client area now, asked of the display server (rows top
    // first, 0xFFRRGGBB): the picture that reached the window, whoever drew it. False where it
    // cannot be asked (a display server other than X, a window hidden or not wholly on the screen).
    bool ReadShownPicture(PixelRows& pixels, int32_t& width, int32_t& height) const;

    // Lets the system's answers to moves and resizes arrive (events stay queued for the game).
    static void Settle();
    // Whether the last window asked of Create was destroyed by another program as it was made,
    // before it could be drawn in (Create gave none): the game then ends as a close ends it.
    static bool ClosedAsMade();
    // Tests only: run once a window is made and before its GL context is, when another program
    // may destroy it before the game has drawn in it (empty: nothing).
    static void RunBeforeTheContextForTests(std::function<void()> hook);

private:
    Window() = default;
    // The client area's size as the display server has it; false where it cannot be asked.
    bool ServerClientSize(int32_t& width, int32_t& height) const;
    // Known as the game's own on X from when it is made until the game destroys it (another
    // program may destroy it before: the game then hears of it as a close).
    void Own();
    void DestroyOwned();
    // Whether the display server still has the window (true where it cannot be asked).
    bool StillStands() const;
    // Where no manager shows windows in full screen: on puts the window over the whole display,
    // and the window's state says full screen or not for a manager that comes later.
    void CoverDisplay(bool on);
    void* window_ = nullptr;   // SDL_Window*
    void* context_ = nullptr;  // SDL_GLContext
    void* dragCursor_ = nullptr;  // SDL_Cursor*, made at the first drag
    bool verticalSync_ = true;
    int64_t lastSwapNs_ = 0;
};

// Whether function key F<n> (1..12) is held down now.
bool IsFunctionKeyHeld(int32_t n);

}  // namespace plat
