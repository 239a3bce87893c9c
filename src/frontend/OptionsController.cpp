/*
 * Stands between the options screen and g_Settings: BuildOptions clears the screen and refills it,
 * and the outcomes that come back are written into the settings and applied at once.
 * BindingWaitAction holds the action whose binding is being chosen, or -1; while it is set,
 * OptionsBindingKey and OptionsBindingPad take the input, and a finished wait clears it and
 * rebuilds the screen. LeaveOptions stores the typed name, saves the settings and goes back either
 * to the pause menu or to the menus.
 */
#include "frontend/OptionsController.h"

#include <algorithm>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "audio/GameAudio.h"
#include "audio/SoundSet.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/InfoPagesController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/WorldTableQueue.h"
#include "online/Updater.h"
#include "platform/Diagnostics.h"
#include "platform/Keys.h"
#include "screens/OptionsScreen.h"
#include "screens/SlabMenuScreen.h"
#include "ui/InputMapping.h"

namespace {

using plat::kVkEscape;

struct HelpText {
    int32_t id;
    const char16_t* title;
    const char16_t* text;
};

// Ids 1 to 7 and 130 to 133 are the same numbers OptionChanged switches on, so a new option needs
// its id in both places.
const HelpText kHelp[] = {
    {1, u"Sound", u"The knocks, the thrust, the vents and every other sound the game makes. Off, it makes none."},
    {2, u"Sound volume",
     u"How loud the game's sounds are. Each change plays a knock at the new level, so you hear what you chose."},
    {3, u"Music", u"The music, which plays in the menus and is paused while a level is flown."},
    {4, u"Music volume", u"How loud the music is."},
    {5, u"Full screen", u"The whole display, the level scaled to fill it. F11, or Alt and Enter, does the same anywhere."},
    {6, u"Low detail",
     u"Fewer sparks in the exhaust, for a slower machine. A run remembers which it was flown at, so its ghost flies "
     u"the same."},
    {7, u"Show frame rate", u"How many frames a second the game is drawing, in the corner while a level is flown."},
    {100, u"Thrust", u"Pushes the ship forward. Enter, then the key or the controller's button to put on it."},
    {101, u"Turn left", u"Turns the ship to the left. Enter, then the key or the controller's button to put on it."},
    {102, u"Turn right", u"Turns the ship to the right. Enter, then the key or the controller's button to put on it."},
    {103, u"Grapple",
     u"Reaches ahead of the ship for the drum and hooks it to the rod. Enter, then the key or the controller's button "
     u"to put on it."},
    {120, u"Reset to defaults",
     u"Every key and button back to how the game came: the arrows and WASD, the right trigger, the stick and the "
     u"d-pad, and A."},
    {130, u"Name", u"What your runs are kept under on this machine's tables. Your name online is chosen in Multiplayer."},
    {131, u"Send runs to the world tables",
     u"A run that makes this machine's table is sent to be checked for the world's, under your name online."},
    {132, u"Check for updates",
     u"Asks the server at start whether a newer build is out. It sends the version and nothing else."},
    {133, u"Show hints",
     u"The hints at the foot of the screen: how to hook a drum, shown until you have hooked one, and where to tow it, "
     u"until you have brought one home. Each turns itself off once done; on again shows them again."},
};

ControlBindings KeysFromSettings() { return KeyBindingsOf(g_Settings); }

ControlBindings PadsFromSettings() {
    ControlBindings pads;
    for (int32_t a = 0; a < kBindingActions; ++a) {
        pads.primary[a] = g_Settings.padBindings[a][0];
        pads.secondary[a] = g_Settings.padBindings[a][1];
    }
    return pads;
}

// Writes the tables of both devices, so a caller that changed one passes the other as it stands.
// Slot 0 is the primary and slot 1 the secondary, as PadsFromSettings reads them.
void StoreBindings(const ControlBindings& keys, const ControlBindings& pads) {
    for (int32_t a = 0; a < kBindingActions; ++a) {
        g_Settings.keyBindings[a][0] = keys.primary[a];
        g_Settings.keyBindings[a][1] = keys.secondary[a];
        g_Settings.padBindings[a][0] = pads.primary[a];
        g_Settings.padBindings[a][1] = pads.secondary[a];
    }
}

void PlayAcceptSound() { PlayOutcomeSound(kOutcomeAccepted); }

// OptionsFollowFullScreen compares this text with the line on the screen to notice that the sound
// output has changed.
std::u16string SoundStatus() {
    if (!g_SoundSet) return u"Disabled";
    return std::u16string(g_SoundSet->Describe().View());
}

// Rows are appended, so the screen must come here with no bindings in it. The actions come first,
// in index order, then the two fixed rows.
void FillBindings(COptionsScreen& screen, const ControlBindings& keys, const ControlBindings& pads) {
    for (int32_t a = 0; a < kBindingActions; ++a) {
        OptionEntry entry;
        entry.label = kControlNames[a];
        entry.keys = {KeyName(keys.primary[a]), KeyName(keys.secondary[a])};
        entry.pads = {PadControlName(pads.primary[a]), PadControlName(pads.secondary[a])};
        screen.bindings.push_back(entry);
    }
    OptionEntry pause;
    pause.label = u"Pause";
    pause.keys = {u"Esc", u""};
    pause.pads = {u"Start", u""};
    // Pause has no slot in the binding tables, unlike the rows above; its texts are written here.
    pause.fixed = true;
    screen.bindings.push_back(pause);
    // C holds the view while flying; put on a control, it flies the ship and this row says which
    // key holds the view instead.
    OptionEntry view;
    view.label = u"Hold the view";
    const int32_t key = ViewHoldKeyOf(keys);
    // With no key to hold the view (0) the cell stays blank, and KeyName is not asked.
    view.keys = {key != 0 ? KeyName(key) : std::u16string(), u""};
    view.pads = {u"", u""};
    view.fixed = true;
    screen.bindings.push_back(view);
}

// The wait is cleared before the rebuild because BuildOptions copies BindingWaitAction into the
// screen; the other way round, the screen would still be told that a binding waits.
void EndWait() {
    BindingWaitAction = -1;
    PlayAcceptSound();
    BuildOptions(-1);
}

void LeaveOptions() {
    // The name must reach the settings before the save below, or the file would keep the old one.
    SaveTypedName(true);
    BindingWaitAction = -1;
    SaveSettingsOnLeaving();
    // Over the pause only the overlay is swapped back, with the focus on item 17, the command that
    // opened the options. From the menus, command 18 does the leaving.
    if (OptionsOverPause) {
        OptionsOverPause = 0;
        OverlayScreen = &PauseMenuScreen;
        PauseMenuScreen.Focus(17);
    } else {
        RunFrontEndCommand(18, 0);
    }
}

}  // namespace

