/*
 * Turns keys and controller readings into menu actions, game control bits and names for display.
 * PollController limits how often a controller is read, finds one when none is connected, and
 * passes each reading to PadState::Update. Update compares it with the previous reading and feeds
 * three outputs: a queue of menu actions, one latched code for rebinding, and the held state that
 * GameBits checks against the bindings. Buttons in the ignored mask count for none of these until
 * they are released.
 */
#include "ui/InputMapping.h"

#include "platform/Keyboard.h"
#include "platform/Text.h"
#include "ui/UIScreen.h"

namespace {

using plat::pad::PadReading;
namespace pb = plat::pad;

constexpr int32_t kStickMenuOn = 19661;   // about 60 %
constexpr int32_t kStickMenuOff = 13108;  // about 40 %
constexpr int32_t kStickGameOn = 9831;    // about 30 %
constexpr int32_t kStickGameOff = 6554;   // about 20 %
// A trigger counts as pressed only above this value, not at it.
constexpr int32_t kTriggerPressed = 30;
constexpr uint32_t kRepeatDelay = 400;
constexpr uint32_t kRepeatPeriod = 90;
constexpr uint32_t kPollPeriod = 4;
constexpr uint32_t kScanPeriod = 2000;

bool ReadPlatformPad(int32_t user, PadReading& reading) { return pb::ReadController(user, reading); }

PadReader g_Reader = nullptr;
// With -1 no poll looks for support again; only SetPadReader can change it.
int32_t g_ReaderState = 0;  // 0 not looked for, 1 there, -1 absent for this run

// The flag keeps its state by hysteresis: its old value picks the threshold.
bool StickFlag(bool old, int32_t value, int32_t on, int32_t off) { return old ? value >= off : value >= on; }

}  // namespace

int32_t InputMode = kInputKeyboard;
PadState ThePad;

// The codes are Windows virtual keys: 13 Enter, 32 Space, 27 Escape, 33 and 34 Page Up and Page
// Down, 37 to 40 the arrows. Letters have the code of their capital, so 87, 65, 83 and 68 are W,
// A, S and D, 81 and 69 are Q and E, and 88 is X.
int32_t ActionForKey(int32_t virtualKey) {
    switch (virtualKey) {
        case 13: case 32: return kActionAccept;
        case 27: return kActionBack;
        case 33: case 81: return kActionPageBack;
        case 34: case 69: return kActionPageForward;
        case 37: case 65: return kActionLeft;
        case 38: case 87: return kActionUp;
        case 39: case 68: return kActionRight;
        case 40: case 83: return kActionDown;
        case 88: return kActionSelect;
        default: return kActionNone;
    }
}

// Each control has an arrow key first and its WASD partner second.
ControlBindings DefaultKeyBindings() {
    ControlBindings b;
    b.primary[kControlThrust] = 38;
    b.secondary[kControlThrust] = 87;
    b.primary[kControlTurnLeft] = 37;
    b.secondary[kControlTurnLeft] = 65;
    b.primary[kControlTurnRight] = 39;
    b.secondary[kControlTurnRight] = 68;
    b.primary[kControlGrapple] = 40;
    b.secondary[kControlGrapple] = 83;
    return b;
}

ControlBindings DefaultPadBindings() {
    ControlBindings b;
    b.primary[kControlThrust] = kPadRT;
    b.primary[kControlTurnLeft] = kPadStickLeft;
    b.secondary[kControlTurnLeft] = kPadDLeft;
    b.primary[kControlTurnRight] = kPadStickRight;
    b.secondary[kControlTurnRight] = kPadDRight;
    b.primary[kControlGrapple] = kPadA;
    return b;
}

bool BindKey(ControlBindings& keys, int32_t control, int32_t virtualKey) {
    // Refuses Escape, which ActionForKey needs for Back, the Windows and menu keys (91 to 93) and
    // F11 (122). On false the bindings are unchanged.
    if (virtualKey <= 0 || virtualKey == 27 || (virtualKey >= 91 && virtualKey <= 93) || virtualKey == 122) return false;
    if (control < 0 || control >= kControlCount) return false;
    keys.Assign(control, virtualKey);
    return true;
}

bool BindPadControl(ControlBindings& pad, int32_t control, int32_t code) {
    // The range test relies on the pad codes running without gaps from kPadA to kPadStickRight.
    // View and Start come after them and cannot be bound.
    if (code < kPadA || code > kPadStickRight || control < 0 || control >= kControlCount) return false;
    pad.Assign(control, code);
    return true;
}

bool IsKeyDown(int32_t virtualKey) { return plat::keys::IsVirtualKeyDown(virtualKey); }

