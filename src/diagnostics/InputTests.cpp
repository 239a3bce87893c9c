#include "diagnostics/InputTests.h"

#include "diagnostics/SelfTestReport.h"
#include "ui/InputMapping.h"
#include "ui/UIScreen.h"

namespace {

SelfTestReport g_InputReport;
namespace pb = plat::pad;
using plat::pad::PadReading;

PadReading State(uint16_t buttons = 0, int32_t stickX = 0, int32_t stickY = 0, uint8_t rightTrigger = 0) {
    PadReading r;
    r.connected = true;
    r.buttons = buttons;
    r.stickX = static_cast<int16_t>(stickX);
    r.stickY = static_cast<int16_t>(stickY);
    r.rightTrigger = rightTrigger;
    return r;
}

int32_t Taken(PadState& pad, int32_t action, int32_t* othersOut = nullptr) {
    int32_t others = 0;
    const int32_t n = pad.TakeActions(action, others);
    if (othersOut) *othersOut = others;
    return n;
}

bool BoundKeysAre(const ControlBindings& b, int32_t control, int32_t first, int32_t second) {
    return b.primary[control] == first && b.secondary[control] == second;
}

int32_t g_KeyDown = 0;
bool TestKeyDown(int32_t vk) { return vk == g_KeyDown; }

void CheckKeys() {
    g_InputReport.ExpectBool("W and the up arrow are both up", ActionForKey(87) == 1 && ActionForKey(38) == 1, 1);
    g_InputReport.ExpectBool("A and D step left and right", ActionForKey(65) == 3 && ActionForKey(68) == 4, 1);
    g_InputReport.ExpectBool("Enter and Space accept", ActionForKey(13) == 5 && ActionForKey(32) == 5, 1);
    g_InputReport.ExpectBool("Escape is back, and Backspace is not", ActionForKey(27) == 6 && ActionForKey(8) != 6, 1);
    g_InputReport.ExpectBool("Q and E turn the page", ActionForKey(81) == 7 && ActionForKey(69) == 8, 1);
    static constexpr int32_t kKeys[10] = {0, 38, 40, 37, 39, 13, 27, 33, 34, 88};
    bool all = true;
    for (int32_t action = 1; action <= 9; ++action) all = all && ActionForKey(kKeys[action]) == action;
    g_InputReport.ExpectBool("every action's key means that action", all, 1);
}

void CheckPresses() {
    const int32_t savedMode = InputMode;
    InputMode = kInputKeyboard;
    PadState pad;
    pad.Update(State(), 100000);
    g_InputReport.ExpectInt("a pad at rest says nothing", Taken(pad, kActionDown), 0);
    g_InputReport.ExpectBool("  and is not taken for the device in use", InputMode != kInputController, 1);
    pad.Update(State(pb::kButtonDpadDown), 100010);
    g_InputReport.ExpectInt("the d-pad pressed is one down", Taken(pad, kActionDown), 1);
    g_InputReport.ExpectBool("  and the pad is now the device", InputMode == kInputController, 1);
    pad.Update(State(pb::kButtonDpadDown), 100409);
    g_InputReport.ExpectInt("held 399 ms: no more", Taken(pad, kActionDown), 0);
    pad.Update(State(pb::kButtonDpadDown), 100410);
    g_InputReport.ExpectInt("held 400 ms: the first repeat", Taken(pad, kActionDown), 1);
    int32_t sum = 0;
    for (uint32_t t = 100414; t <= 101310; t += 4) {
        pad.Update(State(pb::kButtonDpadDown), t);
        sum += Taken(pad, kActionDown);
    }
    g_InputReport.ExpectInt("then one every 90 ms (900 ms is ten)", sum, 10);
    pad.Update(State(pb::kButtonDpadDown), 102310);
    g_InputReport.ExpectInt("a late poll repeats once", Taken(pad, kActionDown), 1);
    pad.Update(State(), 103000);
    pad.Update(State(pb::kButtonDpadDown), 103010);
    g_InputReport.ExpectInt("let go and pressed again: at once", Taken(pad, kActionDown), 1);
    InputMode = savedMode;
}

void CheckStick() {
    PadState pad;
    pad.Update(State(), 100000);
    pad.Update(State(0, 0, -20000), 100010);
    g_InputReport.ExpectInt("the stick 61% down is down", Taken(pad, kActionDown), 1);
    pad.Update(State(0, 0, -15000), 100020);
    pad.Update(State(0, 0, -20000), 100030);
    g_InputReport.ExpectInt("eased to 46% and back is still one press", Taken(pad, kActionDown), 0);
    pad.Update(State(0, 0, -10000), 100040);
    pad.Update(State(0, 0, -20000), 100050);
    g_InputReport.ExpectInt("under 40% and back is another", Taken(pad, kActionDown), 1);
    pad.Update(State(0, 0, 32767), 100060);
    int32_t others = 0;
    g_InputReport.ExpectInt("pushed right up is up", Taken(pad, kActionUp, &others), 1);
    g_InputReport.ExpectInt("  and nothing else", others, 0);
}

void CheckButtons() {
    PadState pad;
    pad.Update(State(), 100000);
    pad.Update(State(pb::kButtonA), 100010);
    g_InputReport.ExpectInt("A is accept", Taken(pad, kActionAccept), 1);
    pad.Update(State(pb::kButtonA), 102000);
    g_InputReport.ExpectInt("  once, however long it is held", Taken(pad, kActionAccept), 0);
    pad.Update(State(pb::kButtonB | pb::kButtonLeftShoulder), 102010);
    g_InputReport.ExpectBool("B is back and LB the page before",
                             pad.queued == 2 && pad.queue[0] == kActionPageBack && pad.queue[1] == kActionBack, 1);
    pad.ClearQueue();
    pad.Update(State(pb::kButtonStart), 102020);
    g_InputReport.ExpectInt("Start is start", Taken(pad, kActionStart), 1);
}

void CheckFlying() {
    const ControlBindings b = DefaultPadBindings();
    PadState pad;
    g_InputReport.ExpectInt("no pad flies nothing", pad.GameBits(b), 0);
    pad.Update(State(0, 0, 0, 200), 100000);
    g_InputReport.ExpectInt("the right trigger thrusts", pad.GameBits(b), 4);
    pad.Update(State(0, 0, 0, 20), 100010);
    g_InputReport.ExpectInt("  past its threshold only", pad.GameBits(b), 0);
    pad.Update(State(0, -12000), 100020);
    g_InputReport.ExpectInt("the stick 37% left turns left", pad.GameBits(b), 2);
    pad.Update(State(0, -7000), 100030);
    g_InputReport.ExpectInt("  and at 21% still does", pad.GameBits(b), 2);
    pad.Update(State(0, -5000), 100040);
    g_InputReport.ExpectInt("  and at 15% has stopped", pad.GameBits(b), 0);
    pad.Update(State(pb::kButtonA | pb::kButtonDpadRight), 100050);
    g_InputReport.ExpectInt("the d-pad turns and A grapples", pad.GameBits(b), 9);
    pad.ignored = pb::kButtonA | pb::kButtonDpadRight;
    g_InputReport.ExpectInt("held off, A grapples nothing", pad.GameBits(b) & 8, 0);
    pad.Update(State(pb::kButtonA, 0, 0, 200), 100060);
    g_InputReport.ExpectInt("  still held: still nothing, but thrust is", pad.GameBits(b), 4);
    pad.Update(State(), 100070);
    pad.Update(State(pb::kButtonA), 100080);
    g_InputReport.ExpectInt("  let go and pressed: it grapples", pad.GameBits(b), 8);
    PadReading unplugged = State(pb::kButtonA, 0, 0, 255);
    unplugged.connected = false;
    pad.Update(unplugged, 100090);
    g_InputReport.ExpectInt("a pad unplugged mid-press flies nothing", pad.GameBits(b), 0);
    g_InputReport.ExpectBool("  and is not connected", pad.connected, 0);
}

void CheckRelease() {
    const ControlBindings b = DefaultPadBindings();
    PadState pad;
    pad.Update(State(), 100000);
    pad.Update(State(pb::kButtonA | pb::kButtonDpadUp), 100010);
    Taken(pad, kActionAccept);
    pad.Release();
    g_InputReport.ExpectInt("released: nothing waits", Taken(pad, kActionUp), 0);
    pad.Update(State(pb::kButtonA), 100500);
    g_InputReport.ExpectInt("  A still down on return is no press", Taken(pad, kActionAccept), 0);
    g_InputReport.ExpectInt("  and no grapple", pad.GameBits(b), 0);
}

void CheckKeyBindings() {
    ControlBindings keys = DefaultKeyBindings();
    g_InputReport.ExpectBool("by default, the arrows and WASD both",
                             BoundKeysAre(keys, kControlThrust, 38, 87) && BoundKeysAre(keys, kControlGrapple, 40, 83),
                             1);
    BindKey(keys, kControlGrapple, 32);
    g_InputReport.ExpectBool("a key bound is the first, the first the second",
                             BoundKeysAre(keys, kControlGrapple, 32, 40), 1);
    BindKey(keys, kControlGrapple, 87);
    g_InputReport.ExpectBool("  and taken off the action that had it",
                             BoundKeysAre(keys, kControlThrust, 38, 0) && BoundKeysAre(keys, kControlGrapple, 87, 32),
                             1);
    BindKey(keys, kControlGrapple, 32);
    g_InputReport.ExpectBool("  a key it has already comes first", BoundKeysAre(keys, kControlGrapple, 32, 87), 1);
    const ControlBindings before = keys;
    const bool refused = !BindKey(keys, kControlThrust, 27) && !BindKey(keys, kControlThrust, 122);
    g_InputReport.ExpectBool("Escape and F11 cannot be bound", refused && keys == before, 1);
    g_KeyDown = 32;
    g_InputReport.ExpectInt("the ship reads the keys bound", PollKeyBits(keys, TestKeyDown), 8);
    g_KeyDown = 83;
    g_InputReport.ExpectInt("  and not a key unbound", PollKeyBits(keys, TestKeyDown), 0);
    g_KeyDown = 0;
}

void CheckPadBindings() {
    ControlBindings pad = DefaultPadBindings();
    PadState reader;
    reader.Update(State(), 100000);
    BindPadControl(pad, kControlGrapple, kPadRB);
    reader.Update(State(pb::kButtonRightShoulder), 100010);
    g_InputReport.ExpectInt("a pad's grapple bound to RB grapples on RB", reader.GameBits(pad), 8);
    g_InputReport.ExpectBool("  and A, its second, still does", BoundKeysAre(pad, kControlGrapple, kPadRB, kPadA), 1);
    const ControlBindings before = pad;
    g_InputReport.ExpectBool("Start cannot be bound", !BindPadControl(pad, kControlThrust, kPadStart) && pad == before,
                             1);
    BindPadControl(pad, kControlThrust, kPadStickUp);
    reader.Update(State(0, 0, 12000), 100020);
    g_InputReport.ExpectInt("the stick up, bound to thrust, thrusts at 37%", reader.GameBits(pad), 4);
}

void CheckLatched() {
    PadState pad;
    pad.Update(State(), 100000);
    pad.latched = 0;
    pad.Update(State(0, 0, 0, 200), 100010);
    g_InputReport.ExpectInt("the right trigger pulled is pressed: RT", pad.latched, kPadRT);
    pad.latched = 0;
    g_InputReport.ExpectInt("  once", pad.latched, 0);
    pad.Update(State(0, -25000, 0, 200), 100020);
    g_InputReport.ExpectInt("the stick pushed left is LS Left", pad.latched, kPadStickLeft);
}

}  // namespace

int TestFrontEndInput(std::FILE* report) {
    if (!g_InputReport.Begin(report, "the front end's input", false)) return 0;
    CheckKeys();
    CheckPresses();
    CheckStick();
    CheckButtons();
    CheckFlying();
    CheckRelease();
    CheckKeyBindings();
    CheckPadBindings();
    CheckLatched();
    g_InputReport.ExpectBool("a key and a control have names",
                             KeyName(38) == u"Up" && KeyName(87) == u"W" && PadControlName(8) == u"RT", 1);
    return g_InputReport.failures;
}
