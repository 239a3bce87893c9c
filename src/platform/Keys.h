// Keys as Windows virtual-key codes, the game's key language (stored bindings are VK codes):
// letters and digits by the key's meaning on the layout, everything else by its position.
#pragma once

#include <cstdint>

namespace plat {

// The codes of the keys the game's own code names.
inline constexpr int32_t kVkReturn = 13;
inline constexpr int32_t kVkEscape = 27;

// The VK code of an SDL key event (keycode and scancode), 0 for a key the game has no code for.
int32_t VirtualKeyOf(int32_t sdlKeycode, int32_t sdlScancode);
// Whether the key is held now (as of the last pumped events), or held by SetKeyHeld.
bool IsKeyDown(int32_t vk);
// Holds or releases a key as the tests' scripted hands do; the window lets go of them with the
// real ones when it loses the focus.
// Tests hold keys through it because a pushed event never reaches SDL's key state; the game never does.
void SetKeyHeld(int32_t vk, bool held);
void ReleaseHeldKeys();

}  // namespace plat
