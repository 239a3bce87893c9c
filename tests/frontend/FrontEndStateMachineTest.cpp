// The front end's states: what every switch keeps and clears, which screen each state shows,
// where Back goes from each, the commands that do nothing, the pause over a flown run, and the
// pad's queued actions.
#include <gtest/gtest.h>

#include "app/Entry.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "foundation/PlayerNotices.h"
#include "frontend/InfoPagesController.h"
#include "frontend/LibraryController.h"
#include "frontend/OptionsController.h"
#include "screens/OptionsScreen.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/RecordsController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "screens/FieldScreen.h"
#include "screens/LobbyScreen.h"
#include "screens/RoomsScreen.h"
#include "screens/SlabMenuScreen.h"
#include "ui/InputMapping.h"
#include "ui/UIKitScreen.h"
#include "ui/UISink.h"
#include "net/NetplaySession.h"

namespace {

// The test's own table of which screen belongs to each state number, written out separately from
// the front end so that CurrentScreen() is checked against a second source. A state added to the
// front end needs its case here before a row can switch to it.
CUIScreen* ScreenOfState(int32_t state) {
    switch (state) {
        case 0: return &MainMenuScreen;
        case 1: return LevelSelectScreenObject();
        case 3: return LevelTableScreenObject();
        case 5: return &MultiplayerMenuScreen;
        case 11: return ResultScreenObject();
        case 15: return RecordsScreenObject();
        case 16: return &KitScreen;
        case 2: return OptionsScreenObject();
        case 4: return AboutScreenObject();
        case 12: return UpdateScreenObject();
        case 14: return LibraryScreenObject();
        case 6: return &JoinScreen;
        case 13: return &OnlineNameScreen;
        case 8: return &LobbyScreen;
        case 7: return &RoomsScreen;
        // States 9, 10, 17 and -1, which the switch rows also reach, have no case and so expect
        // CurrentScreen() to be null: no menu stands over a flown run or over a number without a
        // screen.
        default: return nullptr;
    }
}

// Every word a switch may clear, set before it.
void SetEveryWord(int32_t from) {
    // The reset comes first because it clears the flow's words; run after the assignments below,
    // it would leave nothing for a switch to keep or clear.
    ResetFrontEndFlow();
    // The state is assigned directly, not through SetFrontEndState, so that no entry or exit rule
    // runs before the one switch under test.
    FrontEndState = from;
    // InPlay starts as it would be in the state left: 1 for 9 and 10, else 0. The row 10 to 11
    // therefore shows it falling from 1 to 0, and 9 to 10 shows it staying at 1.
    InPlay = (from == 9 || from == 10) ? 1 : 0;
    LevelSelectNotice = u"That level could not be loaded";
    MultiplayerNotice = u"The host left";
    ChoosingForRoom = 1;
    TableFromLevelSelect = 1;
    TableFromRecords = 1;
}

// The entry and exit rules of every switch, one row a switch.
TEST(FrontEndStates, EverySwitchKeepsAndClearsWhatItShould) {
    // One switch and what must be left after it. SetEveryWord fills every word first, so a false
    // column means that the switch itself cleared it.
    struct Row {
        int32_t from;
        int32_t to;
        bool keepsLevelNotice;  // and ChoosingForRoom
        bool keepsTableFlags;
        bool keepsMultiplayerNotice;
        // The value expected after the switch: 1 when the target is 9 or 10, 0 for every other
        // target in the rows.
        int32_t inPlay;
    };
    // Only a switch to 1 keeps the level notice and ChoosingForRoom, and only a switch to 3 keeps
    // the table flags. The multiplayer notice goes when state 5 is left for another: 5 to 0 and 5
    // to 6 clear it, while 5 to 5 and 7 to 5 keep it.
    const Row rows[] = {
        {0, 1, true, false, true, 0},     {0, 0, false, false, true, 0},
        {1, 3, false, true, true, 0},     {5, 5, false, false, true, 0},
        {5, 0, false, false, false, 0},   {5, 6, false, false, false, 0},
        {0, 8, false, false, true, 0},    {0, 15, false, false, true, 0},
        {1, 9, false, false, true, 1},    {9, 10, false, false, true, 1},
        {10, 11, false, false, true, 0},  {0, 16, false, false, true, 0},
        {0, 2, false, false, true, 0},    {0, 4, false, false, true, 0},
        {0, 7, false, false, true, 0},    {7, 7, false, false, true, 0},
        {7, 5, false, false, true, 0},    {0, 12, false, false, true, 0},
        {0, 13, false, false, true, 0},   {1, 14, false, false, true, 0},
        {0, 17, false, false, true, 0},   {0, -1, false, false, true, 0},
    };
    for (const Row& row : rows) {
        SetEveryWord(row.from);
        SetFrontEndState(row.to);
        SCOPED_TRACE(::testing::Message() << "from " << row.from << " to " << row.to);
        EXPECT_EQ(FrontEndState, row.to);
        EXPECT_EQ(InPlay, row.inPlay);
        EXPECT_EQ(!LevelSelectNotice.IsEmpty(), row.keepsLevelNotice);
        EXPECT_EQ(ChoosingForRoom != 0, row.keepsLevelNotice);
        EXPECT_EQ(TableFromLevelSelect != 0 && TableFromRecords != 0, row.keepsTableFlags);
        EXPECT_EQ(!MultiplayerNotice.IsEmpty(), row.keepsMultiplayerNotice);
        EXPECT_EQ(CurrentScreen(), ScreenOfState(row.to));
        EXPECT_GE(plat::TimeMs() - StateEnteredAt, 0u);
    }
    // These words are globals, so the last row's values would otherwise reach the next test.
    ResetFrontEndFlow();
}

// Back (command 18) from every state, with the words that decide it.
TEST(FrontEndStates, BackGoesWhereTheStateSays) {
    // The state Back is given in, the four words that can decide its target, and the state
    // expected after it.
    struct Row {
        int32_t from;
        int32_t choosingForRoom;
        int32_t tableLevel;
        uint8_t fromSelect;
        uint8_t fromRecords;
        int32_t to;
    };
    // State 3 needs both a table level and a flag to return to where it was opened: level 4 with
    // fromSelect goes to 1, level 4 with fromRecords goes to 15. Level 0 with fromSelect, or level
    // 4 with neither flag, goes to the main menu. State 1 goes to the lobby, 8, only while a level
    // is being chosen for a room.
    const Row rows[] = {
        {1, 0, 0, 0, 0, 0},  {1, 1, 0, 0, 0, 8},  {3, 0, 4, 1, 0, 1},  {3, 0, 4, 0, 1, 15}, {3, 0, 0, 1, 0, 0},
        {3, 0, 4, 0, 0, 0},  {6, 0, 0, 0, 0, 5},  {7, 0, 0, 0, 0, 5},  {13, 0, 0, 0, 0, 5}, {8, 0, 0, 0, 0, 5},
        {11, 0, 0, 0, 0, 0}, {14, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 0},  {4, 0, 0, 0, 0, 0},  {5, 0, 0, 0, 0, 0},
        {12, 0, 0, 0, 0, 0}, {15, 0, 0, 0, 0, 0}, {16, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        ResetFrontEndFlow();
        FrontEndState = row.from;
        ChoosingForRoom = row.choosingForRoom;
        TableLevel = row.tableLevel;
        TableFromLevelSelect = row.fromSelect;
        TableFromRecords = row.fromRecords;
        RunFrontEndCommand(18, 0);
        EXPECT_EQ(FrontEndState, row.to) << "Back from " << row.from;
        // The two rows that return to the level select or the records must also forget the level,
        // so that a later visit to the table does not start from the old one.
        if (row.from == 3 && (row.fromSelect || row.fromRecords) && row.tableLevel) {
            EXPECT_EQ(TableLevel, 0);
        }
    }
    ResetFrontEndFlow();
}

TEST(FrontEndStates, CommandsWithoutAMeaningDoNothing) {
    for (const uint32_t command : {6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 23u, 28u, 34u, 37u, 41u, 1000u}) {
        SetFrontEndState(kStateMainMenu);
        // Focus is put on an item other than the first, so that a command which rebuilt the menu
        // or moved its focus would show up below.
        MainMenuScreen.Focus(3);
        RunFrontEndCommand(command, 5);
        EXPECT_EQ(FrontEndState, kStateMainMenu) << command;
        EXPECT_EQ(MainMenuScreen.FocusedWidget()->id, 3) << command;
        EXPECT_EQ(RunPaused, 0);
    }
    // Commands that need a paused run or a flown level refuse quietly on the menus.
    for (const uint32_t command : {14u, 15u, 17u}) {
        // These three numbers are also the pause menu's item ids, so here they arrive with no
        // pause behind them; 17, its Options, must not set OptionsOverPause.
        SetFrontEndState(kStateMainMenu);
        RunFrontEndCommand(command, 0);
        EXPECT_EQ(FrontEndState, kStateMainMenu) << command;
        EXPECT_EQ(OptionsOverPause, 0) << command;
    }
    ResetFrontEndFlow();
}

TEST(FrontEndStates, TheMainMenusItemsAreCommands) {
    struct Row {
        int32_t item;
        int32_t to;
    };
    // Item ids and state numbers are separate series: item 4 opens state 15, while state 4 is
    // opened by item 5.
    for (const Row row : {Row{2, 1}, Row{20, 5}, Row{4, 15}, Row{3, 2}, Row{5, 4}}) {
        SetFrontEndState(kStateMainMenu);
        ASSERT_TRUE(MainMenuScreen.Focus(row.item));
        // Act only returns what the screen wants done; HandleScreenOutcome carries it out. Calling
        // Act alone would leave the state where it was.
        HandleScreenOutcome(&MainMenuScreen, MainMenuScreen.Act(kActionAccept));
        EXPECT_EQ(FrontEndState, row.to) << "item " << row.item;
        // And back to the main menu again.
        HandleScreenOutcome(CurrentScreen(), CurrentScreen()->Act(kActionBack));
        EXPECT_EQ(FrontEndState, kStateMainMenu) << "back from item " << row.item;
    }
    // Multiplayer's own items: the later screens, and Back. No address was joined before.
    g_Settings.lastHost.Empty();
    SetFrontEndState(kStateMultiplayer);
    ASSERT_TRUE(MultiplayerMenuScreen.Focus(22));
    HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionAccept));
    EXPECT_EQ(FrontEndState, kStateJoin);
    // Item 22 joins by address. The mode must be 0 here, because joining by a code uses the same
    // screen and state.
    EXPECT_EQ(JoinByCodeMode, 0);
    // The empty address opens for typing: the first Back ends the typing, the second leaves.
    HandleScreenOutcome(CurrentScreen(), CurrentScreen()->Act(kActionBack));
    EXPECT_EQ(FrontEndState, kStateJoin);
    HandleScreenOutcome(CurrentScreen(), CurrentScreen()->Act(kActionBack));
    EXPECT_EQ(FrontEndState, kStateMultiplayer);
    // Hosting on this network takes any free port here: the game's own may be held by another program.
    Netplay().lanHostPort = 0;
    ASSERT_TRUE(MultiplayerMenuScreen.Focus(21));
    HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionAccept));
    // Put back before the checks, so that the rest of the program's tests host on the usual port
    // whatever these report.
    Netplay().lanHostPort = kLanGamePort;
    EXPECT_EQ(FrontEndState, kStateLobby) << "hosting on this network opens the lobby: " << CTStringA(MultiplayerNotice).c_str();
    EXPECT_TRUE(NetplaySessionExists());
    // With port 0 asked for, the system picks the number, so the test can only require that some
    // port was bound.
    EXPECT_NE(Netplay().udp.GetLocalPort(), 0);
    HandleScreenOutcome(CurrentScreen(), CurrentScreen()->Act(kActionBack));
    EXPECT_EQ(FrontEndState, kStateMultiplayer);
    EXPECT_FALSE(NetplaySessionExists()) << "leaving the lobby ends the session";
    HandleScreenOutcome(&MultiplayerMenuScreen, MultiplayerMenuScreen.Act(kActionBack));
    EXPECT_EQ(FrontEndState, kStateMainMenu);
    EXPECT_TRUE(MultiplayerNotice.IsEmpty()) << "leaving the multiplayer menu forgets its notice";
    ResetFrontEndFlow();
}

