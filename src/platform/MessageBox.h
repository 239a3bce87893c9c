// A message box with no owner window; the text goes to standard error when no box can be shown
// (no display).
#pragma once

#include <string_view>

namespace plat {

enum class MessageIcon { kError, kWarning, kInformation };

// Shows the box and waits until the player closes it. The box is a process of its own, so it goes
// with the game however the game ends (a signal, a crash), and a quit while it is up (a quit
// signal caught, the game's window closed) takes it down and ends the wait: the quit itself stays
// for the loop to take. Called on the main thread.
void ShowMessageBox(std::u16string_view text, std::u16string_view title, MessageIcon icon);

}  // namespace plat