void PadState::Queue(int32_t action) {
    // When the queue is full the new action is dropped and the older ones stay.
    if (queued < kPadQueueSize) queue[queued++] = action;
}

// Gives the oldest action first and shifts the rest down; when the queue is empty, action is left
// untouched.
bool PadState::PopAction(int32_t& action) {
    if (queued == 0) return false;
    action = queue[0];
    for (int32_t i = 1; i < queued; ++i) queue[i - 1] = queue[i];
    --queued;
    return true;
}

// Empties the queue and only counts what was in it. With Accept, Up, Accept queued, asking for
// Accept returns 2 and sets others to 1.
int32_t PadState::TakeActions(int32_t action, int32_t& others) {
    int32_t same = 0;
    others = 0;
    for (int32_t i = 0; i < queued; ++i) (queue[i] == action ? same : others)++;
    queued = 0;
    return same;
}

void PadState::Release() {
    queued = 0;
    // Buttons that are down now join the mask, so a press that closed one screen does not act on
    // the next.
    ignored |= previous.buttons;
    for (PadRepeat& r : repeat) r.active = false;
}

void PadState::Update(const PadReading& input, uint32_t now) {
    // A lost controller is read as all zero, so whatever was held counts as released below.
    const PadReading reading = input.connected ? input : PadReading{};
    connected = input.connected;
    const uint16_t newPresses = reading.buttons & ~ignored & ~previous.buttons;
    const bool anyMenuFlag = menuUp || menuDown || menuLeft || menuRight;
    // The same limit as kStickMenuOn, since 19661 is the first value above 19660. The flags tested
    // with it are those of the last reading, so a stick that stays pushed does not take the mode
    // back from the keyboard on every poll.
    const bool stickOut = reading.stickX > 19660 || reading.stickX < -19660 || reading.stickY > 19660 ||
                          reading.stickY < -19660;
    const bool rightTriggerRose = reading.rightTrigger > kTriggerPressed && previous.rightTrigger <= kTriggerPressed;
    const bool leftTriggerRose = reading.leftTrigger > kTriggerPressed && previous.leftTrigger <= kTriggerPressed;
    if (newPresses != 0 || (stickOut && !anyMenuFlag) || rightTriggerRose) InputMode = kInputController;

    // Keeps only the ignored buttons that are still down. One that has been let go leaves the
    // mask, and its next press counts.
    ignored &= reading.buttons;

    // The old flags are kept because the latch further down needs to see which direction has just
    // come on.
    const bool oldUp = menuUp, oldDown = menuDown, oldLeft = menuLeft, oldRight = menuRight;
    const int32_t x = reading.stickX, y = reading.stickY;
    // A stick at 20000 turns the flag on, 15000 keeps it on and 13000 turns it off, so a stick
    // trembling near one limit does not repeat the action. The game flags work alike with lower
    // limits and react sooner.
    menuUp = StickFlag(menuUp, y, kStickMenuOn, kStickMenuOff);
    menuDown = StickFlag(menuDown, -y, kStickMenuOn, kStickMenuOff);
    menuLeft = StickFlag(menuLeft, -x, kStickMenuOn, kStickMenuOff);
    menuRight = StickFlag(menuRight, x, kStickMenuOn, kStickMenuOff);
    gameUp = StickFlag(gameUp, y, kStickGameOn, kStickGameOff);
    gameDown = StickFlag(gameDown, -y, kStickGameOn, kStickGameOff);
    gameLeft = StickFlag(gameLeft, -x, kStickGameOn, kStickGameOff);
    gameRight = StickFlag(gameRight, x, kStickGameOn, kStickGameOff);

    // Holds the first control pressed until latched is set back to 0. When several arrive in one
    // reading, buttons win over triggers and triggers over the stick, and only fresh presses
    // count.
    if (latched == 0) {
        static constexpr struct {
            uint16_t bit;
            int32_t code;
        } kLatchOrder[] = {
            {pb::kButtonA, kPadA},           {pb::kButtonB, kPadB},
            {pb::kButtonX, kPadX},           {pb::kButtonY, kPadY},
            {pb::kButtonLeftShoulder, kPadLB}, {pb::kButtonRightShoulder, kPadRB},
            {pb::kButtonDpadUp, kPadDUp},    {pb::kButtonDpadDown, kPadDDown},
            {pb::kButtonDpadLeft, kPadDLeft}, {pb::kButtonDpadRight, kPadDRight},
            {pb::kButtonBack, kPadView},     {pb::kButtonStart, kPadStart},
        };
        for (const auto& entry : kLatchOrder) {
            if (newPresses & entry.bit) {
                latched = entry.code;
                break;
            }
        }
        if (latched == 0) {
            if (leftTriggerRose) latched = kPadLT;
            else if (rightTriggerRose) latched = kPadRT;
            else if (menuUp && !oldUp) latched = kPadStickUp;
            else if (menuDown && !oldDown) latched = kPadStickDown;
            else if (menuLeft && !oldLeft) latched = kPadStickLeft;
            else if (menuRight && !oldRight) latched = kPadStickRight;
        }
    }

    const uint16_t held = reading.buttons & ~ignored;
    const bool directionHeld[4] = {
        menuUp || (held & pb::kButtonDpadUp) != 0,
        menuDown || (held & pb::kButtonDpadDown) != 0,
        menuLeft || (held & pb::kButtonDpadLeft) != 0,
        menuRight || (held & pb::kButtonDpadRight) != 0,
    };
    for (int32_t d = 0; d < 4; ++d) {
        PadRepeat& r = repeat[d];
        // Needs kActionUp, Down, Left and Right to be consecutive and in the order of
        // directionHeld.
        const int32_t action = kActionUp + d;
        if (!directionHeld[d]) {
            r.active = false;
        } else if (!r.active) {
            r.active = true;
            Queue(action);
            r.next = now + kRepeatDelay;
        } else if (static_cast<int32_t>(now - r.next) >= 0) {
            Queue(action);
            r.next += kRepeatPeriod;
            // A late poll never queues a burst.
            if (static_cast<int32_t>(now - r.next) >= 0) r.next = now + kRepeatPeriod;
        }
    }

    static constexpr struct {
        uint16_t bit;
        int32_t action;
    } kPressActions[] = {
        {pb::kButtonLeftShoulder, kActionPageBack}, {pb::kButtonRightShoulder, kActionPageForward},
        {pb::kButtonX, kActionSelect},              {pb::kButtonA, kActionAccept},
        {pb::kButtonB, kActionBack},                {pb::kButtonBack, kActionBack},
        {pb::kButtonStart, kActionStart},
    };
    // These fire once for each press and do not repeat. Presses in the same reading are queued in
    // the table's order, so A comes before B.
    for (const auto& entry : kPressActions)
        if (newPresses & entry.bit) Queue(entry.action);

    // Must come after all the comparisons above, which need the earlier reading.
    previous = reading;
    // Also drops the latched code and the mask, so the next controller starts fresh. Actions
    // already queued are kept.
    if (!input.connected) {
        ignored = 0;
        menuUp = menuDown = menuLeft = menuRight = false;
        gameUp = gameDown = gameLeft = gameRight = false;
        latched = 0;
        for (PadRepeat& r : repeat) r.active = false;
    }
}

