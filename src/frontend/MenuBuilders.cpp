/*
 * Fills the main, multiplayer and pause menus from the settings, the catalogue, the room counts,
 * the updater and the session. Each builder clears its menu, sets the texts, adds items under
 * their command numbers and calls Build last; small helpers make the item details, where an empty
 * text means nothing to show. The main menu also holds one player notice across rebuilds:
 * BuildMainMenu takes it from the queue, MainMenuShown marks it as seen, and LeaveMainMenu gives
 * it back if no frame showed it.
 */
#include "frontend/MenuBuilders.h"

#include <algorithm>

#include "app/Entry.h"
#include "app/HighScoreTable.h"
#include "app/MainLoop.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "foundation/BuildVersion.h"
#include "foundation/PlayerNotices.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/RoomsController.h"
#include "online/Identity.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "online/Updater.h"
#include "screens/SlabMenuScreen.h"
#include "ui/UIKitScreen.h"
#include "world/World.h"
#include "net/NetplaySession.h"

bool UISampleData = false;
CTString NewLevelsNews;
bool ServerRegistersNoNames = false;

namespace {

constexpr char16_t kSampleHost[] = u"play.quorvane.example";
// The player's notice the main menu took off the queue, shown until the player leaves the menu.
CTString g_mainMenuTold;
// A frame has shown it.
bool g_mainMenuToldShown = false;

void AddPrompts(CSlabMenuScreen& menu, const char16_t* backLabel) {
    menu.prompts.push_back({kActionUp, kActionDown, u"Select"});
    menu.prompts.push_back({kActionAccept, 0, u"Confirm"});
    menu.prompts.push_back({kActionBack, 0, backLabel});
}

CTString Text(const char16_t* text) { return CTString(text); }

// This player's name on the current server, empty when it has none.
CTString RegisteredName() {
    // Names are kept per server, so changing the server address changes the name found here.
    IdentityServer* entry = PlayerIdentity().FindServer(ServerUrl());
    return entry ? entry->name : CTString();
}

CTString LocalName() {
    if (!g_Settings.userName.IsEmpty()) return g_Settings.userName;
    return Text(u"Player");
}

// Once a download has begun its phase is shown; before that the detail says whether the update is
// required or merely new. A release of unknown size (0) has no percentage, so its download shows
// no detail.
CTString UpdateItemDetail(Updater& updater, const ReleaseInfo& release) {
    CTString detail;
    const int32_t phase = updater.Phase();
    if (phase == kUpdateDownloading) {
        const uint64_t done = updater.Progress();
        if (release.size > 0) detail.Format(u"%d%%", FetchPercent(done, release.size));
    } else if (phase == kUpdateCheckingDownload) {
        detail = u"checking";
    } else if (phase == kUpdateInstalled) {
        detail = u"restart";
    } else {
        detail = updater.Need() == kUpdateRequired ? u"required" : u"new";
    }
    return detail;
}

}  // namespace

CTString LevelCountDetail(int32_t levels) {
    CTString text;
    // Only exactly 1 drops the s: "0 levels", "1 level", "2 levels".
    text.Format(u"%d level%s", levels, levels == 1 ? u"" : u"s");
    return text;
}

CTString MainMenuRoomsDetail(int32_t open, int32_t full, bool sample) {
    // A negative open count blanks the whole text, even when a full count is given. Otherwise 4
    // and 1 read "4 open, 1 full", 1 and 0 read "1 room open", and 0 and 2 read "2 rooms full".
    if (open < 0) full = 0;
    CTString text;
    if (open > 0) {
        if (full > 0) text.Format(u"%d open, %d full", open, full);
        else text.Format(u"%d room%s open", open, open == 1 && !sample ? u"" : u"s");
    } else if (full > 0) {
        text.Format(u"%d room%s full", full, full == 1 ? u"" : u"s");
    }
    return text;
}

CTString MultiplayerRoomsDetail(int32_t open, int32_t full) {
    CTString text;
    // Shorter than the main menu's text: full rooms are mentioned only when none is open, so 4 and
    // 1 read "4 open" and 0 and 1 read "1 full".
    if (open > 0) text.Format(u"%d open", open);
    else if (open >= 0 && full > 0) text.Format(u"%d full", full);
    return text;
}

