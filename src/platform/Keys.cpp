#include "platform/Keys.h"

#include <SDL2/SDL.h>

#include <array>

namespace plat {
namespace {

struct ScanVk {
    SDL_Scancode scancode;
    int32_t vk;
};

// Keys known by their place on the keyboard.
constexpr ScanVk kByPosition[] = {
    {SDL_SCANCODE_BACKSPACE, 8},  {SDL_SCANCODE_TAB, 9},        {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},  {SDL_SCANCODE_LSHIFT, 16},    {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_LCTRL, 17},     {SDL_SCANCODE_RCTRL, 17},     {SDL_SCANCODE_LALT, 18},
    {SDL_SCANCODE_RALT, 18},      {SDL_SCANCODE_PAUSE, 19},     {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},    {SDL_SCANCODE_SPACE, 32},     {SDL_SCANCODE_PAGEUP, 33},
    {SDL_SCANCODE_PAGEDOWN, 34},  {SDL_SCANCODE_END, 35},       {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},      {SDL_SCANCODE_UP, 38},        {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_DOWN, 40},      {SDL_SCANCODE_INSERT, 45},    {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_LGUI, 91},      {SDL_SCANCODE_RGUI, 92},      {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_KP_0, 96},      {SDL_SCANCODE_KP_1, 97},      {SDL_SCANCODE_KP_2, 98},
    {SDL_SCANCODE_KP_3, 99},      {SDL_SCANCODE_KP_4, 100},     {SDL_SCANCODE_KP_5, 101},
    {SDL_SCANCODE_KP_6, 102},     {SDL_SCANCODE_KP_7, 103},     {SDL_SCANCODE_KP_8, 104},
    {SDL_SCANCODE_KP_9, 105},     {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_DIVIDE, 111},
    {SDL_SCANCODE_F1, 112},       {SDL_SCANCODE_F2, 113},       {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115},       {SDL_SCANCODE_F5, 116},       {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118},       {SDL_SCANCODE_F8, 119},       {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121},      {SDL_SCANCODE_F11, 122},      {SDL_SCANCODE_F12, 123},
    {SDL_SCANCODE_SEMICOLON, 186}, {SDL_SCANCODE_EQUALS, 187},  {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189},    {SDL_SCANCODE_PERIOD, 190},   {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_GRAVE, 192},    {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220},
    {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
};

std::array<bool, 256> g_heldByScript{};

}  // namespace

int32_t VirtualKeyOf(int32_t sdlKeycode, int32_t sdlScancode) {
    if (sdlKeycode >= 'a' && sdlKeycode <= 'z') return sdlKeycode - 'a' + 'A';
    if (sdlKeycode >= '0' && sdlKeycode <= '9') return sdlKeycode;
    for (const ScanVk& entry : kByPosition) {
        if (entry.scancode == sdlScancode) return entry.vk;
    }
    return 0;
}

bool IsKeyDown(int32_t vk) {
    if (vk <= 0 || vk > 255) return false;
    if (g_heldByScript[static_cast<size_t>(vk)]) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    auto down = [&](SDL_Scancode sc) { return sc > 0 && sc < count && state[sc] != 0; };
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        const SDL_Keycode key = vk <= '9' ? vk : vk - 'A' + 'a';
        return down(SDL_GetScancodeFromKey(key));
    }
    for (const ScanVk& entry : kByPosition) {
        if (entry.vk == vk && down(entry.scancode)) return true;
    }
    return false;
}

void SetKeyHeld(int32_t vk, bool held) {
    if (vk > 0 && vk <= 255) g_heldByScript[static_cast<size_t>(vk)] = held;
}

void ReleaseHeldKeys() { g_heldByScript.fill(false); }

}  // namespace plat
