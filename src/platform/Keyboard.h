// The keyboard in the game's key language: virtual-key codes (Enter 13, Esc 27, arrows 37..40,
// digits and capital letters as themselves, keypad 96..105, F1.. 112..), mapped from SDL's keys
// through one table; the keys held now; the system's names of keys; typed text as UTF-16 units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat::keys {

// The virtual key of an SDL key code (SDL_Keycode) or scan code (SDL_Scancode); 0 when the key
// has none.
int32_t VirtualKeyFromKeycode(int32_t sdlKeycode);
int32_t VirtualKeyFromScancode(int32_t sdlScancode);
// The scan code a virtual key is read from, 0 for none.
int32_t ScancodeFromVirtualKey(int32_t virtualKey);

// Whether the key is held at this moment (false while SDL's video is not running).
bool IsVirtualKeyDown(int32_t virtualKey);

// The character a virtual key types, upper-cased; 0 when it types none.
char32_t VirtualKeyCharacter(int32_t virtualKey);
// The system's name of the key, empty when it has none; at most 64 characters.
std::u16string SystemKeyName(int32_t virtualKey);

// Typed text (SDL's UTF-8 text input) as the UTF-16 units the text fields take one at a time.
std::u16string TypedUnits(std::string_view utf8);

}  // namespace plat::keys