// The pause is a flag over state 9: the pause menu, options in its place, and back.
TEST(FrontEndStates, ThePauseMenuAndOptionsOverItStayInState9) {
    ResetFrontEndFlow();
    // The flight is simulated by its two words alone. No level is loaded, which is why Restart is
    // found disabled further down.
    FrontEndState = kStateFlying;
    InPlay = 1;
    EXPECT_EQ(CurrentScreen(), nullptr);
    PauseRun();
    EXPECT_EQ(RunPaused, 1);
    EXPECT_EQ(CurrentScreen(), &PauseMenuScreen);
    EXPECT_EQ(OverlayScreen, &PauseMenuScreen);
    ASSERT_NE(PauseMenuScreen.FocusedWidget(), nullptr);
    EXPECT_EQ(PauseMenuScreen.FocusedWidget()->id, 14) << "Resume takes the focus";
    EXPECT_FALSE(PauseMenuScreen.WidgetById(15)->enabled) << "Restart needs a level flown from the menus";

    ASSERT_TRUE(PauseMenuScreen.Focus(17));
    HandleScreenOutcome(&PauseMenuScreen, PauseMenuScreen.Act(kActionAccept));
    EXPECT_EQ(OptionsOverPause, 1);
    // Options over a pause is a flag, not a switch to state 2: such a switch would set InPlay to 0
    // and end the run's hold on the front end.
    EXPECT_EQ(FrontEndState, kStateFlying);
    EXPECT_EQ(CurrentScreen(), OptionsScreenObject());
    EXPECT_FALSE(OptionsScreen.WidgetById(kOptionLowDetail)->enabled) << "detail is not changed under a run";
    HandleScreenOutcome(CurrentScreen(), CurrentScreen()->Act(kActionBack));
    EXPECT_EQ(OptionsOverPause, 0);
    EXPECT_EQ(CurrentScreen(), &PauseMenuScreen);
    EXPECT_EQ(PauseMenuScreen.FocusedWidget()->id, 17) << "back on the pause menu at Options";
    EXPECT_EQ(RunPaused, 1);

    HandleScreenOutcome(&PauseMenuScreen, PauseMenuScreen.Act(kActionBack));
    EXPECT_EQ(RunPaused, 0) << "Back on the pause menu resumes";
    EXPECT_EQ(CurrentScreen(), nullptr);
    EXPECT_EQ(OverlayScreen, nullptr);

    // Paused again, the menu opens at Resume whatever was focused before.
    LastFlownLevel = 1;
    PauseRun();
    EXPECT_EQ(PauseMenuScreen.FocusedWidget()->id, 14);
    // Restart is enabled now that LastFlownLevel is set, the one thing changed since the first
    // pause.
    EXPECT_TRUE(PauseMenuScreen.WidgetById(15)->enabled);
    HandleScreenOutcome(&PauseMenuScreen, PauseMenuScreen.Act(kActionDown));
    EXPECT_EQ(PauseMenuScreen.FocusedWidget()->id, 15);
    ResumeRun();
    ResetFrontEndFlow();
}

