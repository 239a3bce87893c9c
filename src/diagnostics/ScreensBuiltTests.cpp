/*
 * Builds the front-end screens through the game's own builders and checks the rows, captions and
 * focus that come out. The screens, the sample switches and the session slot are globals the game
 * uses too, so the checks save what they change, build, look, and put it back. A builder called
 * with false sets the focus afresh, and with true has to keep it where it was. Given a server
 * address only the online library is checked, against that server; otherwise the checks on sample
 * data run one after another, all writing to one report.
 */
#include "diagnostics/ScreensBuiltTests.h"

#include <cmath>
#include <string>
#include <vector>

#include "content/Catalogue.h"
#include "diagnostics/ScreenMockups.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestWait.h"
#include "foundation/PlayerNotices.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/LevelTableController.h"
#include "frontend/LibraryController.h"
#include "frontend/LobbyController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/RecordsController.h"
#include "frontend/RoomsController.h"
#include "net/Lockstep.h"
#include "net/LoopbackHub.h"
#include "net/NetplaySession.h"
#include "online/PackRepository.h"
#include "platform/Clock.h"
#include "screens/FieldScreen.h"
#include "screens/LibraryScreen.h"
#include "screens/LobbyScreen.h"
#include "screens/RecordsScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/SlabMenuScreen.h"
#include "screens/TableScreen.h"
#include "ui/UIWidgets.h"

