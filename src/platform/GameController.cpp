/*
 * Reads up to four game controllers through SDL into plain PadReading values. ReadController
 * starts SDL's support when needed, refreshes its state, finds or opens the user's controller and
 * converts buttons and axes. The open controllers and the start result are unguarded statics, so
 * calls must not overlap.
 */
#include "platform/GameController.h"

#include <SDL.h>

#include <algorithm>

namespace plat::pad {

namespace {

constexpr int32_t kUsers = 4;
SDL_GameController* g_Open[kUsers] = {};
int g_State = 0;  // 0 not tried, 1 running, -1 failed

SDL_GameController* Controller(int32_t user) {
    SDL_GameController*& slot = g_Open[user];
    // A controller that was unplugged is closed first, and the search below may then fill its
    // place at once.
    if (slot && !SDL_GameControllerGetAttached(slot)) {
        SDL_GameControllerClose(slot);
        slot = nullptr;
    }
    if (slot) return slot;
    int32_t seen = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        // Only game controllers are counted: with a plain joystick at index 0 and pads at 1 and 2,
        // user 1 gets index 2.
        if (seen++ != user) continue;
        slot = SDL_GameControllerOpen(i);
        break;
    }
    return slot;
}

}  // namespace

// Seven bits down turns 32767 into 255 and 16384 into 128. Negative values become 0.
uint8_t TriggerFromAxis(int32_t axis) { return static_cast<uint8_t>(std::clamp(axis, 0, 32767) >> 7); }

// SDL's axis grows downwards. Negating -32768 gives 32768, which the clamp brings to 32767.
int16_t StickYFromAxis(int32_t axis) { return static_cast<int16_t>(std::clamp(-axis, -32768, 32767)); }

bool StartControllers() {
    // A failure is remembered and not tried again.
    if (g_State == 0) g_State = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 ? 1 : -1;
    return g_State == 1;
}

bool ReadController(int32_t user, PadReading& reading) {
    // Cleared first, so a false result leaves a neutral reading.
    reading = PadReading{};
    if (user < 0 || user >= kUsers || !StartControllers()) return false;
    SDL_GameControllerUpdate();
    SDL_GameController* pad = Controller(user);
    if (!pad) return false;
    static constexpr struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kButtonDpadUp},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kButtonDpadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kButtonDpadLeft},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kButtonDpadRight},
        {SDL_CONTROLLER_BUTTON_START, kButtonStart},          {SDL_CONTROLLER_BUTTON_BACK, kButtonBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kButtonLeftThumb},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kButtonRightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kButtonLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kButtonRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, kButtonA},                  {SDL_CONTROLLER_BUTTON_B, kButtonB},
        {SDL_CONTROLLER_BUTTON_X, kButtonX},                  {SDL_CONTROLLER_BUTTON_Y, kButtonY},
    };
    for (const auto& entry : kButtons)
        if (SDL_GameControllerGetButton(pad, entry.button)) reading.buttons |= entry.bit;
    reading.leftTrigger = TriggerFromAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    reading.rightTrigger = TriggerFromAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    reading.stickX = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    reading.stickY = StickYFromAxis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    reading.connected = true;
    return true;
}

}  // namespace plat::pad
