// Keys to actions, bindings, the controller's repeat, thresholds and discovery, key names.
#include <gtest/gtest.h>

#include "platform/GameController.h"
#include "platform/Keyboard.h"
#include "ui/InputMapping.h"
#include "ui/UIScreen.h"

namespace {

using plat::pad::PadReading;
namespace pb = plat::pad;

// Checks key mapping, bindings and controller state against made-up readings and millisecond times
// passed in as arguments, so repeats and timeouts need no waiting. Readings built here go straight
// into a PadState, whose queued actions are then drained and compared, or reach the shared ThePad
// through a fake reader and PollController. Times rise within a test, because repeats and searches
// are measured from earlier calls. Tests that use ThePad or the reader reset both at the start and
// the end, so nothing carries over to the next test.
PadReading Stick(int32_t x, int32_t y, uint16_t buttons = 0) {
    PadReading r;
    r.connected = true;
    r.stickX = static_cast<int16_t>(x);
    r.stickY = static_cast<int16_t>(y);
    r.buttons = buttons;
    return r;
}

// Empties the queue as it reads, so a check sees just the actions queued since the previous drain.
std::vector<int32_t> Drain(PadState& pad) {
    std::vector<int32_t> out;
    int32_t a = 0;
    while (pad.PopAction(a)) out.push_back(a);
    return out;
}

// Several keys share an action (13 and 32 both give 5), while 70 and 0 have none and must give 0.
TEST(InputKeys, FixedKeysMapToActions) {
    struct Case {
        int32_t vk, action;
    } cases[] = {{13, 5}, {32, 5}, {27, 6}, {33, 7}, {81, 7}, {34, 8}, {69, 8}, {37, 3}, {65, 3},
                 {38, 1}, {87, 1}, {39, 4}, {68, 4}, {40, 2}, {83, 2}, {88, 9}, {70, 0}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(ActionForKey(c.vk), c.action) << c.vk;
}

TEST(InputKeys, AssigningMovesACodeBetweenControls) {
    ControlBindings b;
    b.primary[kControlThrust] = 38;
    b.secondary[kControlThrust] = 87;
    b.primary[kControlTurnLeft] = 37;
    b.secondary[kControlTurnLeft] = 65;
    // 37 was turn left's primary. Thrust takes it, its old primary 38 moves down to secondary and
    // 87 drops out; turn left's 65 moves up to fill the gap, leaving 0 for an empty slot.
    b.Assign(kControlThrust, 37);
    EXPECT_EQ(b.primary[kControlThrust], 37);
    EXPECT_EQ(b.secondary[kControlThrust], 38);
    EXPECT_EQ(b.primary[kControlTurnLeft], 65);
    EXPECT_EQ(b.secondary[kControlTurnLeft], 0);
    b.Assign(kControlThrust, 38);  // its own secondary: the two swap
    EXPECT_EQ(b.primary[kControlThrust], 38);
    EXPECT_EQ(b.secondary[kControlThrust], 37);
    // Assigning the code that is already primary must change nothing; moving it down as well would
    // put 38 in both slots and lose 37.
    b.Assign(kControlThrust, 38);
    EXPECT_EQ(b.secondary[kControlThrust], 37);
    b.Assign(kControlGrapple, 37);  // taken off thrust's secondary
    EXPECT_EQ(b.secondary[kControlThrust], 0);
    EXPECT_EQ(b.primary[kControlGrapple], 37);
}

TEST(InputKeys, KeyBitsComeFromEitherBinding) {
    ControlBindings b;
    b.primary[kControlThrust] = 38;
    b.secondary[kControlTurnRight] = 68;
    // Static, so the lambda can read it without a capture.
    static int32_t down = 0;
    auto test = [](int32_t vk) { return vk == down; };
    down = 68;
    EXPECT_EQ(PollKeyBits(b, test), 1);
    down = 38;
    EXPECT_EQ(PollKeyBits(b, test), 4);
    // The test function now answers true for key 0, the value of an empty slot, so looking one up
    // would show as a set bit.
    down = 0;
    EXPECT_EQ(PollKeyBits(b, test), 0) << "an unbound control never asks for key 0";
}

TEST(InputKeys, NamesOfKeys) {
    EXPECT_EQ(KeyName(123), u"F12");
    EXPECT_EQ(KeyName(103), u"Num 7");
    EXPECT_EQ(KeyName(65), u"A");
    EXPECT_EQ(KeyName(33), u"PgUp");
    EXPECT_EQ(KeyName(0), u"");
    EXPECT_EQ(KeyName(27), u"Escape") << "the system's name";
    EXPECT_EQ(KeyName(188), u",");
    // A code with no name of its own falls back to its number.
    EXPECT_EQ(KeyName(7), u"Key 7");
    EXPECT_EQ(PadControlName(17), u"View");
    EXPECT_EQ(PadControlName(8), u"RT");
    EXPECT_EQ(PadControlName(19), u"");
    // One table both ways.
    EXPECT_EQ(plat::keys::VirtualKeyFromScancode(plat::keys::ScancodeFromVirtualKey(103)), 103);
    // The number pad's 7 and the top row's 7 are different keys and must not share a scan code.
    EXPECT_NE(plat::keys::ScancodeFromVirtualKey(103), plat::keys::ScancodeFromVirtualKey(55));
    EXPECT_EQ(plat::keys::VirtualKeyFromKeycode('\x1b'), 27);  // Escape's key code is its character
    EXPECT_EQ(plat::keys::VirtualKeyFromKeycode('q'), 81);
    EXPECT_EQ(plat::keys::VirtualKeyFromKeycode((1 << 30) | 58), 112);  // F1 by its scan code
    // The four UTF-8 bytes are one character outside the 16-bit range, so the expected text is
    // three units: the letter and a surrogate pair.
    EXPECT_EQ(plat::keys::TypedUnits("a\xF0\x9F\x98\x80"), u"a\U0001F600");
}

TEST(InputPad, ReadingsShiftTriggersAndNegateTheStick) {
    EXPECT_EQ(pb::TriggerFromAxis(32767), 255);
    // Seven bits are shifted away: 3967 / 128 is 30.99, cut to 30.
    EXPECT_EQ(pb::TriggerFromAxis(3967), 30);
    EXPECT_EQ(pb::TriggerFromAxis(0), 0);
    // Negating -32768 gives 32768, one more than 16 bits can hold, so the result stops at 32767.
    EXPECT_EQ(pb::StickYFromAxis(-32768), 32767);
    EXPECT_EQ(pb::StickYFromAxis(32767), -32767);
    EXPECT_EQ(pb::StickYFromAxis(1000), -1000);
}

TEST(InputPad, HeldStickRepeatsAfter400ThenEvery90NeverInBursts) {
    PadState pad;
    pad.connected = true;
    const int32_t down = -30000;
    pad.Update(Stick(0, down), 1000);
    EXPECT_EQ(Drain(pad), std::vector<int32_t>{kActionDown});
    pad.Update(Stick(0, down), 1399);
    EXPECT_TRUE(Drain(pad).empty());
    // The first repeat is due at 1000 + 400, the next 90 later at 1490; the polls one millisecond
    // before each must give nothing.
    pad.Update(Stick(0, down), 1400);
    EXPECT_EQ(Drain(pad).size(), 1u);
    pad.Update(Stick(0, down), 1489);
    EXPECT_TRUE(Drain(pad).empty());
    pad.Update(Stick(0, down), 1490);
    EXPECT_EQ(Drain(pad).size(), 1u);
    // Polls 300 ms apart: one action a poll.
    for (uint32_t t = 1790; t < 3000; t += 300) {
        // A 300 ms gap spans three repeat intervals, yet the missed ones are not made up.
        pad.Update(Stick(0, down), t);
        EXPECT_EQ(Drain(pad).size(), 1u) << t;
    }
    // Centring the stick ends the hold, so the push a millisecond later counts as new instead of
    // waiting for the next repeat.
    pad.Update(Stick(0, 0), 3100);
    pad.Update(Stick(0, down), 3101);
    EXPECT_EQ(Drain(pad).size(), 1u) << "released and pushed again: at once";
}

TEST(InputPad, StickThresholdsHaveHysteresis) {
    const int32_t full = 32767;
    struct Step {
        int32_t percent;
        bool navigating;
    };
    // 50 % from rest does not navigate; 70 % does and keeps on until below 40 %.
    const Step steps[] = {{50, false}, {70, true}, {50, true}, {41, true}, {39, false}, {50, false}, {61, true}};
    PadState pad;
    pad.connected = true;
    uint32_t t = 0;
    // 50 % comes up three times with different answers: off from rest, on after 70, off again
    // after 39. The result depends on the state the earlier steps left, so their order matters.
    for (const Step& s : steps) {
        pad.Update(Stick(full * s.percent / 100, 0), t += 10);
        EXPECT_EQ(pad.menuRight, s.navigating) << s.percent;
    }
    // The game's thresholds: 30 % on, 20 % off.
    ControlBindings b;
    b.primary[kControlTurnRight] = kPadStickRight;
    // A fresh state, so the menu's steps cannot affect the game's thresholds.
    PadState game;
    game.connected = true;
    const Step gameSteps[] = {{29, false}, {31, true}, {21, true}, {19, false}};
    for (const Step& s : gameSteps) {
        game.Update(Stick(full * s.percent / 100, 0), t += 10);
        EXPECT_EQ(game.GameBits(b), s.navigating ? 1 : 0) << s.percent;
    }
}

TEST(InputPad, ButtonsQueueActionsAndStartIsAccept) {
    PadState pad;
    pad.connected = true;
    pad.Update(Stick(0, 0, pb::kButtonStart | pb::kButtonLeftShoulder | pb::kButtonY), 10);
    // Y queues no menu action; it shows up only in the latch checked next.
    EXPECT_EQ(Drain(pad), (std::vector<int32_t>{kActionPageBack, kActionStart}));
    EXPECT_EQ(pad.latched, kPadY) << "Y comes before LB in the latch order";
    pad.Update(Stick(0, 0, pb::kButtonStart), 20);
    EXPECT_TRUE(Drain(pad).empty()) << "held is not pressed again";
    struct Screen : CUIScreen {
        int32_t accepted = 0;
        bool OnAction(int32_t action, UIOutcome&) override {
            accepted += action == kActionAccept;
            return true;
        }
    } screen;
    // Start is queued as an action of its own and becomes accept only when the screen acts on it.
    screen.Act(kActionStart);
    EXPECT_EQ(screen.accepted, 1);
    // The queue keeps at most 32.
    for (int32_t i = 0; i < 40; ++i) {
        pad.Update(Stick(0, 0, pb::kButtonA), 100 + i * 2);
        // The release makes the next pass a new press; a button kept down would queue a single
        // action.
        pad.Update(Stick(0, 0, 0), 101 + i * 2);
    }
    int32_t others = 0;
    // Taking the actions also empties the queue: the return value counts the accepts, and others
    // the remaining kinds.
    EXPECT_EQ(pad.TakeActions(kActionAccept, others), 32);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(pad.queued, 0);
}

// A controller for PollController, fed by the test.
PadReading g_Fake;
bool g_FakeThere = false;
int32_t g_Reads = 0;
// Answers for user 1 alone, so finding the controller proves the search goes past user 0. Refused
// calls are counted too, which lets a count of 0 prove that no search was made.
bool FakeReader(int32_t user, PadReading& r) {
    ++g_Reads;
    if (!g_FakeThere || user != 1) return false;
    r = g_Fake;
    return true;
}

TEST(InputPad, AControllerFoundWithAHeldButtonIgnoresItUntilReleased) {
    ThePad = PadState{};
    SetPadReader(FakeReader);
    g_FakeThere = true;
    g_Fake = Stick(0, 0, pb::kButtonA);
    ControlBindings b;
    b.primary[kControlGrapple] = kPadA;
    PollController(5000);
    ASSERT_TRUE(ThePad.connected);
    EXPECT_EQ(ThePad.user, 1);
    EXPECT_EQ(ThePad.queued, 0);
    EXPECT_EQ(ThePad.latched, 0);
    EXPECT_EQ(ThePad.GameBits(b), 0);
    PollController(5002);  // within 4 ms: nothing read
    PollController(5010);
    EXPECT_EQ(ThePad.queued, 0);
    // Only a poll that sees the button up ends the ignoring; the press at 5030 then both queues
    // accept and sets grapple's bit, 8.
    g_Fake.buttons = 0;
    PollController(5020);
    g_Fake.buttons = pb::kButtonA;
    PollController(5030);
    EXPECT_EQ(Drain(ThePad), std::vector<int32_t>{kActionAccept});
    EXPECT_EQ(ThePad.GameBits(b), 8);
    EXPECT_EQ(InputMode, kInputController);

    // Unplugged: cleared, and searched for again only after 2 s.
    g_FakeThere = false;
    PollController(5040);
    EXPECT_FALSE(ThePad.connected);
    EXPECT_EQ(ThePad.GameBits(b), 0);
    g_FakeThere = true;
    g_Reads = 0;
    // The loss was noticed at 5040, so the next search is due at 7040; at 6000 the reader must not
    // even be called, though the controller is back.
    PollController(6000);
    EXPECT_EQ(g_Reads, 0);
    EXPECT_FALSE(ThePad.connected);
    PollController(7040);
    EXPECT_TRUE(ThePad.connected);
    SetPadReader(nullptr);
    ThePad = PadState{};
}

TEST(InputPad, ThePlatformsControllerSupportWaitsForAPollThatMayStartIt) {
    ThePad = PadState{};
    SetPadReader(nullptr);
    // With false, a poll made before support has started must leave no trace, so the later poll at
    // 300 still counts as the first.
    PollController(100, false);
    PollController(200, false);
    EXPECT_FALSE(ThePad.polledOnce) << "nothing looked for, nothing read";
    PollController(300, true);
    EXPECT_TRUE(ThePad.polledOnce);
    EXPECT_EQ(ThePad.lastPoll, 300u);
    SetPadReader(nullptr);
    ThePad = PadState{};
}

}  // namespace
