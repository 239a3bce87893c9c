// The window's input as the game takes it: key presses in virtual-key codes, typed text as
// UTF-16 units, the pointer in window pixels, resizes and the request to close.
#pragma once

#include <cstdint>
#include <string>

namespace plat::events {

enum class Kind : int32_t { None, Quit, KeyDown, Text, MouseMove, MouseDown, Resized };

struct Event {
    Kind kind = Kind::None;
    int32_t key = 0;        // KeyDown: the virtual key
    std::u16string text;    // Text: the units typed
    int32_t x = 0, y = 0;   // MouseMove, MouseDown (left button): window pixels
};

// The next waiting event, false when none waits. Events the game does not take are skipped.
bool Poll(Event& event);
// Typed text arrives only while this is on.
void SetTextInput(bool on);

}  // namespace plat::events
