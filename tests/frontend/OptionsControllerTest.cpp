// The options in the flow: bindings taken from a key or a controller button with the swap rule,
// followed at once by the flown controls and kept across a restart; sliders that stop at their
// ends; the name kept; the settings saved whole when the options are left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "FlowTestSupport.h"
#include "app/FrontEndHook.h"
#include "app/Settings.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/OptionsController.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/SettingsStore.h"
#include "screens/OptionsScreen.h"
#include "ui/InputMapping.h"
#include "ui/UIWidgets.h"

namespace {

using namespace flow_test;

// Feeds screen outcomes, key codes and pad readings straight into the front end's handlers and
// checks what they leave in g_Settings and in the rows of OptionsScreen. Rebinding takes two
// steps: an accepted row starts a wait held in BindingWaitAction, and the next usable key or
// button ends it. Settings, input mode and pad are global, so the fixture saves or resets them
// around each test and starts from the default bindings. The last two tests go to disk, reading
// files back through new stores so that nothing remembered in memory can hide a bad save.
constexpr int32_t kVkA = 0x41, kVkW = 0x57, kVkUp = 0x26, kVkF = 0x46;

// Puts the flow on the options screen with known bindings, and undoes its changes before the base
// fixture tears down.
struct OptionsFlow : FlowTest {
    SettingsValues saved;
    int32_t savedMode = 0;
    void SetUp() override {
        FlowTest::SetUp();
        // Copies only the SettingsValues part; TearDown assigns back through the same base type,
        // so the rest of the Settings object is left alone.
        saved = g_Settings;
        savedMode = InputMode;
        ResetFrontEndFlow();
        ThePad = PadState();
        RestoreDefaults();
        // Entered last, once the defaults are in place for the screen to show.
        SetFrontEndState(kStateOptions);
    }
    void TearDown() override {
        ResetFrontEndFlow();
        static_cast<SettingsValues&>(g_Settings) = saved;
        InputMode = savedMode;
        ThePad = PadState();
        FlowTest::TearDown();
    }
    static void RestoreDefaults() {
        const ControlBindings keys = DefaultKeyBindings(), pads = DefaultPadBindings();
        for (int32_t a = 0; a < kBindingActions; ++a) {
            g_Settings.keyBindings[a][0] = keys.primary[a];
            g_Settings.keyBindings[a][1] = keys.secondary[a];
            g_Settings.padBindings[a][0] = pads.primary[a];
            g_Settings.padBindings[a][1] = pads.secondary[a];
        }
    }
    void Outcome(int32_t kind, int32_t id, int32_t step = 0) {
        HandleScreenOutcome(CurrentScreen(), UIOutcome{kind, id, step, 0});
    }
    // Rows are stored in action order, so an action number is also its index.
    const OptionEntry& Row(int32_t action) const { return OptionsScreen.bindings[static_cast<size_t>(action)]; }
};

TEST_F(OptionsFlow, AKeyTakenFromAnotherActionSwapsAndTheRowsFollow) {
    ASSERT_EQ(CurrentScreen(), &OptionsScreen);
    // Row ids are 100 plus the action: 100 is action 0, 103 is action 3.
    Outcome(kOutcomeAccepted, 100);  // rebind Thrust
    EXPECT_EQ(BindingWaitAction, 0);
    EXPECT_EQ(OptionsScreen.waitingIndex, 0);
    // Turn left starts with 0x25 and A. Thrust takes A as its primary and moves Up to its
    // secondary, dropping its old secondary, while Turn left keeps 0x25 and gets 0, meaning no
    // key, in the slot A left.
    EXPECT_TRUE(FrontEnd().BindingKey(kVkA, false));  // A belongs to Turn left
    EXPECT_EQ(BindingWaitAction, -1);
    EXPECT_EQ(g_Settings.keyBindings[0][0], kVkA);
    EXPECT_EQ(g_Settings.keyBindings[0][1], kVkUp) << "the old primary becomes the secondary";
    EXPECT_EQ(g_Settings.keyBindings[1][0], 0x25);
    EXPECT_EQ(g_Settings.keyBindings[1][1], 0) << "two actions never share a key";
    EXPECT_EQ(Row(0).keys[0], u"A");
    EXPECT_EQ(Row(1).keys[1], u"");
    EXPECT_FALSE(FrontEnd().BindingKey(kVkW, false)) << "no wait: the key goes to the screen";
}

TEST_F(OptionsFlow, TheWaitIgnoresRepeatsAndKeysThatAreNeverBoundAndEscCancels) {
    Outcome(kOutcomeAccepted, 103);
    // Only 13 is sent as a repeat; the others are fresh presses of keys that are refused, with 300
    // beyond the one-byte range of key codes. Each returns true, so the key is swallowed while the
    // wait goes on.
    for (int32_t vk : {13, 0x5B, 0x5C, 0x5D, 0x7A, 300}) {
        EXPECT_TRUE(FrontEnd().BindingKey(vk, vk == 13)) << vk;
        EXPECT_EQ(BindingWaitAction, 3) << vk;
    }
    EXPECT_TRUE(FrontEnd().BindingKey(27, false));
    EXPECT_EQ(BindingWaitAction, -1);
    EXPECT_EQ(g_Settings.keyBindings[3][0], 0x28);
    EXPECT_EQ(g_Settings.keyBindings[3][1], 0x53);
}

TEST_F(OptionsFlow, AControllerButtonBindsAndTheFlownControlsFollowAtOnce) {
    plat::pad::PadReading reading;
    reading.connected = true;
    // A connected pad with nothing held gives the starting point, so the thrust bit, 4, is clear
    // before anything is bound.
    ThePad.Update(reading, 1000);
    EXPECT_EQ(FrontEnd().PadGameBits() & 4, 0);
    Outcome(kOutcomeAccepted, 100);
    // Set directly, standing for a press that has just arrived, without a reading that holds the
    // trigger.
    ThePad.latched = kPadLT;  // the left trigger newly pressed
    EXPECT_TRUE(OptionsBindingPad());
    EXPECT_EQ(BindingWaitAction, -1);
    EXPECT_EQ(InputMode, kInputController);
    EXPECT_EQ(g_Settings.padBindings[0][0], kPadLT);
    EXPECT_EQ(g_Settings.padBindings[0][1], kPadRT);
    // Let go and press again: the flown ship's thrust is on the trigger.
    ThePad.Update(reading, 1100);
    reading.leftTrigger = 255;
    // The update before this one still had the trigger at 0, so going to 255 is a new press under
    // the new binding.
    ThePad.Update(reading, 1200);
    EXPECT_EQ(FrontEnd().PadGameBits() & 4, 4);
    // Start cancels and binds nothing.
    Outcome(kOutcomeAccepted, 101);
    ThePad.latched = kPadStart;
    EXPECT_TRUE(OptionsBindingPad());
    EXPECT_EQ(BindingWaitAction, -1);
    EXPECT_EQ(g_Settings.padBindings[1][0], kPadStickLeft);
}

TEST_F(OptionsFlow, SelectClearsTheBindingsOfTheDeviceInUseAndResetRestoresBoth) {
    InputMode = kInputController;
    // Select empties both slots of the row, but only in the table of the device named by
    // InputMode; the same action on the other device is untouched.
    Outcome(kOutcomeSelect, 102);
    EXPECT_EQ(g_Settings.padBindings[2][0], 0);
    EXPECT_EQ(g_Settings.padBindings[2][1], 0);
    EXPECT_EQ(g_Settings.keyBindings[2][0], 0x27) << "the keys stay";
    InputMode = kInputKeyboard;
    Outcome(kOutcomeSelect, 101);
    EXPECT_EQ(g_Settings.keyBindings[1][0], 0);
    EXPECT_EQ(g_Settings.padBindings[1][0], kPadStickLeft);
    EXPECT_EQ(Row(1).keys[0], u"");
    // Reset ignores the device in use: it brings back the key cleared in keyboard mode and the
    // button cleared in controller mode.
    Outcome(kOutcomeAccepted, 120);
    EXPECT_EQ(g_Settings.keyBindings[1][0], 0x25);
    EXPECT_EQ(g_Settings.padBindings[2][1], kPadDRight);
    EXPECT_TRUE(Row(4).fixed);
    EXPECT_EQ(Row(4).keys[0], u"Esc");
}

TEST_F(OptionsFlow, VolumesStopAtTheirEnds) {
    const struct {
        int32_t id, value, expected;
    } cases[] = {{2, 130, 100}, {2, -1, 0}, {2, 40, 40}, {4, 250, 100}, {4, -30, 0}};
    for (const auto& c : cases) {
        // The raw value is passed as the outcome's step, so the limit tested here is the
        // handler's: 130 is stored as 100 and -1 as 0. The widget's own limit is tested separately
        // below.
        Outcome(kOutcomeChanged, c.id, c.value);
        EXPECT_EQ(c.id == 2 ? g_Settings.soundVolume : g_Settings.musicVolume, c.expected) << c.id << " " << c.value;
    }
    // The slider itself stops at 100.
    OptionsScreen.Build(0);
    ASSERT_TRUE(OptionsScreen.Focus(2));
    auto* slider = dynamic_cast<CUISlider*>(OptionsScreen.WidgetById(2));
    ASSERT_NE(slider, nullptr);
    slider->value = 100;
    UIOutcome out;
    slider->Act(kActionRight, out);
    EXPECT_EQ(slider->value, 100);
}

TEST_F(OptionsFlow, LeavingWithAnEmptyNameKeepsAnonymousAndMovingOnKeepsItEmpty) {
    OptionsScreen.Build(3);
    auto* field = dynamic_cast<CUIField*>(OptionsScreen.WidgetById(kOptionName));
    ASSERT_NE(field, nullptr);
    field->text.clear();
    // Moving the focus stores the field's text as it stands, even empty; the fallback name is put
    // in only on leaving, so a player can clear the field and come back to it.
    Outcome(kOutcomeFocusMoved, 131);
    EXPECT_TRUE(g_Settings.userName.IsEmpty());
    Outcome(kOutcomeBack, 0);
    EXPECT_EQ(g_Settings.userName.View(), u"Anonymous");
    EXPECT_EQ(FrontEndState, kStateMainMenu);
}

TEST_F(OptionsFlow, LeavingSavesTheBindingAndARestartReadsItBack) {
    g_Settings.readOnly = 0;
    const std::u16string path = plat::SettingsStore::Instance().Path();
    Outcome(kOutcomeAccepted, 103);
    FrontEnd().BindingKey(kVkF, false);
    Outcome(kOutcomeChanged, 2, 30);
    Outcome(kOutcomeAccepted, kOptionBack);
    EXPECT_EQ(FrontEndState, kStateMainMenu);
    // A second store on the same path has to read the file, which shows that the values were
    // written and not just held by the shared store.
    plat::SettingsStore fresh(path);
    Settings restarted;
    restarted.Load(fresh, Wide(root / "scores.json"));
    EXPECT_EQ(restarted.keyBindings[3][0], kVkF);
    // The old primary 0x28 has moved to the second slot, and the old secondary 0x53 is gone.
    EXPECT_EQ(restarted.keyBindings[3][1], 0x28);
    EXPECT_EQ(restarted.soundVolume, 30);
    // Loading filled this local object's scores, which are released by hand here.
    restarted.scores.DeleteAll();
}

// A process killed again and again while it saves leaves a file that is whole: every binding
// from one save or every binding from the other, never a mixture.
TEST_F(OptionsFlow, AKillWhileSavingLeavesTheOldSettingsWhole) {
    const std::filesystem::path file = root / "kill" / "settings.json";
    {
        plat::SettingsStore store(plat::Utf8ToUtf16(file.string()));
        Settings first;
        for (auto& slots : first.keyBindings) slots[0] = slots[1] = 65;
        // One whole save exists before any child starts, so a child killed before its first save
        // still leaves a readable file.
        ASSERT_TRUE(first.SaveValues(store));
    }
    int32_t mixed = 0, unreadable = 0;
    // The delay before the kill grows from 2 ms in round 0 to 30.5 ms in round 19, so the kills
    // land at different points of the child's saving.
    for (int32_t round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            plat::SettingsStore store(plat::Utf8ToUtf16(file.string()));
            // The child never leaves this loop, so it cannot return into the test runner; it ends
            // only by the kill.
            for (int32_t n = 0;; ++n) {
                Settings s;
                // All slots of one save hold the same number, 65 or 66 in turn, so two different
                // numbers in one file prove a mixture.
                for (auto& slots : s.keyBindings) slots[0] = slots[1] = (n % 2) ? 66 : 65;
                s.SaveValues(store);
            }
        }
        ::usleep(static_cast<useconds_t>(2000 + 1500 * round));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Opened only after the child has been waited for, so nothing is writing the file any
        // more.
        plat::SettingsStore after(plat::Utf8ToUtf16(file.string()));
        std::set<uint32_t> seen;
        for (const char16_t* action : {u"Thrust", u"Left", u"Right", u"Grapple"}) {
            for (const char16_t* slot : {u"_1", u"_2"}) {
                uint32_t v = 0;
                // A missing value stays 0 and still goes into the set, so a file with some keys
                // lost counts as mixed as well as unreadable.
                if (!after.ReadNumber(std::u16string(u"Key_") + action + slot, v)) ++unreadable;
                seen.insert(v);
            }
        }
        // Eight values are read in a round; a whole file leaves exactly one distinct number.
        mixed += seen.size() > 1 ? 1 : 0;
    }
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(mixed, 0);
}

}  // namespace
