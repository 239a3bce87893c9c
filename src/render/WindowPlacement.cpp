// The main window's size follows the level: never larger than the level's picture plus the
// frame, never smaller than 640 x 480, and on the work area of its display.
#include <algorithm>

#include "content/Level.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "render/ViewHost.h"

namespace {

constexpr int32_t kMinWidth = 640;
constexpr int32_t kMinHeight = 480;
// No limit worth the name: what a window may be at most anywhere.
constexpr int32_t kUnlimited = 16384;

}  // namespace

void ViewHost::FitToWorkArea(const Level* level, int32_t& width, int32_t& height) {
    plat::ScreenRect area;
    const bool known = window != nullptr ? window->WorkArea(area) : plat::Window::PrimaryWorkArea(area);
    width = known ? area.width : kMinWidth;
    height = known ? area.height : kMinHeight;
    if (level != nullptr && level->width > 0 && level->height > 0) {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        if (window != nullptr) window->FrameBorders(left, top, right, bottom);
        width = std::min(width, level->width * 64 + left + right);
        height = std::min(height, level->height * 64 + top + bottom);
    }
    width = std::max(width, kMinWidth);
    height = std::max(height, kMinHeight);
}

bool ViewHost::ClientAboveLevelSize(const Level& level, int32_t width, int32_t height) const {
    if (level.width <= 0 || level.height <= 0) return false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (window != nullptr) window->FrameBorders(left, top, right, bottom);
    const int32_t largestWidth = std::max(level.width * 64, kMinWidth - left - right);
    const int32_t largestHeight = std::max(level.height * 64, kMinHeight - top - bottom);
    return width > largestWidth || height > largestHeight;
}

void ViewHost::ApplyTrackingLimits(const Level* level) {
    trackedLevel = level;
    // Back from full screen the limits wait for the frame they are reckoned by (SettleFrame).
    if (framing) return;
    LimitTracking();
}

void ViewHost::LimitTracking() {
    if (window == nullptr) return;
    if (fullscreen) {
        window->SetMaximumSize(kUnlimited, kUnlimited);
        return;
    }
    int32_t width = 0, height = 0;
    FitToWorkArea(trackedLevel, width, height);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    window->FrameBorders(left, top, right, bottom);
    window->SetMaximumSize(width - left - right, height - top - bottom);
}

plat::ScreenRect ViewHost::WantedPlace(const Level* level, int32_t x, int32_t y) {
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    FitToWorkArea(level, maxWidth, maxHeight);
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    window->FrameBorders(left, top, right, bottom);
    // The placement keeps the inside's size: the largest inside is the largest window less its frame.
    maxWidth = std::max(maxWidth - left - right, kMinWidth);
    maxHeight = std::max(maxHeight - top - bottom, kMinHeight);
    plat::ScreenRect wanted{x, y, maxWidth, maxHeight};
    if (!window->IsMaximised()) {
        wanted.width = std::max(std::min(placement->width, maxWidth), kMinWidth);
        wanted.height = std::max(std::min(placement->height, maxHeight), kMinHeight);
    }
    plat::ScreenRect area;
    if (window->WorkArea(area)) {
        const int32_t outerWidth = wanted.width + left + right;
        const int32_t outerHeight = wanted.height + top + bottom;
        if (wanted.x + outerWidth > area.x + area.width) wanted.x = area.x + area.width - outerWidth;
        if (wanted.y + outerHeight > area.y + area.height) wanted.y = area.y + area.height - outerHeight;
        wanted.x = std::max(wanted.x, area.x);
        wanted.y = std::max(wanted.y, area.y);
    }
    return wanted;
}

void ViewHost::ApplyWindowSize(const Level* level) {
    if (window == nullptr || level == nullptr) return;
    ApplyTrackingLimits(level);
    if (fullscreen || framing || window->IsMinimised()) return;
    // On its way back from full screen it goes where it was, within the new level's limits.
    if (placing) {
        AskForPlace();
        return;
    }
    const plat::ScreenRect current = window->OuterRect();
    int32_t width = 0, height = 0;
    window->InsideSize(width, height);
    const plat::ScreenRect wanted = WantedPlace(level, current.x, current.y);
    if (wanted.x != current.x || wanted.y != current.y || wanted.width != width || wanted.height != height) {
        movingWindow = true;
        window->PlaceInside(wanted.x, wanted.y, wanted.width, wanted.height);
        movingWindow = false;
    }
    window->InsideSize(lastAppliedWidth, lastAppliedHeight);
}

void ViewHost::RememberPlacement() {
    if (window == nullptr || fullscreen || window->IsMinimised() || window->IsMaximised()) return;
    // Between full screen and its place again the window is where neither the player nor the game put it;
    // so is a window a manager shows in full screen unasked (one started again, that found it so).
    if (framing || placing || fittingFrame || window->ManagerShowsFullScreen()) return;
    // A window another program destroyed keeps what was last known of the player's place.
    if (window->DestroyedFromOutside()) return;
    const plat::ScreenRect outer = window->OuterRect();
    placement->x = outer.x;
    placement->y = outer.y;
    int32_t width = 0, height = 0;
    window->InsideSize(width, height);
    if (movingWindow || (width == lastAppliedWidth && height == lastAppliedHeight)) return;
    placement->width = width;
    placement->height = height;
}

