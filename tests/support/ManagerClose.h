// A window closed as a player closes it under a window manager (openbox, on a display of the
// test's own, see ManagedDisplay): the close button on the frame the manager draws, clicked; the
// manager's key for it, Alt+F4; or a close another program asks of the manager (wmctrl -c). The
// manager passes each on to the window as WM_DELETE_WINDOW.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/HangGuard.h"

namespace fyqtest {

// A command's words on the display, with the hang guard to end one that hangs.
inline std::string GuardedOn(const std::string& display, const std::string& command) {
    return "DISPLAY=" + display + " timeout " + std::to_string(HangGuardSeconds()) + " " + command;
}

enum class ManagerClose { kFrameButton, kAltF4, kAsked };

inline const char* CloseName(ManagerClose how) {
    switch (how) {
        case ManagerClose::kFrameButton: return "FrameButton";
        case ManagerClose::kAltF4: return "AltF4";
        case ManagerClose::kAsked: return "AskedOfTheManager";
    }
    return "";
}

// What a command run on the display printed; a guard ends one that hangs.
inline std::string OnDisplay(const std::string& display, const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((GuardedOn(display, command) + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The numbers after the first place the text says `after` ("Width:", "= ").
inline std::vector<long> NumbersAfter(const std::string& text, const std::string& after) {
    std::vector<long> numbers;
    const size_t at = text.find(after);
    if (at == std::string::npos) return numbers;
    std::istringstream in(text.substr(at + after.size()));
    for (long n = 0; in >> n;) {
        numbers.push_back(n);
        char comma = 0;
        if (!(in >> comma) || comma != ',') break;
    }
    return numbers;
}

// The shown windows of a process (by the id the toolkit gives its windows), as X ids.
inline std::vector<std::string> WindowsOf(const std::string& display, pid_t pid) {
    std::istringstream ids(OnDisplay(display, "xdotool search --onlyvisible --pid " + std::to_string(pid)));
    std::vector<std::string> found;
    for (std::string id; ids >> id;) found.push_back(id);
    return found;
}

// Where the frame is: the window's inside on the screen and the frame's extents round it.
struct FramePlace {
    long x = 0, y = 0, width = 0, height = 0;
    long left = 0, right = 0, top = 0, bottom = 0;
};

// False while the manager has not framed the window yet.
inline bool ReadFrame(const std::string& display, const std::string& window, FramePlace& place) {
    const std::string info = OnDisplay(display, "xwininfo -id " + window);
    const std::vector<long> x = NumbersAfter(info, "Absolute upper-left X:");
    const std::vector<long> y = NumbersAfter(info, "Absolute upper-left Y:");
    const std::vector<long> w = NumbersAfter(info, "Width:");
    const std::vector<long> h = NumbersAfter(info, "Height:");
    const std::vector<long> extents =
        NumbersAfter(OnDisplay(display, "xprop -id " + window + " _NET_FRAME_EXTENTS"), "= ");
    if (x.empty() || y.empty() || w.empty() || h.empty() || extents.size() != 4 || extents[2] <= 0) return false;
    place = {x[0], y[0], w[0], h[0], extents[0], extents[1], extents[2], extents[3]};
    return true;
}

// The window of process pid once the manager has framed it; empty when none is within the guard.
inline std::string FramedWindowOf(const std::string& display, pid_t pid) {
    std::string framed;
    WaitUntil([&] {
        for (const std::string& window : WindowsOf(display, pid)) {
            FramePlace place;
            if (!ReadFrame(display, window, place)) continue;
            framed = window;
            break;
        }
        return !framed.empty();
    }, std::chrono::milliseconds(50));
    return framed;
}

// Closes the window as the player does; false, with why, when the tools could not.
inline bool CloseThroughManager(const std::string& display, const std::string& window, ManagerClose how,
                                std::string& why) {
    const auto ran = [&](const std::string& command) {
        if (std::system((GuardedOn(display, command) + " > /dev/null 2>&1").c_str()) == 0)
            return true;
        why = command + " failed";
        return false;
    };
    switch (how) {
        case ManagerClose::kFrameButton: {
            // The frame as it is now: a manager busy re-deciding the window's decoration (as when
            // its focus changes) may say nothing of it for a moment.
            FramePlace place;
            if (!WaitUntil([&] { return ReadFrame(display, window, place); }, std::chrono::milliseconds(50))) {
                why = "the window " + window + " has no frame";
                return false;
            }
            // The close button is the title bar's last, a square as tall as the bar less its
            // padding, at its right end: its middle lies half the bar's height in from the edge.
            const long x = place.x + place.width + place.right - place.top / 2;
            const long y = place.y - place.top / 2;
            return ran("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        }
        case ManagerClose::kAltF4:
            return ran("xdotool windowactivate --sync " + window) && ran("xdotool key --clearmodifiers alt+F4");
        case ManagerClose::kAsked:
            return ran("wmctrl -i -c " + window);
    }
    return false;
}

}  // namespace fyqtest