// Answers from the reading Update stored last. The stick uses the game flags, not the menu ones,
// and the ignored mask covers only buttons, not triggers or the stick.
bool PadState::IsCodePressed(int32_t code) const {
    const uint16_t held = previous.buttons & ~ignored;
    switch (code) {
        case kPadA: return held & pb::kButtonA;
        case kPadB: return held & pb::kButtonB;
        case kPadX: return held & pb::kButtonX;
        case kPadY: return held & pb::kButtonY;
        case kPadLB: return held & pb::kButtonLeftShoulder;
        case kPadRB: return held & pb::kButtonRightShoulder;
        case kPadLT: return previous.leftTrigger > kTriggerPressed;
        case kPadRT: return previous.rightTrigger > kTriggerPressed;
        case kPadDUp: return held & pb::kButtonDpadUp;
        case kPadDDown: return held & pb::kButtonDpadDown;
        case kPadDLeft: return held & pb::kButtonDpadLeft;
        case kPadDRight: return held & pb::kButtonDpadRight;
        case kPadStickUp: return gameUp;
        case kPadStickDown: return gameDown;
        case kPadStickLeft: return gameLeft;
        case kPadStickRight: return gameRight;
        case kPadView: return held & pb::kButtonBack;
        case kPadStart: return held & pb::kButtonStart;
        default: return false;
    }
}

// Either binding is enough to set a control's bit.
uint8_t PadState::GameBits(const ControlBindings& pad) const {
    if (!connected) return 0;
    uint8_t bits = 0;
    for (int32_t c = 0; c < kControlCount; ++c)
        if (IsCodePressed(pad.primary[c]) || IsCodePressed(pad.secondary[c])) bits |= kControlBits[c];
    return bits;
}

// A reader given here is used at once, and the platform's own support is then not started. Null
// sets the state back to 0.
void SetPadReader(PadReader reader) {
    g_Reader = reader;
    g_ReaderState = reader ? 1 : 0;
}