void ViewHost::WindowMoved() {
    if (window == nullptr || !fullscreen || holdingFullScreen) return;
    holdingFullScreen = true;
    holdingSinceMs = plat::TimeMs();
}

void ViewHost::SetFullscreen(bool on) {
    if (window == nullptr || on == fullscreenWanted) return;
    fullscreenWanted = on;
    placement->fullscreen = on ? 1 : 0;
    SettleFrame();
}

void ViewHost::FitOnceFramed() {
    fittingFrame = true;
    switchAskedMs = plat::TimeMs();
}

void ViewHost::SettleFrame() {
    if (window == nullptr) return;
    // A manager that never shows what was asked must not hold the window, nor the next switch,
    // for the rest of the run: after a while the game goes on as if it had.
    const bool givenUp = (enteringFullscreen || framing || placing || fittingFrame) &&
                         plat::TimeMs() - switchAskedMs > kSwitchPatienceMs;
    if (fittingFrame && !fullscreen && !framing && (givenUp || window->FrameSettled(true))) {
        fittingFrame = false;
        FitInItsFrame();
    } else if (fitWhenFramed && !fullscreen && !framing && !placing && window->HasFrame() &&
               window->FrameSettled(true)) {
        // A frame that came after the game stopped waiting for it (a manager too busy to frame
        // the window in time, or one started after the game) may run off the work area.
        FitInItsFrame();
    }
    if (enteringFullscreen && (givenUp || window->ShownFullScreen())) enteringFullscreen = false;
    // A manager may end under a window it shows in full screen, and give it back its place before.
    if (holdingFullScreen && (!fullscreen || enteringFullscreen || window->HoldFullScreen() ||
                              plat::TimeMs() - holdingSinceMs > kSwitchPatienceMs))
        holdingFullScreen = false;
    if (framing && (givenUp || window->FrameSettled(woreFrame))) {
        framing = false;
        AskForPlace();
    } else if (placing) {
        // A frame that came after the ask (one the window did not wear before) moves it again.
        int32_t frame[4] = {};
        window->FrameBorders(frame[0], frame[1], frame[2], frame[3]);
        plat::ScreenRect shown;
        if (givenUp) placing = false;
        else if (!(plat::ScreenRect{frame[0], frame[1], frame[2], frame[3]} == askedFrame)) AskForPlace();
        else if (!window->PlacedInside(shown) || shown == askedFor) placing = false;
    }
    // One switch at a time: the next is asked for once the manager has carried out the last, so
    // what it shows is the answer to it and not to one before.
    if (!enteringFullscreen && !framing && fullscreenWanted != fullscreen) SwitchFullscreen(fullscreenWanted);
}

void ViewHost::FitInItsFrame() {
    fitWhenFramed = !window->HasFrame();
    // Moved only when it is not where it belongs, as a move waits on the manager.
    plat::ScreenRect shown;
    if (window->PlacedInside(shown) && !(shown == WantedPlace(trackedLevel, placement->x, placement->y))) AskForPlace();
}

void ViewHost::SwitchFullscreen(bool on) {
    switchAskedMs = plat::TimeMs();
    // The way back from full screen puts the window on the work area in its frame.
    fittingFrame = false;
    fitWhenFramed = false;
    if (on) {
        RememberPlacement();
        // The frame it wears now is the one it is given back.
        woreFrame = window->HasFrame();
        placing = false;
        window->SetMaximumSize(kUnlimited, kUnlimited);
        if (!window->SetDesktopFullscreen(true)) {
            fullscreenWanted = false;  // stays windowed
            placement->fullscreen = 0;
            LimitTracking();
            return;
        }
        fullscreen = true;
        enteringFullscreen = true;
    } else {
        fullscreen = false;
        window->SetDesktopFullscreen(false);
        framing = true;
        if (window->FrameSettled(woreFrame)) {
            framing = false;
            AskForPlace();
        }
    }
}

void ViewHost::AskForPlace() {
    const plat::ScreenRect wanted = WantedPlace(trackedLevel, placement->x, placement->y);
    int32_t frame[4] = {};
    window->FrameBorders(frame[0], frame[1], frame[2], frame[3]);
    placing = true;
    switchAskedMs = plat::TimeMs();
    askedFor = wanted;
    askedFrame = plat::ScreenRect{frame[0], frame[1], frame[2], frame[3]};
    // A move asked for while the manager was still framing the window may have put it beside its
    // place (SDL moves it by the frame it knew then), and SDL may believe in a size the manager
    // has since changed: it goes where it was, whatever SDL believes.
    movingWindow = true;
    window->PlaceInside(wanted.x, wanted.y, wanted.width, wanted.height, true);
    movingWindow = false;
    // After the move: SDL asks again for the size it believes in as it sets the limits.
    LimitTracking();
    lastAppliedWidth = wanted.width;
    lastAppliedHeight = wanted.height;
}
