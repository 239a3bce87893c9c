// Game controllers through SDL's game-controller interface, read into the state the front end
// and the game expect: the classic button mask, triggers 0..255, the left stick with up positive.
#pragma once

#include <cstdint>

namespace plat::pad {

// Button bits of a reading.
inline constexpr uint16_t kButtonDpadUp = 0x0001;
inline constexpr uint16_t kButtonDpadDown = 0x0002;
inline constexpr uint16_t kButtonDpadLeft = 0x0004;
inline constexpr uint16_t kButtonDpadRight = 0x0008;
inline constexpr uint16_t kButtonStart = 0x0010;
inline constexpr uint16_t kButtonBack = 0x0020;
inline constexpr uint16_t kButtonLeftThumb = 0x0040;
inline constexpr uint16_t kButtonRightThumb = 0x0080;
inline constexpr uint16_t kButtonLeftShoulder = 0x0100;
inline constexpr uint16_t kButtonRightShoulder = 0x0200;
inline constexpr uint16_t kButtonA = 0x1000;
inline constexpr uint16_t kButtonB = 0x2000;
inline constexpr uint16_t kButtonX = 0x4000;
inline constexpr uint16_t kButtonY = 0x8000;

struct PadReading {
    bool connected = false;
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;  // 0..255
    uint8_t rightTrigger = 0;
    int16_t stickX = 0;  // right positive
    int16_t stickY = 0;  // up positive
};

// Starts SDL's game-controller support the first time; false when it cannot be had.
bool StartControllers();

// Reads controller user 0..3 (the game controllers in the order the system lists them); false
// when there is no such controller or it stopped answering.
bool ReadController(int32_t user, PadReading& reading);

// SDL's axis and trigger values as a reading holds them.
uint8_t TriggerFromAxis(int32_t axis);
int16_t StickYFromAxis(int32_t axis);

}  // namespace plat::pad
