// Keys as Windows virtual-key codes, the game's key language (stored bindings are VK codes):
// letters and digits by the key's meaning on the layout, everything else by its position.
#pragma once

#include <cstdint>

namespace plat {

// The VK code of an SDL key event (keycode and scancode), 0 for a key the game has no code for.
int32_t VirtualKeyOf(int32_t sdlKeycode, int32_t sdlScancode);
// Whether the key is held now (as of the last pumped events).
bool IsKeyDown(int32_t vk);

}  // namespace plat