CTString PauseTimeText(int32_t endStep, int32_t clockStart) {
    // An end before the clock's start counts as no time at all.
    const int32_t steps = endStep - clockStart > 0 ? endStep - clockStart : 0;
    // A step lasts 8 ms. Widening to 64 bits first keeps a long run from overflowing.
    const int64_t ms = static_cast<int64_t>(steps) * 8;
    CTString text;
    // The integer division cuts to tenths before formatting, so the time is never rounded up: 249
    // steps are 1992 ms, 1992 / 100 is 19, and the text is "1.9s", not "2.0s".
    text.Format(u"%.1fs", static_cast<double>(ms / 100) * 0.1);
    return text;
}

void SplitHeading(const CTString& titleText, CSlabMenuScreen& menu) {
    const std::u16string_view title = titleText.View();
    size_t start = 0;
    // Runs one place past the end so that the last word is closed like the others. Repeated spaces
    // add no empty entry, because i > start fails, and words after the third heading entry are
    // dropped.
    for (size_t i = 0; i <= title.size(); ++i) {
        if (i < title.size() && title[i] != u' ') continue;
        if (i > start && menu.heading.size() < 3) menu.heading.emplace_back(title.substr(start, i - start));
        start = i + 1;
    }
}

void ForgetMainMenuNotice() {
    g_mainMenuTold = CTString();
    g_mainMenuToldShown = false;
}

void MainMenuShown() {
    // Called when a frame has been drawn; without a notice there is nothing to mark, so a later
    // one still starts as unseen.
    if (!g_mainMenuTold.IsEmpty()) g_mainMenuToldShown = true;
}

void LeaveMainMenu() {
    // The notice goes back before it is forgotten, as ForgetMainMenuNotice clears the text. One
    // that was shown is simply dropped.
    if (!g_mainMenuToldShown) ReturnPlayerNotice(g_mainMenuTold);
    ForgetMainMenuNotice();
}

void BuildMainMenu() {
    CSlabMenuScreen& menu = MainMenuScreen;
    menu.Clear();
    menu.title = u"Vorn 04 / Towing";
    SplitHeading(Text(kProductTitle), menu);
    menu.tagline = kProductTagline;
    // What the player must be told (a file kept aside, a save refused) comes before any news, and
    // stays through the menu's rebuilds until the player leaves it.
    if (g_mainMenuTold.IsEmpty()) {
        // Taken only while none is held, so a rebuild cannot replace a notice the player may still
        // be reading. New text starts as not shown.
        g_mainMenuTold = TakePlayerNotice();
        g_mainMenuToldShown = false;
    }
    // One notice fits, so the order decides: the player's notice, then the finished update, then
    // new levels.
    if (!g_mainMenuTold.IsEmpty()) {
        menu.notice = g_mainMenuTold;
    } else if (!UpdatedFromVersion.IsEmpty()) {
        menu.notice.Format(u"Updated to %s from %s", FormatVersion(BuildVersion()).c_str(), UpdatedFromVersion.c_str());
    } else if (!NewLevelsNews.IsEmpty()) {
        menu.notice = NewLevelsNews;
    }
    menu.footer = UISampleData ? Text(u"Bea") : LocalName();
    if (UISampleData) menu.footerRight = u"Build 1.1.100";
    else menu.footerRight.Format(u"Build %s", FormatVersion(BuildVersion()).c_str());

    const int32_t levels = static_cast<int32_t>(TheCatalogue().levels.GetCount());
    menu.AddItem(2, Text(u"Play"), LevelCountDetail(levels), 0);
    const MenuRoomCounts& rooms = MenuRooms();
    menu.AddItem(20, Text(u"Multiplayer"),
                 UISampleData ? MainMenuRoomsDetail(4, 1, true) : MainMenuRoomsDetail(rooms.open, rooms.full, false), 0);
    menu.AddItem(4, Text(u"Records"), CTString(), 0);
    menu.AddItem(3, Text(u"Options"), CTString(), 0);
    menu.AddItem(5, Text(u"About"), CTString(), 0);
    Updater& updater = TheUpdater();
    if (updater.HasRelease()) {
        const ReleaseInfo release = updater.Release();
        if (updater.Need() != kUpdateNone) {
            CTString label(u"Update needed");
            CTString nothing;
            // With nothing to take for this machine the label names no version and stays "Update
            // needed". The reason returned in nothing is not shown here.
            if (!updater.NothingToTake(nothing)) label.Format(u"Update to %s", FormatVersion(release.latest).c_str());
            menu.AddItem(38, label, UpdateItemDetail(updater, release), 1);
        }
    }
    menu.AddItem(19, Text(u"Quit"), CTString(), 0);
    AddPrompts(menu, u"Quit");
    menu.Build();
}