CUIScreen* OptionsScreenObject() { return &OptionsScreen; }

// OptionsOverPause alone is not enough: the level must also be in play and paused, so a flag still
// set outside a pause does not count as shown.
bool OptionsShown() { return FrontEndState == kStateOptions || (OptionsOverPause && RunPaused && InPlay); }

void BuildOptions(int32_t tab) {
    COptionsScreen& screen = OptionsScreen;
    screen.Clear();
    ControlBindings keys = KeysFromSettings();
    ControlBindings pads = PadsFromSettings();
    if (UISampleData) {
        screen.soundOn = true;
        screen.musicOn = false;
        screen.soundVolume = 70;
        screen.musicVolume = 40;
        screen.audioStatus = u"48000 Hz, 2 channels, 480-frame period, about 30 ms";
        screen.fullScreen = false;
        screen.lowDetail = false;
        screen.showFrameRate = true;
        screen.playerName = u"Bea";
        screen.sendRuns = true;
        screen.checkUpdates = true;
        screen.showHints = true;
        screen.padStatus = u"None connected";
        // Drops the bindings read from the settings above, so the sample rows show the defaults
        // whatever the player has chosen.
        keys = DefaultKeyBindings();
        pads = DefaultPadBindings();
    } else {
        screen.soundOn = g_Settings.soundEnabled != 0;
        screen.soundVolume = g_Settings.soundVolume;
        screen.musicOn = g_Settings.musicEnabled != 0;
        screen.musicVolume = g_Settings.musicVolume;
        screen.audioStatus = SoundStatus();
        screen.fullScreen = IsFullScreen();
        screen.lowDetail = g_Settings.lowDetail != 0;
        screen.showFrameRate = g_Settings.showFrameRate != 0;
        screen.playerName = std::u16string(g_Settings.userName.View());
        screen.sendRuns = g_Settings.sendScores != 0;
        screen.checkUpdates = g_Settings.checkForUpdates != 0;
        // One switch stands for two settings. With the grapple hint done and the tow hint still on
        // it shows as on, and switching it either way sets both alike in OptionChanged.
        screen.showHints = g_Settings.hintGrapple != 0 || g_Settings.hintTow != 0;
        screen.padStatus = ThePad.connected ? u"Connected" : u"None connected";
    }
    screen.nameLimit = static_cast<int32_t>(kPlayerNameLimit);
    FillBindings(screen, keys, pads);
    for (const HelpText& h : kHelp) screen.help.push_back(LabelValue{h.id, h.title, h.text, false});
    screen.waitingText =
        u"Press the key, or the controller's button, to put on it. Escape, or Start on a controller, cancels.";
    screen.waitingIndex = BindingWaitAction;
    const bool overPause = OptionsOverPause != 0;
    // Over the pause a run is under way, and a run remembers the detail it was flown at, so the
    // switch is locked until the options are opened from the menus.
    screen.lowDetailLocked = overPause;
    screen.SetTint(overPause ? 0x78000000 : 0x50000000);
    screen.SetViewShiftX(overPause ? 0.0 : 330.0);
    screen.Build(tab);
}

