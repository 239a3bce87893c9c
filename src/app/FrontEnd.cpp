/*
 * Tracks which screen the game is on and turns that into lines to draw and keys to answer.
 * SetFrontEndState derives InPlay from the state; CurrentScreen and CurrentScreenLines then choose
 * by InPlay, RunPaused and the state, so the keys answered match the lines shown. FlyLevelNumber
 * is the way from a menu or result into a run: it loads the level, clears the notices and starts
 * it, or leaves the reason for the menu to show. PrepareLevelArt remembers whose art is loaded so
 * that levels of one pack share it.
 */
#include "app/FrontEnd.h"

#include <vector>

#include "app/Entry.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/GameView.h"
#include "app/MainWindow.h"
#include "content/Catalogue.h"
#include "content/DataFolders.h"
#include "platform/Text.h"
#include "platform/Clock.h"
#include "render/FontAtlas.h"
#include "world/LevelArt.h"
#include "world/World.h"

int32_t FrontEndState = kStateMainMenu;
uint32_t StateEnteredAt = 0;
// FlyLevelNumber writes and clears both slots together; the menu lines and the automatic first
// flight read slot 0.
CTString FrontEndNotice[2];
CTString MultiplayerNotice;
int32_t InPlay = 0;
int32_t RunPaused = 0;

namespace {

constexpr int32_t kVkReturn = 13;
constexpr int32_t kVkEscape = 27;
constexpr int32_t kVkSpace = 32;

int32_t g_artPack = -1;       // the pack whose art is on the plane, -1 none
bool g_autoStarted = false;   // the main menu flies the first level once by itself

// The first level of the built-in pack, else the first level of all.
CLevelObject* FirstLevel() {
    Catalogue& catalogue = TheCatalogue();
    for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next) {
        auto* level = static_cast<CLevelObject*>(o);
        if (plat::CmpNoCaseAscii16(catalogue.PackAt(level->pack).id.c_str(), kLevelsPackId) == 0) return level;
    }
    // An empty catalogue gives null here, which is why callers test the result before using it.
    return static_cast<CLevelObject*>(catalogue.levels.GetHead());
}

int32_t LevelCount() { return static_cast<int32_t>(TheCatalogue().levels.GetCount()); }

// The menus of this build: every menu state shows its notice and flies the first level on Enter.
class MenuScreen : public StandInScreen {
public:
    void Key(int32_t vk) override {
        if (vk == kVkReturn || vk == kVkSpace) {
            if (CLevelObject* level = FirstLevel()) FlyLevelNumber(level->number);
        } else if (vk == kVkEscape) {
            PostCloseMessage();
        }
    }
};

// The end of a run: that level again, the next one, or quit.
class ResultScreen : public StandInScreen {
public:
    void Key(int32_t vk) override {
        if (vk == kVkReturn || vk == kVkSpace || vk == 'R') {
            FlyLevelNumber(CurrentLevelNumber);
        } else if (vk == 'N') {
            // Level numbers count from 1, so the remainder is taken before adding one: of 5
            // levels, 4 leads to 5 and 5 wraps round to 1. ResultLines names the next level with
            // the same sum.
            FlyLevelNumber(CurrentLevelNumber % LevelCount() + 1);
        } else if (vk == kVkEscape) {
            PostCloseMessage();
        }
    }
};

// A paused run: Esc flies on, Q gives the run up.
class PauseScreen : public StandInScreen {
public:
    void Key(int32_t vk) override {
        if (vk == kVkEscape || vk == kVkReturn) ResumeRun();
        else if (vk == 'Q') CloseLevel(kStateMainMenu);
    }
};

MenuScreen g_menu;
ResultScreen g_result;
PauseScreen g_pause;

void AddLine(std::vector<StandInLine>& lines, const CTString& text, int32_t size, uint32_t colour) {
    lines.push_back({text, size, colour});
}