// A pad reader that reports no pad and a cleared reading, so that PollPadInput handles only what a
// test has queued, even with a real pad plugged in.
bool NoPad(int32_t, plat::pad::PadReading& reading) {
    reading = plat::pad::PadReading{};
    return false;
}

// Replaces the pad's queue with these actions, in order. It writes straight into the array, so the
// list must fit the queue's length.
void Queue(std::initializer_list<int32_t> actions) {
    ThePad.ClearQueue();
    for (int32_t a : actions) ThePad.queue[ThePad.queued++] = a;
}

TEST(FrontEndStates, SixteenPadActionsAFrameGoToTheScreen) {
    SetPadReader(NoPad);
    SetFrontEndState(kStateMainMenu);
    ASSERT_TRUE(MainMenuScreen.Focus(2));
    ThePad.ClearQueue();
    // Downs and Ups alternate so that any even number of them cancels out: the first poll takes
    // 16, eight pairs, and leaves 20 - 16 = 4; the second takes the last two pairs. The focus is
    // back on item 2 after the first.
    for (int32_t i = 0; i < 20; ++i) ThePad.queue[ThePad.queued++] = (i % 2 == 0) ? kActionDown : kActionUp;
    PollPadInput();
    EXPECT_EQ(ThePad.queued, 4) << "the rest wait for the next frame";
    EXPECT_EQ(MainMenuScreen.FocusedWidget()->id, 2);
    PollPadInput();
    EXPECT_EQ(ThePad.queued, 0);

    // An action that leaves the screen takes the rest of the queue with it.
    Queue({kActionAccept, kActionDown, kActionDown});
    // Accept on item 2 opens the level select. The two Downs behind it were meant for the main
    // menu and must not move the focus on the new screen.
    PollPadInput();
    EXPECT_EQ(FrontEndState, kStateLevelSelect);
    EXPECT_EQ(ThePad.queued, 0);
    ResetFrontEndFlow();
}