void OptionChanged(int32_t id, int32_t value) {
    // Switches use v, which turns any non-zero value into 1. The two volumes use value itself,
    // clamped to 0..100, so 130 is stored as 100.
    const int32_t v = value != 0 ? 1 : 0;
    switch (id) {
        case 1:
            g_Settings.soundEnabled = v;
            if (g_SoundSet) {
                OpenGameSound(true, v != 0, g_Settings.soundVolume);
                ReloadFlownPackSounds();
                // Read after the reopening so that it describes the new output. What changes
                // later, as the output starts, is picked up by OptionsFollowFullScreen.
                OptionsScreen.audioStatus = SoundStatus();
            }
            break;
        case 2:
            g_Settings.soundVolume = std::clamp(value, 0, 100);
            if (g_SoundSet) {
                // The volume is set before the knock, so the knock is heard at the new level. With
                // sound off, no mixer or no sound 4 loaded, the volume changes silently.
                g_SoundSet->SetMasterVolume(g_Settings.soundVolume);
                if (g_SoundSet->enabled && g_SoundSet->mixer && g_SoundSet->SoundFor(4)) g_SoundSet->Play(4, 0, 0, 0, 0, 0);
            }
            break;
        case 3:
            g_Settings.musicEnabled = v;
            SwitchMenuMusic(v != 0);
            break;
        case 4:
            g_Settings.musicVolume = std::clamp(value, 0, 100);
            SetMenuMusicVolume(g_Settings.musicVolume);
            break;
        case 5:
            // ToggleFullScreen flips whatever it finds, so it is called only when the wanted state
            // differs from the window's. The setting is then read back from the window, and a
            // switch that did not take is not stored as done.
            if ((v != 0) != IsFullScreen()) {
                ToggleFullScreen();
                g_Settings.fullScreen = IsFullScreen() ? 1 : 0;
            }
            break;
        case 6: g_Settings.lowDetail = v; break;
        case 7: g_Settings.showFrameRate = v; break;
        case 130: SaveTypedName(true); break;
        case 131:
            g_Settings.sendScores = v;
            ConfigureScoresClient();
            break;
        case 132:
            g_Settings.checkForUpdates = v;
            // Turning the switch on starts a check now, unless a release is already known or a
            // check is running. Turning it off only stores the setting.
            if (v && !TheUpdater().HasRelease() && TheUpdater().Phase() != kUpdateChecking) StartBackgroundChecksNow();
            break;
        case 133:
            g_Settings.hintGrapple = v;
            g_Settings.hintTow = v;
            break;
        default: break;
    }
}

void SaveTypedName(bool leaving) {
    if (UISampleData) return;
    const CTString text = KeptName(CTString(std::u16string_view(OptionsScreen.TypedName())));
    // The test is on the name as KeptName returns it. While typing, an empty name is stored as it
    // is; only on leaving does it fall through to the replacement below.
    if (!leaving || !text.IsEmpty()) {
        if (text.GetLength() == g_Settings.userName.GetLength() && text.View() == g_Settings.userName.View()) return;
        g_Settings.userName = text;
        return;
    }
    g_Settings.userName = u"Anonymous";
    // The rebuild puts the replacement name into the field, which would otherwise stay empty.
    BuildOptions(-1);
}

void SaveSettingsOnLeaving() {
    if (UISampleData) return;
    // A failed save is only logged: the changes stay in g_Settings and the screen is left all the
    // same.
    if (!g_Settings.SaveValues()) plat::LogLine(u"the settings could not be saved; the old ones are kept");
}