CTString LevelTitle(int32_t number) {
    // A number with no level gives an empty title, so the result text can be formatted without a
    // null check.
    CLevelObject* level = FindLevelByNumber(number);
    return level ? level->name : CTString(u"");
}

std::vector<StandInLine> MenuLines() {
    std::vector<StandInLine> lines;
    AddLine(lines, CTString(u"QUORVANE"), 0, 0xF8F6F4u);
    for (const CTString* notice : {&FrontEndNotice[0], &MultiplayerNotice}) {
        if (!notice->IsEmpty()) AddLine(lines, *notice, 1, 0x808AFFu);
    }
    CLevelObject* first = FirstLevel();
    CTString fly;
    fly.Format(u"ENTER  fly %s", first ? first->name.c_str() : u"(no level found)");
    AddLine(lines, fly, 1, 0xF8F6F4u);
    AddLine(lines, CTString(u"ESC  quit"), 1, 0xF8F6F4u);
    return lines;
}

std::vector<StandInLine> ResultLines() {
    std::vector<StandInLine> lines;
    CTString text;
    // A finished run is tested first, so its time is shown even if beaten is set too. The time is
    // kept in tenths: 123 reads as 12.3 seconds.
    if (LastRun.finished) text.Format(u"%s: %.1f SECONDS", LevelTitle(CurrentLevelNumber).c_str(), LastRun.tenths * 0.1);
    else if (LastRun.beaten) text.Format(u"%s won the race", LastRun.winnerName.c_str());
    else text.Format(u"%s: OUT OF TIME", LevelTitle(CurrentLevelNumber).c_str());
    AddLine(lines, text, 0, 0xF8F6F4u);
    if (LastRunPlace > 0) {
        CTString place;
        place.Format(u"Place %d in this machine's table", LastRunPlace);
        AddLine(lines, place, 1, 0x9AE38Fu);
    }
    CTString next;
    next.Format(u"N  next level: %s", LevelTitle(CurrentLevelNumber % LevelCount() + 1).c_str());
    AddLine(lines, CTString(u"ENTER or R  fly it again"), 1, 0xF8F6F4u);
    AddLine(lines, next, 1, 0xF8F6F4u);
    AddLine(lines, CTString(u"ESC  quit"), 1, 0xF8F6F4u);
    return lines;
}

std::vector<StandInLine> PauseLines() {
    std::vector<StandInLine> lines;
    AddLine(lines, CTString(u"PAUSED"), 0, 0xF8F6F4u);
    AddLine(lines, CTString(u"ESC  fly on"), 1, 0xF8F6F4u);
    AddLine(lines, CTString(u"Q  give the run up"), 1, 0xF8F6F4u);
    return lines;
}

}  // namespace

int32_t SetFrontEndState(int32_t state) {
    // Flying and the banner keep the HUD text; any other state clears it so the run's clock does
    // not linger over a menu.
    if (state != kStateFlying && state != kStateBanner) SetHudText(CTString());
    FrontEndState = state;
    StateEnteredAt = plat::TimeMs();
    InPlay = (state == kStateFlying || state == kStateBanner) ? 1 : 0;
    // A pause belongs to a run, so leaving play drops it; otherwise the next run would begin on
    // the pause screen.
    if (!InPlay) RunPaused = 0;
    // The result is drawn at once, not at the next tick. ResultLines reads LastRun and
    // LastRunPlace, so both must be filled in before this state is set. InPlay is already 0 here,
    // so the frame is presented without the catalogue.
    if (state == kStateResult) ShowStandInScreen(ResultLines());
    return state;
}

StandInScreen* CurrentScreen() {
    if (InPlay) return RunPaused ? &g_pause : nullptr;
    if (FrontEndState == kStateResult) return &g_result;
    return &g_menu;
}

std::vector<StandInLine> CurrentScreenLines() {
    // The tests run in the same order as in CurrentScreen and must change together with it.
    if (InPlay) return RunPaused ? PauseLines() : std::vector<StandInLine>();
    if (FrontEndState == kStateResult) return ResultLines();
    return MenuLines();
}