namespace {

// Shared by every check. The stream belongs to the caller, so the entry point sets it to null
// before it hands back the failures, and no pointer to a file that may since be closed is kept.
SelfTestReport g_ScreensBuiltReport;

// One sentence often covers several joined conditions, so a failure says which check broke but not
// which part of it.
void Check(const char* sentence, bool value) { g_ScreensBuiltReport.ExpectBool(sentence, value ? 1 : 0, 1); }

// A line that offers nothing to do with its pack: no fetch, update or second try.
bool OffersNothing(const LibraryItem& item) {
    // Whole texts are compared, so a pack on its way, with canFetch false and the action Fetching,
    // counts as offering nothing too.
    return !item.canFetch && item.actionText != u"Fetch" && item.actionText != u"Update" && item.actionText != u"Try again";
}

// Needs every pack the server lists to be installed already. The catalogue is reloaded first, so
// that packs put on disk since it was last read are counted.
void LevelsOnlineWithEveryPackHere(const CTString& serverBase) {
    ReloadCatalogue();
    PackRepository& repository = ThePackRepository();
    // Read before Refresh: taken afterwards it might already include the new answer, and the wait
    // would look for another. Counting answers also notices one that lists the same packs as
    // before.
    const int32_t answersBefore = repository.Snapshot().answers;
    repository.Refresh(serverBase);
    WaitUntil([&] { return repository.Snapshot().answers != answersBefore; });
    BuildLibrary(false);
    const CLibraryScreen& s = LibraryScreen;
    int32_t here = 0;
    for (const LibraryItem& item : s.items) here += OffersNothing(item) ? 1 : 0;
    const CUIWidget* fetch = s.WidgetById(kLibraryFetch);
    // here > 0 comes first on purpose. It fails the check when no list arrived, and it stops
    // front() from being called on an empty list.
    const bool pass = here > 0 && here == static_cast<int32_t>(s.items.size()) && s.FocusedPack() == s.items.front().id &&
                      fetch && !fetch->enabled;
    g_ScreensBuiltReport.Printf(
        "  [%s] %d pack(s) listed, every one here: the focus on the first, its card offering nothing\n",
        pass ? "PASS" : "FAIL", here);
    LibraryScreen.Focus(kLibraryBack);
    BuildLibrary(true);
    Check("  built again, Back keeps the focus", FocusedId(LibraryScreen) == kLibraryBack);
    repository.Stop();
    repository.Resume();  // the game's repository, which the program goes on using after the check
    LibraryScreen.ClearWidgets();
}

// Three builds: afresh from the sample, again with the focus to be kept, and with the sample off.
// The last expects an empty list, so it holds only while the repository has no packs to show.
void LevelsOnlineFromTheSample() {
    const bool sample = SampleLibrary;
    SampleLibrary = true;
    BuildLibrary(false);
    CLibraryScreen& s = LibraryScreen;
    const LibraryItem* focused = FocusedLibraryPack();
    bool holds = s.items.size() == 5 && focused && focused->title == u"Crate Canyon" && s.items[0].progress == 45 &&
                 OffersNothing(s.items[4]);
    // Guards items[4] when the sample is not five long; holds is already false in that case. The
    // test of fifth against 0 keeps two builds with no pack focused from passing as equal.
    if (s.items.size() == 5) {
        s.Focus(static_cast<int32_t>(s.items[4].id));
        const uint32_t fifth = s.FocusedPack();
        BuildLibrary(true);
        holds = holds && fifth != 0 && s.FocusedPack() == fifth;
    }
    SampleLibrary = false;
    BuildLibrary(false);
    holds = holds && s.items.empty() && !s.stateText.empty() && FocusedId(s) == kLibraryBack;
    Check("levels online: pinned, kept, and nothing yet", holds);
    SampleLibrary = sample;
    s.ClearWidgets();
}

void NameOnlineRefused() {
    const bool sample = NameScreenSample;
    NameScreenSample = true;
    CheckOnlineNameField();
    OpenOnlineNameScreen();
    const CFieldScreen& s = OnlineNameScreen;
    // Null both when the widget is missing and when it is not a field, so the one test below
    // covers both.
    const auto* field = dynamic_cast<const CUIField*>(s.WidgetById(kFieldWidget));
    Check("the name online: refused, and the field says so",
          field && field->refused && s.Text() == u"K1t" && s.acceptLabel == u"Register" && !s.IsEditing());
    NameScreenSample = sample;
    // The refusal is kept outside the screen, so clearing the widgets would not remove it.
    ForgetOnlineNameError();
    OnlineNameScreen.ClearWidgets();
}

// Hosts a real session on an in-memory hub and puts it in the game's slot, so BuildLobby reads it
// as it would any other. The hub, the link and the session are made in that order because each
// holds on to the one before.
void LobbyHostedAlone() {
    LoopbackHub hub;
    hub.nextAutoPort = 50000;
    hub.randomState = 1;
    auto link = std::make_unique<CLoopbackLink>(hub, 7777);
    auto session = std::make_unique<CLockstep>(link.get());
    session->SetPlayerName(CTString(u"Host"));
    session->Host(8, CTString(), CTString(u"pack-id"), 4242, false, plat::TimeMs());
    std::unique_ptr<CLockstep>& current = Netplay().session;
    std::unique_ptr<CLockstep> before = std::move(current);
    current = std::move(session);
    // The lobby as first entered, built from the session: no focus kept from a lobby shown before,
    // nor the sample a capture may have left on.
    const bool sample = LobbySampleMode;
    LobbySampleMode = false;
    LobbyScreen.ClearWidgets();
    BuildLobby();
    const CLobbyScreen& s = LobbyScreen;
    const CUIWidget* start = s.WidgetById(kLobbyStart);
    // Start has to be able to take the focus while it is disabled, yet the focus must land on the
    // level button, as no level has been chosen.
    Check("the lobby hosting alone: choose a level",
          FocusedId(s) == kLobbyLevel && start && start->IsFocusable() && !start->enabled &&
              s.startLabel == u"Start - nobody here yet" && s.seatLines.size() == 1 && s.seatLines[0].isYou &&
              !s.openSeatText.empty());
    BuildLobby();
    const bool stays = FocusedId(s) == kLobbyLevel;
    LobbyScreen.Focus(kLobbyLeave);
    BuildLobby();
    Check("  built again, the screen's focus and the player's", stays && FocusedId(s) == kLobbyLeave);
    LobbySampleMode = sample;
    // The game's session goes back into its slot before the test's own one leaves. Leaving needs
    // the link still alive, so the session is destroyed first and the link after it.
    session = std::move(current);
    current = std::move(before);
    LobbyScreen.ClearWidgets();
    session->LeaveSession();
    session.reset();
    link.reset();
}

void GamesOnlineFromTheSample() {
    RoomsFlowState& flow = RoomsFlow();
    const bool sample = flow.sampleMode;
    flow.sampleMode = true;
    FillSampleRoomList();
    BuildRoomsList(false);
    CRoomsScreen& s = RoomsScreen;
    const std::vector<RoomListItem>& l = s.lines;
    bool kitMeasured = false;
    // Kit is looked for by name, since the builder decides the order of the rooms.
    for (const RoomListItem& line : l) kitMeasured = kitMeasured || (line.host == u"Kit" && line.measured && line.tripNote == u"Direct");
    Check("the games online: joinable and nearest first",
          l.size() == 6 && l[0].joinable && l[0].host == u"Idrel" && !l[4].joinable && l[4].state == u"Full, in a round" &&
              !l[5].joinable && l[5].wideState && kitMeasured && s.FocusedRoom() == l[0].id &&
              s.countLine == u"6 rooms / server 12 ms away");
    // The id is copied, because the rebuild refills the lines that l refers to. It stays 0 when
    // there are fewer than three rooms, and the check below then fails instead of comparing
    // nothing with nothing.
    int32_t third = 0;
    if (l.size() >= 3) {
        third = l[2].id;
        s.Focus(third);
    }
    BuildRoomsList(true);
    Check("  built again, the focus on its room", third != 0 && s.FocusedRoom() == third);
    flow.sampleMode = sample;
    flow.fetched.clear();
    s.ClearWidgets();
}

// A level's world table from the sample: the player's own run set apart under the rest.
void WorldTableOfALevel() {
    const bool sample = WorldTableSample, tab = TableWorldTab;
    const int32_t level = TableLevel;
    WorldTableSample = true;
    TableWorldTab = true;
    const auto* first = static_cast<const CLevelObject*>(TheCatalogue().levels.GetHead());
    // The sample table is hung on the catalogue's first level, or on 0 when the catalogue is
    // empty.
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

// Counts the totals again from the rows and compares them with the summary as text, so wording and
// plural count as well: one first gives "1 world first", two give "2 world firsts". There may be
// fewer headers than packs, but not more.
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
    // Compares the widget itself and not its id, so a rebuild that keeps the focus must also keep
    // the widget objects.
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
    // All seven rows must end at or above 656 in the 1280 by 720 layout. The 1e-9 lets an exact
    // fit pass in spite of rounding.
    Check("multiplayer: online first, a long note fits",
          m.items.size() == 7 && m.items.front().id == 27 && focused && focused->id == 27 &&
              m.GetFirstRowY() + 7 * m.GetRowPitch() <= 656 + 1e-9);
    MultiplayerNotice = note;
    MultiplayerMenuScreen.ClearWidgets();
}

// The caption beside a menu item, or nullptr when the menu has no such item.
const CTString* CaptionOf(const CSlabMenuScreen& menu, int32_t id) {
    for (const SlabMenuItem& item : menu.items) {
        if (item.id == id) return &item.detail;
    }
    return nullptr;
}

void RoomCountsBesideMultiplayer() {
    struct Case {
        int32_t open, full;
        const char16_t* mainCaption;
        const char16_t* multiplayerCaption;  // nullptr: the multiplayer menu is not built for this pair
    };
    // The main menu names open and full rooms together, while the multiplayer menu mentions full
    // ones only when none is open: 3 and 1 give "3 open, 1 full" and "3 open". An open count of -1
    // leaves both captions empty, even with a full room.
    static const Case kCases[] = {
        {3, 0, u"3 rooms open", u"3 open"}, {1, 0, u"1 room open", nullptr},     {0, 0, u"", nullptr},
        {3, 1, u"3 open, 1 full", u"3 open"}, {0, 2, u"2 rooms full", u"2 full"}, {0, 1, u"1 room full", nullptr},
        {-1, 1, u"", u""},
    };
    MenuRoomCounts& rooms = MenuRooms();
    const int32_t open = rooms.open, full = rooms.full;
    // Building the main menu takes the player's queued notices; they go back for the game's own menu.
    const std::vector<CTString> notices = TakePlayerNotices();
    bool holds = true;
    for (const Case& c : kCases) {
        rooms.open = c.open;
        rooms.full = c.full;
        BuildMainMenu();
        const CTString* caption = CaptionOf(MainMenuScreen, 20);
        holds = holds && caption && caption->View() == c.mainCaption;
        if (!c.multiplayerCaption) continue;
        BuildMultiplayerMenu();
        caption = CaptionOf(MultiplayerMenuScreen, 27);
        holds = holds && caption && caption->View() == c.multiplayerCaption;
    }
    Check("rooms open and full, said beside Multiplayer", holds);
    rooms.open = open;
    rooms.full = full;
    // Queued again in the order they were taken, and only after the last main menu is built, which
    // would otherwise take them once more.
    for (const CTString& notice : notices) TellPlayer(notice);
    MainMenuScreen.ClearWidgets();
    MultiplayerMenuScreen.ClearWidgets();
}

}  // namespace

// Returns the number of failed checks. 0 also comes back when there is no report to write to or
// Begin declines the sample run, so it does not by itself show that anything ran.
int TestFrontEndScreens(std::FILE* report, const CTString& serverBase) {
    if (!report) return 0;
    if (!serverBase.IsEmpty()) {
        g_ScreensBuiltReport.Begin(report, "Levels online with every pack here", false);
        LevelsOnlineWithEveryPackHere(serverBase);
        g_ScreensBuiltReport.stream = nullptr;
        return g_ScreensBuiltReport.failures;
    }
    if (!g_ScreensBuiltReport.Begin(report, "screens built through the game", false)) return 0;
    LevelsOnlineFromTheSample();
    WorldTableOfALevel();
    RecordsOfEveryLevel();
    MultiplayerWithALongNote();
    RoomCountsBesideMultiplayer();
    NameOnlineRefused();
    LobbyHostedAlone();
    GamesOnlineFromTheSample();
    g_ScreensBuiltReport.stream = nullptr;
    return g_ScreensBuiltReport.failures;
}