TEST(FrontEndStates, APadsStartWhileFlyingPausesAsEscDoes) {
    SetPadReader(NoPad);
    ResetFrontEndFlow();
    plat::Msg drained;
    // Events left by earlier tests are taken out first, so that the message peeked below can only
    // be the one the pad's Start posted.
    while (plat::PeekEvent(drained)) {
    }
    FrontEndState = kStateFlying;
    InPlay = 1;
    Queue({kActionStart});
    PollPadInput();
    plat::Msg message;
    ASSERT_TRUE(plat::PeekEvent(message));
    EXPECT_EQ(message.id, plat::kMsgKeyDown);
    EXPECT_EQ(message.vk, 27);

    // Accept on the run-over banner ends it at once.
    FrontEndState = kStateBanner;
    // The end is set well ahead, so it can lie in the past below only if Accept moved it.
    BannerEndTime = plat::TimeMs() + 3500;
    Queue({kActionAccept});
    PollPadInput();
    // The cast makes the unsigned difference signed: an end of 1000 at time 1001 gives -1, where
    // the unsigned value would be huge. Below 0 means the end has already passed.
    EXPECT_LT(static_cast<int32_t>(BannerEndTime - plat::TimeMs()), 0);
    ResetFrontEndFlow();
}

TEST(MenuTexts, CountsAndTimesAreWrittenAsTheMenusShowThem) {
    EXPECT_TRUE(LevelCountDetail(0) == u"0 levels");
    EXPECT_TRUE(LevelCountDetail(1) == u"1 level");
    EXPECT_TRUE(LevelCountDetail(37) == u"37 levels");
    struct Rooms {
        int32_t open;
        int32_t full;
        bool sample;
        const char16_t* main;
    };
    // A negative open count gives an empty text even with 3 full. Once both counts are shown the
    // word "rooms" is dropped, and with sample set the plural stays even for one: "1 rooms open".
    const Rooms rooms[] = {{1, 0, false, u"1 room open"}, {-1, 3, false, u""},         {0, 3, false, u"3 rooms full"},
                           {0, 1, false, u"1 room full"}, {2, 1, false, u"2 open, 1 full"}, {4, 1, true, u"4 open, 1 full"},
                           {1, 0, true, u"1 rooms open"}, {0, 0, false, u""}};
    for (const Rooms& r : rooms)
        EXPECT_TRUE(MainMenuRoomsDetail(r.open, r.full, r.sample) == r.main) << r.open << " open " << r.full << " full";
    // Unlike the main menu's text, this one gives a single count: the open rooms if there are any,
    // else the full ones.
    EXPECT_TRUE(MultiplayerRoomsDetail(4, 1) == u"4 open");
    EXPECT_TRUE(MultiplayerRoomsDetail(0, 2) == u"2 full");
    EXPECT_TRUE(MultiplayerRoomsDetail(-1, 2) == u"");

    // The difference of the two arguments is counted at 125 to the second: (1000 - 375) / 125 =
    // 5.0, and 1562 / 125 = 12.496 is cut to 12.4. A second argument larger than the first gives
    // 0.0, not a negative time.
    EXPECT_TRUE(PauseTimeText(1000, 375) == u"5.0s");
    EXPECT_TRUE(PauseTimeText(1549, 0) == u"12.3s") << "12.392 s is cut to tenths, not rounded";
    EXPECT_TRUE(PauseTimeText(1562, 0) == u"12.4s");
    EXPECT_TRUE(PauseTimeText(10, 20) == u"0.0s");
}

