/*
 * Fills the run-over screen from LastRun, LastRunPlace and this machine's score table, and carries
 * out what the player does there. BuildRunOver clears the screen, sets its texts, table lines and
 * buttons, and builds it. HandleResultOutcome then takes the screen's outcomes: a name goes
 * through KeepTypedName into the settings and the placed run, a choice through ResultAction to
 * another state. KeepTypedName changes memory alone, so SaveSettingsAndScores has to follow it for
 * the name to reach the disk. A run without a place and sample data skip both.
 */
#include "frontend/ResultController.h"

#include <algorithm>

#include "app/HighScoreTable.h"
#include "app/MainLoop.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "foundation/BuildVersion.h"
#include "foundation/PlayerNotices.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/LevelFacts.h"
#include "frontend/LevelTableController.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "screens/RunOverScreen.h"
#include "net/NetplaySession.h"

bool ResultSampleData = false;

namespace {

constexpr int32_t kLinesAround = 5;

CLevelObject* LevelOfLastRun() {
    return LastRun.levelId.IsEmpty() ? nullptr : TheCatalogue().FindLevel(LastRun.levelId.c_str());
}

std::u16string Tenths(int32_t tenths) { return plat::FormatW(u"%.1fs", tenths * 0.1); }

void HeadlineAndDetail(CRunOverScreen& screen, const CLevelObject* level) {
    if (LastRun.finished) {
        screen.headline = LastRun.coop ? u"All items home" : u"Delivered";
        screen.timeText = Tenths(LastRun.tenths);
        // The order matters: a time of zero or less is ruled out before the place is looked at,
        // and the level's best is quoted only for a run that got no place.
        if (LastRun.tenths <= 0) screen.detail = u"Not kept: the drum was home at once.";
        else if (LastRunPlace == 1) screen.detail = u"A new best on this machine.";
        else if (LastRunPlace >= 2)
            screen.detail = plat::FormatW(u"%d%s on this machine's table.", LastRunPlace, OrdinalSuffix(LastRunPlace));
        else if (level && level->HasBest())
            screen.detail = plat::FormatW(u"Your best here is %.1fs.", level->bestTime * 0.1);
        else screen.detail = u"Not fast enough for this machine's table.";
    } else if (LastRun.beaten) {
        screen.headline = u"Beaten";
        screen.timeText = Tenths(LastRun.tenths);
        screen.detail = plat::FormatW(u"%s was home first.", LastRun.winnerName.c_str());
    } else {
        screen.headline = u"Out of time";
        screen.detail = plat::FormatW(u"You had %d seconds.", LastRun.timeLimit);
    }
}

void TableLines(CRunOverScreen& screen) {
    if (ResultSampleData) {
        static const char16_t* const kNames[4] = {u"Bea", u"Kit", u"Joan", u"Mallory"};
        static const char16_t* const kTimes[4] = {u"26.7s", u"27.3s", u"31.0s", u"35.8s"};
        for (int32_t i = 0; i < 4; ++i) screen.lines.push_back({i + 1, kNames[i], kTimes[i], i + 1 == LastRunPlace});
        screen.nameText = u"Bea";
        screen.worldNote = u"Sent to be checked for the world table.";
        return;
    }
    MergeScoreLevels(g_Settings.scores, LastRun.key);
    CHighScoreLevel* entry = FindScoreLevel(g_Settings.scores, LastRun.key, nullptr);
    const int32_t count = entry ? entry->RunCount() : 0;
    // The window puts the placed run in its middle row where it can. Place 8 of 20 starts at index
    // 5 and shows places 6 to 10; place 20 would start at 17 and is pulled back to 15; place 1
    // gives -2 and is raised to 0. With fewer than five runs the start is 0 and the loop ends at
    // count, which also keeps a null entry from being read.
    int32_t first = LastRunPlace > 0 ? LastRunPlace - 3 : 0;
    first = std::max(0, std::min(first, count - kLinesAround));
    for (int32_t i = first; i < first + kLinesAround && i < count; ++i) {
        const CHighScoreObject* run = entry->RunAt(i);
        LabelValue line;
        line.id = i + 1;
        line.highlight = line.id == LastRunPlace;
        line.value = Tenths(static_cast<int32_t>(run->time));
        line.label = JoinTeamNames(run->name.IsEmpty() ? CTString(u"(nobody)") : run->name, run->team).View();
        if (line.highlight && !run->team.empty())
            screen.teamNote = plat::FormatW(u"+%d", static_cast<int32_t>(run->team.size()));
        screen.lines.push_back(line);
    }
    screen.nameText = g_Settings.userName.View();
    screen.worldNote = RunWorldLine().View();
}

// A save of this run that was refused is said here, where the player is, rather than on the next
// menu: the run is lost at the quit unless a later save gets through.
void ShowSaveRefusal(CRunOverScreen& screen) {
    const CTString& refusal = g_Settings.ScoresRefusal();
    screen.notice = refusal.View();
    if (!refusal.IsEmpty()) WithdrawPlayerNotice(refusal);
}

// The settings and the table as they stand, written, or kept beside the files while another copy
// holds their folders.
void SaveSettingsAndScores() {
    // The scores are saved even when the values are refused. A refusal of the scores is read
    // afterwards from ScoresRefusal, by ShowSaveRefusal.
    if (!g_Settings.SaveValues()) plat::LogLine(u"the settings could not be saved; the old ones are kept");
    g_Settings.SaveScores(ScoresFilePath());
}

}  // namespace