void PollController(uint32_t now, bool mayStartSupport) {
    PadState& pad = ThePad;
    // The unsigned difference also holds when now wraps. polledOnce is tested because lastPoll
    // means nothing before the first poll.
    if (pad.polledOnce && now - pad.lastPoll < kPollPeriod) return;
    // Looking for controller support scans the devices: not until the caller allows it.
    if (!pad.polledOnce && g_ReaderState == 0 && !mayStartSupport) return;
    pad.lastPoll = now;
    const bool first = !pad.polledOnce;
    pad.polledOnce = true;
    if (first && g_ReaderState == 0) {
        // The controller support is looked for once per run.
        g_ReaderState = pb::StartControllers() ? 1 : -1;
        if (g_ReaderState == 1) g_Reader = ReadPlatformPad;
    }
    if (g_ReaderState != 1 || !g_Reader) return;
    if (pad.connected) {
        PadReading reading;
        // A failed read is still passed to Update as an empty reading, so that held directions and
        // game flags are let go instead of sticking.
        if (!g_Reader(pad.user, reading)) {
            reading = PadReading{};
            pad.connected = false;
            // Zero means no scan has been made yet, so a clock that reads 0 is stored as 1. The
            // next scan is then a full kScanPeriod away.
            pad.lastScan = now ? now : 1;
        }
        pad.Update(reading, now);
        return;
    }
    if (pad.lastScan != 0 && now - pad.lastScan < kScanPeriod) return;
    pad.lastScan = now ? now : 1;
    // The first of the four slots with a connected controller is taken and kept until it is lost.
    for (int32_t user = 0; user < 4; ++user) {
        PadReading reading;
        if (!g_Reader(user, reading) || !reading.connected) continue;
        pad.connected = true;
        pad.user = user;
        // Update sees everything held as newly pressed and may latch it. The old value tells
        // whether the latch was already set, so that only one made by this call is undone.
        const int32_t latchedBefore = pad.latched;
        pad.Update(reading, now);
        // What is held as the controller is found does nothing until released, rebinding included.
        pad.ignored |= reading.buttons;
        pad.ClearQueue();
        if (latchedBefore == 0) pad.latched = 0;
        return;
    }
}

// Tries the fixed names, then digits and letters, whose codes are their ASCII characters, then the
// number pad and the function keys: 99 gives "Num 3" and 112 gives "F1". Other keys take the
// character they type, then the system's name, and at last "Key" with the number.
std::u16string KeyName(int32_t vk) {
    switch (vk) {
        case 0: return u"";
        case 8: return u"Backspace";
        case 9: return u"Tab";
        case 13: return u"Enter";
        case 16: return u"Shift";
        case 17: return u"Ctrl";
        case 18: return u"Alt";
        case 20: return u"Caps";
        case 32: return u"Space";
        case 33: return u"PgUp";
        case 34: return u"PgDn";
        case 35: return u"End";
        case 36: return u"Home";
        case 37: return u"Left";
        case 38: return u"Up";
        case 39: return u"Right";
        case 40: return u"Down";
        case 45: return u"Ins";
        case 46: return u"Del";
        default: break;
    }
    if ((vk >= 48 && vk <= 57) || (vk >= 65 && vk <= 90)) return std::u16string(1, static_cast<char16_t>(vk));
    if (vk >= 96 && vk <= 105) return plat::Utf8ToUtf16("Num " + std::to_string(vk - 96));
    if (vk >= 112 && vk <= 135) return plat::Utf8ToUtf16("F" + std::to_string(vk - 111));
    // The mask drops any flag above the low 15 bits. Values up to 32, which are no character,
    // control codes or a space, go on to the system's name.
    const char32_t c = plat::keys::VirtualKeyCharacter(vk) & 0x7FFF;
    if (c >= 33 && c <= 32766) return std::u16string(1, static_cast<char16_t>(c));
    std::u16string name = plat::keys::SystemKeyName(vk);
    if (!name.empty()) return name;
    return plat::Utf8ToUtf16("Key " + std::to_string(vk));
}

std::u16string PadControlName(int32_t code) {
    // Indexed by pad code, so the order must match the kPad constants; 0 and codes outside 1 to 18
    // give an empty name.
    static const char16_t* const kNames[] = {u"",       u"A",       u"B",      u"X",      u"Y",        u"LB",
                                             u"RB",     u"LT",      u"RT",     u"D-Up",   u"D-Down",   u"D-Left",
                                             u"D-Right", u"LS Up",  u"LS Down", u"LS Left", u"LS Right", u"View",
                                             u"Start"};
    return code >= 1 && code <= 18 ? kNames[code] : u"";
}