TEST(MenuTexts, TheMainMenuListsItsItemsInOrder) {
    ResetFrontEndFlow();
    BuildMainMenu();
    std::vector<int32_t> ids;
    for (const SlabMenuItem& item : MainMenuScreen.items) ids.push_back(item.id);
    // The ids are listed in the order shown on the menu, which is not their numeric order.
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 20, 4, 3, 5, 19}));
    EXPECT_TRUE(MainMenuScreen.items[0].detail == LevelCountDetail(static_cast<int32_t>(TheCatalogue().levels.GetCount())));
    ASSERT_EQ(MainMenuScreen.heading.size(), 1u);
    EXPECT_TRUE(MainMenuScreen.heading[0] == u"Quorvane");
    EXPECT_TRUE(MainMenuScreen.title == u"Vorn 04 / Towing");
    ASSERT_TRUE(MainMenuScreen.Focus(5));
    BuildMainMenu();
    EXPECT_EQ(MainMenuScreen.FocusedWidget()->id, 5) << "a visit keeps the focus where the last one left it";
    ASSERT_EQ(MainMenuScreen.prompts.size(), 3u);
    EXPECT_EQ(MainMenuScreen.prompts[2].action, kActionBack);
    EXPECT_EQ(MainMenuScreen.prompts[2].label, u"Quit");
    EXPECT_EQ(MainMenuScreen.Tint(), 0x50000000u);

    CSlabMenuScreen split;
    // Leading and doubled spaces make no empty entries, and the heading stops at three words:
    // "four" is dropped.
    SplitHeading(CTString(u"  One two  three four "), split);
    ASSERT_EQ(split.heading.size(), 3u);
    EXPECT_TRUE(split.heading[2] == u"three");
}

}  // namespace

