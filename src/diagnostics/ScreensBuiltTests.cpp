#include "diagnostics/ScreensBuiltTests.h"

#include <cmath>
#include <string>

#include "content/Catalogue.h"
#include "diagnostics/SelfTestReport.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LevelTableController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/RecordsController.h"
#include "screens/RecordsScreen.h"
#include "screens/SlabMenuScreen.h"
#include "screens/TableScreen.h"

namespace {

SelfTestReport g_Report;

void Check(const char* sentence, bool value) { g_Report.ExpectBool(sentence, value ? 1 : 0, 1); }

// A level's world table from the sample: the player's own run set apart under the rest.
void WorldTableOfALevel() {
    const bool sample = WorldTableSample, tab = TableWorldTab;
    const int32_t level = TableLevel;
    WorldTableSample = true;
    TableWorldTab = true;
    const auto* first = static_cast<const CLevelObject*>(TheCatalogue().levels.GetHead());
    TableLevel = first ? first->number : 0;
    BuildLevelTable(0);
    bool ownApart = false;
    for (const TableRun& run : TableScreen.runs) ownApart = ownApart || (run.mine && run.gapAbove);
    Check("a level's world table, the player's own set apart", TableScreen.runs.size() >= 5 && ownApart &&
                                                                   !TableScreen.noteLines.empty() && TableScreen.tab == 1);
    WorldTableSample = sample;
    TableWorldTab = tab;
    TableLevel = level;
    TableScreen.ClearWidgets();
}

void RecordsOfEveryLevel() {
    const bool sample = RecordsSample;
    RecordsSample = true;
    BuildRecords(false);
    const CRecordsScreen& s = RecordsScreen;
    const int32_t levels = static_cast<int32_t>(TheCatalogue().levels.GetCount());
    int32_t flown = 0, firsts = 0, headers = 0;
    for (const RecordsItem& item : s.items) {
        flown += item.yourBest.empty() ? 0 : 1;
        firsts += item.worldFirst ? 1 : 0;
        headers += item.header ? 1 : 0;
    }
    CTString summary;
    summary.Format(u"%d of %d flown / %d world first%s", flown, levels, firsts, firsts == 1 ? u"" : u"s");
    Check("the records: every level, and the totals",
          levels > 0 && static_cast<int32_t>(s.items.size()) == levels && firsts >= 1 && headers >= 1 &&
              headers <= static_cast<int32_t>(TheCatalogue().packs.size()) && s.summary == summary.View() &&
              s.FocusedLevel() != 0);
    const CUIWidget* focused = s.FocusedWidget();
    BuildRecords(true);
    Check("  built again to keep, the focus where it was", focused != nullptr && s.FocusedWidget() == focused);
    RecordsSample = sample;
}

void MultiplayerWithALongNote() {
    const CTString note = MultiplayerNotice;
    MultiplayerNotice = u"The host is running version 1.1.115 and this is 1.1.112, built from different code";
    // A fresh menu on the design the mock-ups were drawn for, whatever the game last showed.
    MultiplayerMenuScreen.ClearWidgets();
    BuildMultiplayerMenu();
    CSlabMenuScreen& m = MultiplayerMenuScreen;
    m.Relayout(1280, 720);
    const CUIWidget* focused = m.FocusedWidget();
    Check("multiplayer: online first, a long note fits",
          m.items.size() == 7 && m.items.front().id == 27 && focused && focused->id == 27 &&
              m.GetFirstRowY() + 7 * m.GetRowPitch() <= 656 + 1e-9);
    MultiplayerNotice = note;
    MultiplayerMenuScreen.ClearWidgets();
}

}  // namespace

int TestFrontEndScreens(std::FILE* report, const CTString& serverBase) {
    // The levels online are not in this build: that section is absent.
    if (!report || !serverBase.IsEmpty()) return 0;
    if (!g_Report.Begin(report, "screens built through the game", false)) return 0;
    WorldTableOfALevel();
    RecordsOfEveryLevel();
    MultiplayerWithALongNote();
    g_Report.stream = nullptr;
    return g_Report.failures;
}
