// The result until its own screen lands: the headline, the time and the place on the slab, with
// Done and Fly it again.
#include "app/MainLoop.h"
#include "app/StandInServices.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "screens/SlabMenuScreen.h"

namespace {

CSlabMenuScreen g_result;

CLevelObject* RunLevel() { return TheCatalogue().FindLevel(LastRun.levelId.c_str()); }

}  // namespace

CUIScreen* ResultScreenObject() { return &g_result; }

void BuildRunOver() {
    g_result.Clear();
    g_result.minFirstRowY = 0;
    CLevelObject* level = RunLevel();
    if (level) g_result.title = level->name;
    if (LastRun.finished) {
        g_result.heading.emplace_back(LastRun.coop ? u"All items home" : u"Delivered");
        g_result.label = u"Time";
        g_result.value.Format(u"%.1fs", LastRun.tenths * 0.1);
        if (LastRunPlace == 1) g_result.tagline = u"A new best on this machine.";
        else if (LastRunPlace > 1) g_result.tagline.Format(u"Place %d on this machine's table.", LastRunPlace);
        else g_result.tagline = u"Not fast enough for this machine's table.";
    } else if (LastRun.beaten) {
        g_result.heading.emplace_back(u"Beaten");
        g_result.tagline.Format(u"%s was home first.", LastRun.winnerName.c_str());
    } else {
        g_result.heading.emplace_back(u"Out of time");
        g_result.tagline.Format(u"You had %d seconds.", LastRun.timeLimit);
    }
    g_result.AddItem(2, CTString(u"Done"), CTString(), 0);
    if (level && !NetplaySessionExists()) g_result.AddItem(3, CTString(u"Fly it again"), CTString(), 0);
    g_result.prompts.push_back({kActionUp, kActionDown, u"Select"});
    g_result.prompts.push_back({kActionAccept, 0, u"Confirm"});
    g_result.prompts.push_back({kActionBack, 0, u"Done"});
    g_result.Build();
    g_result.Focus(2);
}

void KeepTypedName(bool) {}

void ResultAction(int32_t choice) {
    KeepTypedName(true);
    CLevelObject* level = RunLevel();
    if (choice == 1 && level && !NetplaySessionExists()) {
        PlayChosenLevel(level->number);
        return;
    }
    if (choice == 2 && level && !NetplaySessionExists()) {
        OpenLevelTableFromSelect(level->number);
        return;
    }
    SetFrontEndState(NetplaySessionExists() ? kStateLobby : kStateLevelSelect);
}

void HandleResultOutcome(const UIOutcome& outcome) {
    if (outcome.kind == kOutcomeAccepted && outcome.id >= 2 && outcome.id <= 4) ResultAction(outcome.id - 2);
    else if (outcome.kind == kOutcomeBack) ResultAction(0);
}