namespace {

// The window's mouse and typed characters reach the current screen through the front end's hook.
// What the player must be told reaches the first menu opened after it, once, and stays through
// the rebuilds of that menu (the background polls rebuild it at once) until the player leaves it.
TEST(MenuTexts, ANoticeForThePlayerIsShownOnTheNextMenuOnce) {
    ResetFrontEndFlow();
    // Called for its effect: it empties the notices that earlier tests may have left, which would
    // otherwise be shown first.
    TakePlayerNotices();
    // Without news of an update or new levels, which show when there is nothing to tell.
    UpdatedFromVersion.Empty();
    NewLevelsNews.Empty();
    TellPlayer(CTString(u"Your scores could not be saved: the disk is full."));
    // The same text told twice must count once: the second visit below shows the settings notice,
    // not this one again.
    TellPlayer(CTString(u"Your scores could not be saved: the disk is full."));
    TellPlayer(CTString(u"Your settings could not be saved: the disk is full."));
    SetFrontEndState(kStateMainMenu);
    EXPECT_EQ(MainMenuScreen.notice.View(), u"Your scores could not be saved: the disk is full.");
    BuildMainMenu();
    PollBackgroundResults();
    EXPECT_EQ(MainMenuScreen.notice.View(), u"Your scores could not be saved: the disk is full.")
        << "a rebuild of the menu took the notice away before it was read";
    FrontEndTick();  // the menu is drawn: the player reads it
    // Leaving for another state and returning is what moves on to the next notice; the rebuilds
    // above stay within one visit and so keep the first.
    const auto visitAgain = [] {
        SetFrontEndState(kStateAbout);
        SetFrontEndState(kStateMainMenu);
        FrontEndTick();
    };
    visitAgain();
    EXPECT_EQ(MainMenuScreen.notice.View(), u"Your settings could not be saved: the disk is full.")
        << "one notice a visit, so each fits its lines";
    visitAgain();
    EXPECT_TRUE(MainMenuScreen.notice.IsEmpty()) << "told once";

    TellPlayer(CTString(u"This run's ghost could not be saved: the folder is read-only."));
    // The notice goes to whichever menu opens first. Here the level select takes it into its own
    // notice, so the main menu has none left to show.
    SetFrontEndState(kStateLevelSelect);
    EXPECT_EQ(LevelSelectNotice.View(), u"This run's ghost could not be saved: the folder is read-only.");
    SetFrontEndState(kStateMainMenu);
    EXPECT_TRUE(MainMenuScreen.notice.IsEmpty());
}

TEST(FrontEndStates, ClicksAndTypedCharactersReachTheCurrentScreen) {
    ResetFrontEndFlow();
    SetFrontEndState(kStateMainMenu);
    // Drawn once in a 1280 x 720 window, so that window pixels map to the screen.
    CUIRecordSink sink;
    // The recorded drawing goes nowhere, but rendering lays out the widgets, so their rects can be
    // read only after it.
    CurrentScreen()->Render(UIKit(sink, PixelRect{0, 0, 1280, 720}));
    const UIRect multiplayer = MainMenuScreen.WidgetById(20)->rect;
    FrontEnd().MouseMove(100, static_cast<int32_t>(multiplayer.CentreY()));
    EXPECT_EQ(MainMenuScreen.FocusedWidget()->id, 20) << "hovering a row focuses it";
    EXPECT_EQ(InputMode, kInputMouse);
    const UIRect play = MainMenuScreen.WidgetById(2)->rect;
    FrontEnd().Click(100, static_cast<int32_t>(play.CentreY()));
    EXPECT_EQ(FrontEndState, kStateLevelSelect) << "a click on Play plays";

    // A character goes to a field being typed in, and nowhere when none is.
    SetFrontEndState(kStateMainMenu);
    FrontEnd().Char(u'q');
    EXPECT_EQ(FrontEndState, kStateMainMenu);
    plat::Msg drained;
    while (plat::PeekEvent(drained)) {
    }
    // Esc does not end the program directly: it posts a close message, which is why the queue is
    // emptied first and then peeked.
    FrontEnd().KeyDown(27);
    EXPECT_EQ(InputMode, kInputKeyboard);
    plat::Msg close;
    ASSERT_TRUE(plat::PeekEvent(close)) << "Esc on the main menu quits";
    EXPECT_EQ(close.id, plat::kMsgClose);
    ResetFrontEndFlow();
}

}  // namespace