void FrontEndTick() {
    // The main menu of this build is the first level, flown at once the first time it shows.
    if (FrontEndState == kStateMainMenu && !g_autoStarted && CurrentLevelNumber == 0 &&
        FrontEndNotice[0].IsEmpty() && MultiplayerNotice.IsEmpty()) {
        // Set before the attempt, so a level that fails to load is not tried again on each tick;
        // the menu is drawn below instead, with the reason.
        g_autoStarted = true;
        if (CLevelObject* level = FirstLevel(); level && FlyLevelNumber(level->number)) return;
    }
    ShowStandInScreen(CurrentScreenLines());
}

void UpdateHudScreen() {
    CTString text;
    if (InPlay) {
        text.Format(u"%.1f    ESC pause    F12 quit", static_cast<int32_t>(g_RunClock.Tenths()) * 0.1);
    }
    SetHudText(text);
}

void PauseRun() {
    // Pausing outside a run or twice does nothing, so the menu mark and title change only with
    // RunPaused.
    if (!InPlay || RunPaused) return;
    RunPaused = 1;
    GameMenu().Check(kMenuPause, true);
    SetPausedTitle(true);
}

void ResumeRun() {
    if (!RunPaused) return;
    RunPaused = 0;
    GameMenu().Check(kMenuPause, false);
    SetPausedTitle(false);
    // The world must not make up the time spent paused.
    g_World.ResetClock();
}

const WorldFont* BannerTextFont(int32_t index) { return index == 0 ? &UiFont : &HudFont; }

void ShowStandInScreen(const std::vector<StandInLine>& lines) {
    PresentGameFrame(InPlay ? &TheCatalogue() : nullptr, lines);
}

bool PrepareLevelArt(const CLevelObject* level, CTString* why) {
    // Cleared first, so a reason left from an earlier call is not taken for this one's.
    if (why) why->Empty();
    if (!level) return false;
    Catalogue& catalogue = TheCatalogue();
    if (g_artPack == level->pack) return true;
    CTString artName;
    // Without packs there is no context to read from, so the loader is given null instead of a
    // reference into an empty list.
    const bool hasPacks = !catalogue.packs.empty();
    if (!LoadLevelArt(&catalogue.PackTilesetAt(level->pack), hasPacks ? &catalogue.PackAt(level->pack).context : nullptr,
                      artName, why)) {
        // After a failed load the earlier pack's art can no longer be counted on, so the next call
        // loads again even for that pack.
        g_artPack = -1;
        return false;
    }
    g_artPack = level->pack;
    return true;
}

// Makes the next PrepareLevelArt load afresh, even for the pack loaded last.
void ForgetLevelArt() { g_artPack = -1; }

bool FlyLevelNumber(int32_t number) {
    CLevelObject* level = FindLevelByNumber(number);
    CTString why;
    // On failure the state and CurrentLevelNumber are not set here, and an unknown number leaves
    // the earlier notices as they were.
    if (!level || !LoadLevelForFlight(level, &why)) {
        // The menu the player is left on says what kept the level from flying.
        if (!why.IsEmpty()) {
            FrontEndNotice[0] = why;
            FrontEndNotice[1] = why;
        }
        return false;
    }
    FrontEndNotice[0] = CTString();
    FrontEndNotice[1] = CTString();
    MultiplayerNotice = CTString();
    CurrentLevelNumber = level->number;
    StartLevel();
    // Success is judged by the state StartLevel leaves, not by the load alone; on false,
    // FrontEndTick goes on to draw the current screen.
    return FrontEndState == kStateFlying;
}

void ToggleFullScreen() {
    const bool on = !IsFullScreen();
    SetFullScreen(on);
    // The mark is read back from the window instead of taken from the request, so it stays right
    // if the switch did not happen.
    GameMenu().Check(kMenuFullScreen, IsFullScreen());
}
