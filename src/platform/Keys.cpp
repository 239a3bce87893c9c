/*
 * Translates key events and answers whether a key is held, by the layout for letters and digits
 * and through the shared key table for the rest. Script-held flags are looked at before SDL's
 * state, so they count even without video.
 */
#include "platform/Keys.h"

#include <SDL2/SDL.h>

#include <array>

#include "platform/Keyboard.h"

namespace plat {
namespace {

// Indexed by virtual key; slot 0 stays false, as SetKeyHeld ignores codes outside 1 to 255.
std::array<bool, 256> g_heldByScript{};

}  // namespace

int32_t VirtualKeyOf(int32_t sdlKeycode, int32_t sdlScancode) {
    if (sdlKeycode >= 'a' && sdlKeycode <= 'z') return sdlKeycode - 'a' + 'A';
    if (sdlKeycode >= '0' && sdlKeycode <= '9') return sdlKeycode;
    // Everything else by its place on the keyboard, through the one key table.
    return keys::VirtualKeyFromScancode(sdlScancode);
}

bool IsKeyDown(int32_t vk) {
    if (vk <= 0 || vk > 255) return false;
    if (g_heldByScript[static_cast<size_t>(vk)]) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    auto down = [&](SDL_Scancode sc) { return sc > 0 && sc < count && state[sc] != 0; };
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        // SDL's letter key codes are lower case: 65 becomes 97.
        const SDL_Keycode key = vk <= '9' ? vk : vk - 'A' + 'a';
        return down(SDL_GetScancodeFromKey(key));
    }
    return keys::IsVirtualKeyDown(vk);
}

void SetKeyHeld(int32_t vk, bool held) {
    if (vk > 0 && vk <= 255) g_heldByScript[static_cast<size_t>(vk)] = held;
}

void ReleaseHeldKeys() { g_heldByScript.fill(false); }

}  // namespace plat
