// The level select until its own screen lands: one row per catalogue level on the slab, the
// notice line, and play on accept. The flow reaches it through FrontEndControllers.h.
#include <memory>

#include "content/Catalogue.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "screens/SlabMenuScreen.h"

namespace {

CSlabMenuScreen g_select;

}  // namespace

CUIScreen* LevelSelectScreenObject() { return &g_select; }

void BuildLevelSelect(int32_t levelToFocus) {
    g_select.Clear();
    g_select.minFirstRowY = 0;
    g_select.title = u"Vorn 04 / Levels";
    g_select.heading.emplace_back(u"Choose a job");
    g_select.notice = LevelSelectNotice;
    Catalogue& catalogue = TheCatalogue();
    for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next) {
        const auto* level = static_cast<const CLevelObject*>(o);
        CTString best;
        if (level->bestTime >= 1 && level->bestTime <= 9998) best.Format(u"%.1fs", level->bestTime * 0.1);
        g_select.AddItem(level->number, level->name, best, 0);
    }
    g_select.prompts.push_back({kActionUp, kActionDown, u"Level"});
    g_select.prompts.push_back({kActionAccept, 0, u"Play"});
    g_select.prompts.push_back({kActionBack, 0, u"Back"});
    g_select.Build();
    if (levelToFocus == 0) {
        if (CLevelObject* known = catalogue.FindLevel(BackdropLevelKey.c_str())) levelToFocus = known->number;
        else levelToFocus = LastFlownLevel;
    }
    if (levelToFocus != 0) g_select.Focus(levelToFocus);
}

int32_t LevelSelectFocusedLevel() {
    const CUIWidget* focused = g_select.FocusedWidget();
    return focused && focused->id > 0 ? focused->id : 0;
}

void RaceGhostOfLevel(int32_t) {}

void OpenLevelTableFromSelect(int32_t level) {
    if (!FindLevelByNumber(level)) return;
    TableLevel = level;
    TableFromLevelSelect = 1;
    SetFrontEndState(kStateLevelTable);
}

CTString LevelModeLine(const CLevelObject& level) {
    CTString line(u"Race");
    if (level.coop) {
        const int32_t items = level.drums > 0 ? static_cast<int32_t>(level.drums) : 1;
        line.Format(u"Co-op / %d item%s", items, items >= 2 ? u"s" : u"");
    } else if (level.ships > 1) {
        line.Format(u"Race / %d starts", static_cast<int32_t>(level.ships));
    }
    return line;
}

void HandleLevelSelectOutcome(const UIOutcome& outcome) {
    if (outcome.kind == kOutcomeAccepted && outcome.id >= 1 && outcome.id <= 1000000) {
        RunFrontEndCommand(1, outcome.id);
    } else if (outcome.kind == kOutcomeBack) {
        RunFrontEndCommand(18, 0);
    }
}
