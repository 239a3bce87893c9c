// A level's world table until its own screen lands: a notice and the way back.
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/ScreenOutcomes.h"
#include "screens/SlabMenuScreen.h"

namespace {

CSlabMenuScreen g_table;

}  // namespace

CUIScreen* LevelTableScreenObject() { return &g_table; }

void BuildLevelTable(uint32_t) {
    g_table.Clear();
    g_table.minFirstRowY = 0;
    g_table.heading.emplace_back(u"Table");
    g_table.notice = u"The level tables are not in this build yet.";
    g_table.AddItem(1000002, CTString(u"Back"), CTString(), 0);
    g_table.prompts.push_back({kActionBack, 0, u"Back"});
    g_table.Build();
}

void ClearLevelTableNote() {}
void UpdateLevelSelectWorldStanding() {}
void RequestLevelWorldTable(const CLevelObject&) {}
void PollTableResults() {}

void HandleLevelTableOutcome(const UIOutcome& outcome) {
    if ((outcome.kind == kOutcomeAccepted && outcome.id == 1000002) || outcome.kind == kOutcomeBack)
        RunFrontEndCommand(18, 0);
}