void BuildMultiplayerMenu() {
    CSlabMenuScreen& menu = MultiplayerMenuScreen;
    menu.Clear();
    menu.minFirstRowY = 0;
    menu.title = u"Vorn 04 / Multiplayer";
    menu.heading.emplace_back(u"Multiplayer");
    menu.tagline = u"Several machines on one map";
    menu.notice = MultiplayerNotice;
    const CTString online = UISampleData ? CTString() : RegisteredName();
    if (UISampleData) menu.footer = u"Bea";
    else menu.footer = online.IsEmpty() ? LocalName() : online;
    if (UISampleData) {
        menu.footerRight = kSampleHost;
    } else {
        const std::u16string_view server = ServerUrl().View();
        const size_t scheme = server.find(u"://");
        // Skips the three characters of "://" to leave the host and whatever follows; an address
        // without a scheme is shown whole.
        menu.footerRight = CTString(scheme == std::u16string_view::npos ? server : server.substr(scheme + 3));
    }
    menu.AddItem(27, Text(u"Find a game online"), UISampleData ? MultiplayerRoomsDetail(4, 1) : MultiplayerRoomsDetail(MenuRooms().open, MenuRooms().full),
                 0);
    menu.AddItem(25, Text(u"Host online"), CTString(), 0);
    menu.AddItem(26, Text(u"Join by code"), CTString(), 0);
    CTString nameDetail = online;
    // No name has two causes: the server registers none, or the player has not picked one yet.
    if (nameDetail.IsEmpty()) nameDetail = ServerRegistersNoNames ? Text(u"unregistered") : Text(u"not chosen");
    menu.AddItem(33, Text(u"Your name online"), nameDetail, 0);
    menu.AddItem(21, Text(u"Host on this network"), CTString(), 0);
    menu.AddItem(22, Text(u"Join by address"), CTString(), 0);
    menu.AddItem(18, Text(u"Back"), CTString(), 0);
    AddPrompts(menu, u"Back");
    menu.Build();
}

void BuildPauseMenu() {
    CSlabMenuScreen& menu = PauseMenuScreen;
    menu.Clear();
    menu.SetTint(0x78000000);
    menu.SetViewShiftX(0.0);
    menu.minFirstRowY = 0;
    Catalogue& catalogue = TheCatalogue();
    // PackAt is reached only with an index inside the list; with no current pack the title is the
    // level's name alone.
    if (catalogue.current >= 0 && catalogue.current < static_cast<int32_t>(catalogue.packs.size())) {
        const PackRecord& pack = catalogue.PackAt(catalogue.current);
        menu.title.Format(u"%s / %s", (pack.title.IsEmpty() ? pack.id : pack.title).c_str(), catalogue.levelName.c_str());
    } else {
        menu.title = catalogue.levelName;
    }
    menu.heading.emplace_back(u"Paused");
    menu.label = u"Time so far";
    const int32_t finish = g_RunRoster.FinishStep();
    // The finishing step itself counts, hence the + 1: a clock started at 0 and a finish at step
    // 124 give 125 steps, 1000 ms, "1.0s". A negative finish means the run is still going, so the
    // world's present step is used.
    const int32_t end = finish >= 0 ? finish + 1 : static_cast<int32_t>(g_World.GetStep());
    menu.value = PauseTimeText(end, g_RunClock.start);
    if (NetplaySessionExists()) menu.tagline = u"Leave level ends the run for everyone";
    if (const CLockstep* session = NetplaySession(); session && session->IsPaused()) {
        const int32_t seat = session->GetPauseWord();
        CTString who = seat == session->GetOwnSeat() ? CTString(u"you") : session->GetSeatName(seat);
        // Seats count from 0 but are shown from 1, so a nameless seat 2 reads "player 3".
        if (who.IsEmpty()) who.Format(u"player %d", seat + 1);
        menu.notice.Format(u"Paused by %s: anyone can resume", who.c_str());
    }
    menu.AddItem(14, Text(u"Resume"), CTString(), 0);
    menu.AddItem(15, Text(u"Restart"), CTString(), 0);
    // Acts on the item added last, so it must directly follow Restart's AddItem. The item stays
    // visible but disabled when no level has been flown or a session exists.
    if (LastFlownLevel == 0 || NetplaySessionExists()) menu.items.back().enabled = 0;
    menu.AddItem(17, Text(u"Options"), CTString(), 0);
    menu.AddItem(16, Text(u"Leave level"), CTString(), 0);
    AddPrompts(menu, u"Resume");
    menu.Build();
    // Resume takes the focus on each build, so a single Confirm goes back to the game.
    menu.Focus(14);
}
