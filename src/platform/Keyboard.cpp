/*
 * Translates between SDL's keys and virtual keys through kKeys, searched from the top in either
 * direction, with 0 as the answer for no match. Row order matters: where two scan codes share a
 * virtual key, the reverse lookup takes the first row. The character and name functions go through
 * that reverse lookup, while the held-key test looks at every matching row.
 */
#include "platform/Keyboard.h"

#include <SDL.h>

#include <array>

#include "platform/Text.h"

namespace plat::keys {

namespace {

// A scan code stands in one row only, but a virtual key may stand in two: 13, 16, 17 and 18 each
// do.
struct KeyPair {
    SDL_Scancode scancode;
    int32_t virtualKey;
};

// The one table between SDL's keys and the game's virtual keys.
constexpr KeyPair kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 8},   {SDL_SCANCODE_TAB, 9},         {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},   {SDL_SCANCODE_LSHIFT, 16},     {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_LCTRL, 17},      {SDL_SCANCODE_RCTRL, 17},      {SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_RALT, 18},       {SDL_SCANCODE_PAUSE, 19},      {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},     {SDL_SCANCODE_SPACE, 32},      {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},   {SDL_SCANCODE_END, 35},        {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},       {SDL_SCANCODE_UP, 38},         {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},       {SDL_SCANCODE_PRINTSCREEN, 44}, {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},     {SDL_SCANCODE_0, 48},          {SDL_SCANCODE_1, 49},
    {SDL_SCANCODE_2, 50},          {SDL_SCANCODE_3, 51},          {SDL_SCANCODE_4, 52},
    {SDL_SCANCODE_5, 53},          {SDL_SCANCODE_6, 54},          {SDL_SCANCODE_7, 55},
    {SDL_SCANCODE_8, 56},          {SDL_SCANCODE_9, 57},          {SDL_SCANCODE_A, 65},
    {SDL_SCANCODE_B, 66},          {SDL_SCANCODE_C, 67},          {SDL_SCANCODE_D, 68},
    {SDL_SCANCODE_E, 69},          {SDL_SCANCODE_F, 70},          {SDL_SCANCODE_G, 71},
    {SDL_SCANCODE_H, 72},          {SDL_SCANCODE_I, 73},          {SDL_SCANCODE_J, 74},
    {SDL_SCANCODE_K, 75},          {SDL_SCANCODE_L, 76},          {SDL_SCANCODE_M, 77},
    {SDL_SCANCODE_N, 78},          {SDL_SCANCODE_O, 79},          {SDL_SCANCODE_P, 80},
    {SDL_SCANCODE_Q, 81},          {SDL_SCANCODE_R, 82},          {SDL_SCANCODE_S, 83},
    {SDL_SCANCODE_T, 84},          {SDL_SCANCODE_U, 85},          {SDL_SCANCODE_V, 86},
    {SDL_SCANCODE_W, 87},          {SDL_SCANCODE_X, 88},          {SDL_SCANCODE_Y, 89},
    {SDL_SCANCODE_Z, 90},          {SDL_SCANCODE_LGUI, 91},       {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_KP_0, 96},      {SDL_SCANCODE_KP_1, 97},
    {SDL_SCANCODE_KP_2, 98},       {SDL_SCANCODE_KP_3, 99},       {SDL_SCANCODE_KP_4, 100},
    {SDL_SCANCODE_KP_5, 101},      {SDL_SCANCODE_KP_6, 102},      {SDL_SCANCODE_KP_7, 103},
    {SDL_SCANCODE_KP_8, 104},      {SDL_SCANCODE_KP_9, 105},      {SDL_SCANCODE_KP_MULTIPLY, 106},
    {SDL_SCANCODE_KP_PLUS, 107},   {SDL_SCANCODE_KP_MINUS, 109},  {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_F1, 112},        {SDL_SCANCODE_F2, 113},
    {SDL_SCANCODE_F3, 114},        {SDL_SCANCODE_F4, 115},        {SDL_SCANCODE_F5, 116},
    {SDL_SCANCODE_F6, 117},        {SDL_SCANCODE_F7, 118},        {SDL_SCANCODE_F8, 119},
    {SDL_SCANCODE_F9, 120},        {SDL_SCANCODE_F10, 121},       {SDL_SCANCODE_F11, 122},
    {SDL_SCANCODE_F12, 123},       {SDL_SCANCODE_F13, 124},       {SDL_SCANCODE_F14, 125},
    {SDL_SCANCODE_F15, 126},       {SDL_SCANCODE_F16, 127},       {SDL_SCANCODE_F17, 128},
    {SDL_SCANCODE_F18, 129},       {SDL_SCANCODE_F19, 130},       {SDL_SCANCODE_F20, 131},
    {SDL_SCANCODE_F21, 132},       {SDL_SCANCODE_F22, 133},       {SDL_SCANCODE_F23, 134},
    {SDL_SCANCODE_F24, 135},       {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187},    {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189},     {SDL_SCANCODE_PERIOD, 190},    {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192},     {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

}  // namespace

// 0 can mean "none" because the lowest virtual key in the table is 8.
int32_t VirtualKeyFromScancode(int32_t sdlScancode) {
    for (const KeyPair& pair : kKeys)
        if (pair.scancode == sdlScancode) return pair.virtualKey;
    return 0;
}

int32_t VirtualKeyFromKeycode(int32_t sdlKeycode) {
    // SDL marks key codes that stand for no character with this bit and keeps the scan code in the
    // rest. SDLK_F1 is the bit plus 58, and scan code 58 leads to 112.
    if ((sdlKeycode & SDLK_SCANCODE_MASK) != 0) return VirtualKeyFromScancode(sdlKeycode & ~SDLK_SCANCODE_MASK);
    // Letters and digits are themselves whatever the layout; so are the control keys.
    if (sdlKeycode >= 'a' && sdlKeycode <= 'z') return sdlKeycode - 'a' + 'A';
    if (sdlKeycode >= '0' && sdlKeycode <= '9') return sdlKeycode;
    // These give a character code but not always the same virtual key: Delete is character 127 and
    // virtual key 46.
    switch (sdlKeycode) {
        case SDLK_BACKSPACE: return 8;
        case SDLK_TAB: return 9;
        case SDLK_RETURN: return 13;
        case SDLK_ESCAPE: return 27;
        case SDLK_SPACE: return 32;
        case SDLK_DELETE: return 46;
        default: break;
    }
    // Other characters depend on the layout, so SDL is asked which key types them. On a US layout
    // ';' leads to the semicolon key and so to 186. A character no key types gives scan code 0,
    // which has no row, and the result is 0.
    return VirtualKeyFromScancode(SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(sdlKeycode)));
}