void HandleOptionsOutcome(const UIOutcome& outcome) {
    // Binding rows are numbered from kOptionFirstBinding in action order, so that id plus 2 means
    // action 2.
    const bool binding = outcome.id >= kOptionFirstBinding && outcome.id < kOptionFirstBinding + kBindingActions;
    if (outcome.kind == kOutcomePage) {
        OptionsScreen.StepTab(outcome.step);
    } else if (outcome.kind == kOutcomeChanged) {
        OptionChanged(outcome.id, outcome.step);
    } else if (outcome.kind == kOutcomeAccepted && binding) {
        BindingWaitAction = outcome.id - kOptionFirstBinding;
        // Forgets what the controller has latched; else the press that chose this row could be
        // taken by OptionsBindingPad as the new binding.
        ThePad.latched = 0;
        ThePad.Release();
        BuildOptions(-1);
    } else if (outcome.kind == kOutcomeAccepted && outcome.id == kOptionReset) {
        StoreBindings(DefaultKeyBindings(), DefaultPadBindings());
        BuildOptions(-1);
    } else if ((outcome.kind == kOutcomeAccepted && outcome.id == kOptionBack) || outcome.kind == kOutcomeBack) {
        LeaveOptions();
        return;
    } else if (outcome.kind == kOutcomeSelect && binding) {
        const int32_t a = outcome.id - kOptionFirstBinding;
        // Points at the table of the device in use. Both slots of the action are emptied, and the
        // other device's bindings stay.
        int32_t(*table)[kBindingSlots] = InputMode == kInputController ? g_Settings.padBindings : g_Settings.keyBindings;
        table[a][0] = 0;
        table[a][1] = 0;
        BuildOptions(-1);
    } else {
        // Any other outcome may follow an edit of the name, so the field is stored, with leaving
        // false so that an empty one is not replaced in the middle of typing.
        SaveTypedName(false);
    }
    if (OptionsShown()) OptionsScreen.UpdatePrompts();
}

void OpenOptionsOverPause() {
    // Must be set before BuildOptions, which reads it for the tint, the shift and the low-detail
    // lock.
    OptionsOverPause = 1;
    BindingWaitAction = -1;
    BuildOptions(-1);
    OverlayScreen = &OptionsScreen;
}

bool OptionsBindingKey(int32_t virtualKey, bool repeat) {
    if (!OptionsShown() || BindingWaitAction < 0 || BindingWaitAction >= kBindingActions) return false;
    // Swallowed while the wait goes on: a key still held from choosing the row, such as Enter,
    // repeats and must not bind itself.
    if (repeat || virtualKey > 255) return true;
    if (virtualKey == kVkEscape) {
        InputMode = kInputKeyboard;
        EndWait();
        return true;
    }
    ControlBindings keys = KeysFromSettings();
    // A key that BindKey refuses is swallowed too, and the wait stays open for another.
    if (!BindKey(keys, BindingWaitAction, virtualKey)) return true;
    StoreBindings(keys, PadsFromSettings());
    InputMode = kInputKeyboard;
    EndWait();
    return true;
}

bool OptionsBindingPad() {
    if (!OptionsShown() || BindingWaitAction < 0 || BindingWaitAction >= kBindingActions) return false;
    const int32_t control = ThePad.latched;
    ThePad.latched = 0;
    int32_t action = 0;
    // Empties the queued menu actions, at most 16 a frame, so that presses made during the wait do
    // not move the menu afterwards.
    for (int32_t n = 0; n < 16 && ThePad.PopAction(action); ++n) {
    }
    if (control == 0) return true;
    InputMode = kInputController;
    // View and Start end the wait with the bindings untouched. So does a control BindPadControl
    // refuses, unlike a refused key, which leaves the wait open.
    if (control != kPadView && control != kPadStart) {
        ControlBindings pads = PadsFromSettings();
        if (BindPadControl(pads, BindingWaitAction, control)) StoreBindings(KeysFromSettings(), pads);
    }
    ThePad.Release();
    EndWait();
    return true;
}

// Unlike EndWait, this plays no sound.
bool CancelBindingWait() {
    if (!OptionsShown() || BindingWaitAction < 0) return false;
    BindingWaitAction = -1;
    BuildOptions(-1);
    return true;
}

void OptionsFollowFullScreen() {
    if (!OptionsShown() || UISampleData) return;
    // Full screen can be switched by F11 without passing through this screen, so the window is
    // compared with what was last built, and the rebuild is done only on a difference.
    if (OptionsScreen.fullScreen != IsFullScreen()) BuildOptions(-1);
    // The sound output starts on its own thread: its line follows it while the screen shows.
    if (std::u16string status = SoundStatus(); status != OptionsScreen.audioStatus) OptionsScreen.audioStatus = std::move(status);
}
