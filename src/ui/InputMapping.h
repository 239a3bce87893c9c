// Input for the front end and the game: fixed keys to front-end actions, the player's
// rebindable keys and controller buttons (two per control) to the input byte, the controller
// polled into actions with key-like repeat, the input mode that picks the prompt glyphs, and the
// display names of keys and controller buttons.
#pragma once

#include <cstdint>
#include <string>

#include "app/ControlBindings.h"
#include "platform/GameController.h"

// The action of a fixed front-end key (virtual-key codes), 0 for none.
int32_t ActionForKey(int32_t virtualKey);


// Controller codes stored in controller bindings.
enum PadCode : int32_t {
    kPadA = 1, kPadB = 2, kPadX = 3, kPadY = 4, kPadLB = 5, kPadRB = 6, kPadLT = 7, kPadRT = 8,
    kPadDUp = 9, kPadDDown = 10, kPadDLeft = 11, kPadDRight = 12,
    kPadStickUp = 13, kPadStickDown = 14, kPadStickLeft = 15, kPadStickRight = 16,
    kPadView = 17, kPadStart = 18,
};

// The bindings a new player starts with: arrows and WASD; the right trigger, the stick and the
// d-pad, and A.
ControlBindings DefaultKeyBindings();
ControlBindings DefaultPadBindings();
// Binding as the options screen does it: Esc, the system keys (91 to 93) and F11 are never
// bound, nor a controller code outside 1..16 (View and Start cancel instead). False when refused.
bool BindKey(ControlBindings& keys, int32_t control, int32_t virtualKey);
bool BindPadControl(ControlBindings& pad, int32_t control, int32_t code);

// Whether a key is held now.
bool IsKeyDown(int32_t virtualKey);

// 0 keyboard, 1 mouse, 2 controller.
extern int32_t InputMode;
inline constexpr int32_t kInputKeyboard = 0;
inline constexpr int32_t kInputMouse = 1;
inline constexpr int32_t kInputController = 2;

inline constexpr int32_t kPadQueueSize = 32;

struct PadRepeat {
    bool active = false;
    uint32_t next = 0;
};

struct PadState {
    bool connected = false;
    int32_t user = 0;
    uint32_t lastScan = 0;
    uint32_t lastPoll = 0;
    bool polledOnce = false;
    plat::pad::PadReading previous;
    uint16_t ignored = 0;  // held when the controller was found: ignored until released
    bool menuUp = false, menuDown = false, menuLeft = false, menuRight = false;
    bool gameUp = false, gameDown = false, gameLeft = false, gameRight = false;
    int32_t latched = 0;   // the first controller code pressed since the flow cleared it
    PadRepeat repeat[4];   // up, down, left, right
    int32_t queue[kPadQueueSize] = {};
    int32_t queued = 0;

    void Update(const plat::pad::PadReading& reading, uint32_t now);
    uint8_t GameBits(const ControlBindings& pad) const;
    // Whether a controller code is pressed in the last stored reading.
    bool IsCodePressed(int32_t code) const;
    // The oldest queued action, false when none.
    bool PopAction(int32_t& action);
    // How many queued actions equal the action; the others counted out; the queue emptied.
    int32_t TakeActions(int32_t action, int32_t& others);
    void ClearQueue() { queued = 0; }
    // Leaving the screens for the game and back: nothing waits, and what is held stays ignored
    // until let go.
    void Release();

private:
    void Queue(int32_t action);
};

extern PadState ThePad;

// Reads controller user 0..3; the game's is the platform's, tests put their own in.
using PadReader = bool (*)(int32_t user, plat::pad::PadReading& reading);
void SetPadReader(PadReader reader);
// The controller poll, once per frame with the multimedia time in ms. The platform's controller
// support is started by the first poll that may start it (its device scan costs tens of ms):
// polls before that read nothing.
void PollController(uint32_t now, bool mayStartSupport = true);

// Display names.
std::u16string KeyName(int32_t virtualKey);
std::u16string PadControlName(int32_t code);