// The first row wins, so 13 gives the main Return key rather than the keypad's, and 16 the left
// Shift. The 0 for no match equals SDL_SCANCODE_UNKNOWN.
int32_t ScancodeFromVirtualKey(int32_t virtualKey) {
    for (const KeyPair& pair : kKeys)
        if (pair.virtualKey == virtualKey) return pair.scancode;
    return 0;
}

// Walks the table itself instead of calling ScancodeFromVirtualKey, which would see the left Shift
// but miss the right one.
bool IsVirtualKeyDown(int32_t virtualKey) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    int count = 0;
    // The array belongs to SDL and must not be freed. It is indexed by scan code, holds count
    // entries, and changes only as events are pumped.
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (!state) return false;
    // Both sides of Shift, Ctrl and Alt count.
    for (const KeyPair& pair : kKeys)
        if (pair.virtualKey == virtualKey && pair.scancode < count && state[pair.scancode]) return true;
    return false;
}

char32_t VirtualKeyCharacter(int32_t virtualKey) {
    const int32_t scancode = ScancodeFromVirtualKey(virtualKey);
    if (scancode == 0) return 0;
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    // Keys with the scan code bit, such as F1 and the arrows, have no character. Without this test
    // the bit would end up in the returned character.
    if (key <= 0 || (key & SDLK_SCANCODE_MASK) != 0) return 0;
    char32_t c = static_cast<char32_t>(key);
    // Only a to z are raised, 97 becoming 65; a letter such as é keeps the case SDL gives it.
    if (c >= U'a' && c <= U'z') c -= 32;
    return c;
}

// The name belongs to the key's position, not to what the layout types there. For a virtual key
// with two scan codes it is that of the first row, so 16 is named after the left Shift.
std::u16string SystemKeyName(int32_t virtualKey) {
    const int32_t scancode = ScancodeFromVirtualKey(virtualKey);
    if (scancode == 0) return {};
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    std::u16string out = name ? Utf8ToUtf16(name) : std::u16string();
    // The cap counts UTF-16 units, after the conversion, not the bytes of SDL's name.
    if (out.size() > 64) out.resize(64);
    return out;
}

// A character beyond U+FFFF takes two UTF-16 units, so one typed character may reach a text field
// in two steps.
std::u16string TypedUnits(std::string_view utf8) { return Utf8ToUtf16(utf8); }

}  // namespace plat::keys