void BuildRunOver() {
    CRunOverScreen& screen = RunOverScreen;
    screen.Clear();
    const CLevelObject* level = LevelOfLastRun();
    if (level) {
        screen.title = PackNameOf(*level) + u" / " + std::u16string(level->name.View());
    }
    HeadlineAndDetail(screen, level);
    screen.tableHeading = u"This machine";
    screen.nameLimit = static_cast<int32_t>(kPlayerNameLimit);
    TableLines(screen);
    ResultCounter = TheScoreService().ChangeCount();
    screen.nameFieldShown = LastRunPlace > 0;
    // ResultAction makes the same test, so the two have to change together.
    screen.offerFlyAgain = screen.offerWorldTable = !NetplaySessionExists() && level != nullptr;
    screen.editingPrompts = {{5, 0, u"Keep the name"}};
    screen.prompts = {{3, 4, u"Select"}, {5, 0, u"Confirm"}, {6, 0, u"Done"}};
    if (LastRunPlace > 0 && !ResultSampleData) ShowSaveRefusal(screen);
    screen.Build();
}

// Puts the typed name into the settings and the placed run. While the player types, an unchanged
// name returns early and an empty one is kept empty; on leaving, the name is written to the run
// even if the settings already hold it.
void KeepTypedName(bool leaving) {
    CRunOverScreen& screen = RunOverScreen;
    if (!screen.nameFieldShown || LastRunPlace <= 0 || ResultSampleData) return;
    CTString name = KeptName(CTString(screen.Text()));
    if (leaving && name.IsEmpty()) name = u"Anonymous";
    else if (!leaving && name == g_Settings.userName) return;
    g_Settings.userName = name;
    SetRunName(g_Settings.scores, PlacedRunKey, LastRunPlace, name);
    RefreshBestScores();
    // The field shows the name as it is kept: "Anonymous" for none, no spaces at its ends.
    if (leaving && FrontEndState == kStateResult && screen.Text() != name.View()) {
        screen.nameText = name.View();
        screen.nameEditing = false;
        screen.Build();
    }
}

void LeaveResultScreen() {
    // The same guard as in KeepTypedName, so that a run with no name to keep causes no save.
    if (!RunOverScreen.nameFieldShown || LastRunPlace <= 0 || ResultSampleData) return;
    KeepTypedName(true);
    // A save refused on the screen is tried again.
    SaveSettingsAndScores();
}

void ResultAction(int32_t choice) {
    // Kept first, because the choices below lead away from the screen that holds the text.
    KeepTypedName(true);
    const CLevelObject* level = LevelOfLastRun();
    // With no level, or in a netplay session, the two special choices fall through and act as
    // Done.
    if (level && !NetplaySessionExists()) {
        if (choice == kResultChoiceFlyAgain) {
            PlayChosenLevel(level->number);
            return;
        }
        if (choice == kResultChoiceWorldTable) {
            OpenLevelTableFromSelect(level->number);
            return;
        }
    }
    SetFrontEndState(NetplaySessionExists() ? kStateLobby : kStateLevelSelect);
}

CUIScreen* ResultScreenObject() { return &RunOverScreen; }

void HandleResultOutcome(const UIOutcome& outcome) {
    if (outcome.kind == kOutcomeChanged && outcome.id == kResultNameField) {
        KeepTypedName(true);
        // The name the screen now shows as kept is on the disk: a game killed here keeps it.
        if (RunOverScreen.nameFieldShown && LastRunPlace > 0 && !ResultSampleData) {
            SaveSettingsAndScores();
            ShowSaveRefusal(RunOverScreen);
        }
        if (FrontEndState == kStateResult) RunOverScreen.Focus(kResultDone);
    } else if (outcome.kind == kOutcomeAccepted && outcome.id >= kResultDone && outcome.id <= kResultWorldTable) {
        // The widget ids from kResultDone to kResultWorldTable must run in the order of the
        // kResultChoice constants: the subtraction turns the first into 0, which is Done.
        ResultAction(outcome.id - kResultDone);
    } else if (outcome.kind == kOutcomeBack) {
        ResultAction(kResultChoiceDone);
    } else {
        KeepTypedName(false);
    }
    // ResultAction may have moved on to another state, whose prompts are not this screen's to set.
    if (FrontEndState == kStateResult) RunOverScreen.SyncPrompts();
}
