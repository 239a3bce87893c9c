/*
 * Fills the game's menu screens and its HUD with fixed sample content, so that they can be laid
 * out and checked without a catalogue, a session or a server. A function here clears the screen it
 * is given, sets the screen's public fields, appends its rows and, where it builds at all, calls
 * Build as the last step. Nothing is remembered between calls: the arguments pick the variant and
 * the screen passed in is the only thing written. Captions that quote a total are plain text, so
 * whoever changes the rows has to change them by hand.
 */
#include "diagnostics/ScreenMockups.h"

#include <cwctype>

#include "platform/Text.h"
#include "ui/UIKitScreen.h"

// FocusedWidget can be null, so it is tested before the id is read. Callers can then compare the
// result with a widget id straight away, without a null test of their own.
int32_t FocusedId(const CUIScreen& s) { return s.FocusedWidget() ? s.FocusedWidget()->id : -1; }

// The array is visible to other sources only because the header declares it extern; a const at
// namespace scope is otherwise private to its source. Its length is the point of it: cut it to
// five lines or fewer on a card and the shortened ending is no longer exercised.
const char16_t kMockLongDescription[] =
    u"The core has broken open and its heat has nowhere to go. Your cask is in the fuel store on the far side of "
    u"the vessel: round the ring past the grates, or the long way under the pump hall or past the rods. The first "
    u"cask back to the launch bay wins. And then a good deal more than will go on five lines of a card, so that the "
    u"last of them is cut short and says so - which takes a description a good deal longer than any level has yet, "
    u"run on and on past where a player would stop reading it, to be sure of it at every size a window can be.";

// The strings come by value, so a literal is converted once at the call and then moved into the
// item. A caller that needs another state, such as an unplayable row or a longer description,
// changes the item afterwards.
LevelSelectItem MockLevelItem(int32_t levelId, std::u16string title, std::u16string modeLine, bool coop,
                              std::u16string best, bool hasGhost) {
    LevelSelectItem item;
    // Init comes before the assignments, so that nothing it sets can overwrite the sample values.
    // Fields not named below, playable among them, keep what Init leaves.
    item.Init();
    item.levelId = levelId;
    item.title = std::move(title);
    item.modeLine = std::move(modeLine);
    item.coop = coop;
    item.best = std::move(best);
    item.hasGhost = hasGhost;
    item.editionLine = u"Meltdown / edition 1.0";
    item.description = u"Tow it home.";
    return item;
}

void MockLevelSelect(CLevelSelectScreen& screen, bool choosingForRoom) {
    screen.Clear();
    screen.title = u"Choose a job";
    // This agrees with the rows below: 4 in Quorvane, 4 in Meltdown and 2 in Icebound make 10, and
    // the one whose id is taken cannot be played, which leaves 9 levels.
    screen.countLine = u"3 packs / 9 levels";
    screen.choosingForRoom = choosingForRoom;
    // The way to more levels online is offered only when the player is not picking a level for a
    // room.
    screen.showMoreOnline = !choosingForRoom;
    LevelSelectGroup quorvane{u"Quorvane", {}};
    quorvane.items.push_back(MockLevelItem(1, u"Rock Garden", u"Race", false, u"19.6s", true));
    quorvane.items.push_back(
        MockLevelItem(2, u"The Original and Best 2 Mirrored and Then Some More", u"Race", false, u"", false));
    // Changed through a named copy before it is pushed, because MockLevelItem has no argument for
    // playable. It is the one row here marked unplayable, and its mode line carries the reason in
    // place of a mode.
    LevelSelectItem taken = MockLevelItem(0, u"New Level", u"Id taken by Reactor Block", false, u"", false);
    taken.playable = false;
    quorvane.items.push_back(taken);
    quorvane.items.push_back(MockLevelItem(3, u"Corridor", u"Race / 2 starts", false, u"31.0s", false));
    LevelSelectGroup meltdown{u"Meltdown", {}};
    meltdown.items.push_back(MockLevelItem(10, u"Core Breach", u"Race / 4 starts", false, u"26.7s", true));
    // back() is the row pushed just above, level 10. A row inserted between the two lines would
    // take the long text instead.
    meltdown.items.back().description = kMockLongDescription;
    meltdown.items.push_back(MockLevelItem(11, u"Slag Run", u"Race / 4 starts", false, u"20.4s", true));
    meltdown.items.push_back(MockLevelItem(12, u"Fuel Recovery", u"Co-op / 12 items", true, u"183.1s", false));
    meltdown.items.push_back(MockLevelItem(13, u"Containment", u"Co-op / 10 items", true, u"", false));
    LevelSelectGroup icebound{u"Icebound", {}};
    icebound.items.push_back(MockLevelItem(20, u"Meltwater", u"Race / 4 starts", false, u"", false));
    icebound.items.push_back(MockLevelItem(21, u"Breakup", u"Co-op / 8 items", true, u"", false));
    // The braced list copies the groups, so each must be complete by now: a row pushed to quorvane
    // after this line would not reach the screen.
    screen.groups = {quorvane, meltdown, icebound};
    // A prompt holds two actions and one label. Paired directions share a label, and 0 in the
    // second place marks a prompt with a single action.
    screen.prompts = {{kActionUp, kActionDown, u"Level"},
                      {kActionPageBack, kActionPageForward, u"Pack"},
                      {kActionAccept, 0, u"Play"},
                      {kActionSelect, 0, u"Race a ghost"},
                      {kActionBack, 0, u"Back"}};
}

// newBest changes three things together: the sentence under the headline, whether the name field
// is shown, and the mark on the first row of the table. The time is the same in both cases, so the
// two variants differ only in those parts.
void MockResult(CRunOverScreen& screen, bool newBest) {
    screen.Clear();
    const std::u16string name = u"Idr";
    screen.title = u"Meltdown / Core Breach";
    screen.headline = u"Delivered";
    screen.detail = newBest ? u"A new best on this machine." : u"Your best here is 26.7s.";
    screen.timeText = u"26.7s";
    screen.tableHeading = u"This machine";
    screen.nameFieldShown = newBest;
    screen.nameText = name;
    screen.worldNote = u"Sent to be checked for the world table.";
    screen.offerFlyAgain = true;
    screen.offerWorldTable = true;
    // The first row repeats the name and the 26.7s set above, so that the run just flown and its
    // place in the table agree. Places and times both rise down the list; only the first row can
    // carry the mark.
    screen.lines = {{1, name, u"26.7s", newBest}, {2, u"Kit", u"27.3s", false}, {3, u"Joan", u"31.0s", false}};
    screen.editingPrompts = {{kActionAccept, 0, u"Keep the name"}};
    screen.prompts = {{kActionAccept, 0, u"Confirm"}, {kActionBack, 0, u"Done"}};
    screen.Build();
}

// Gives runCount rows and then one more, so the table has runCount + 1 rows and is not empty even
// for 0.
void MockLevelTable(CTableScreen& screen, int32_t runCount) {
    screen.Clear();
    screen.title = u"Rock Garden";
    screen.subtitle = u"Quorvane / level 1 of 16";
    screen.cornerText = u"143 runs / every one replayed by the server";
    screen.tab = 1;
    screen.ghostNote = u"Fly the level with this run beside you, drawn as a ghost.";
    screen.noGhostNote = u"No ghost was kept of this run.";
    screen.noteLines = {u"Your 39.88s is being checked."};
    // The loop takes these in turn by i % 4, so from three rows up the table holds the long name,
    // which tries the width of the name column.
    static const char16_t* const kNames[4] = {u"choc41", u"Kit & Joan", u"Constantine, Bartholomew, Wilhelmina + 1",
                                              u"Mallory"};
    for (int32_t i = 0; i < runCount; ++i) {
        TableRun run;
        run.id = static_cast<uint32_t>(i + 1);
        run.place = plat::FormatW(u"%d", i + 1);
        run.name = kNames[i % 4];
        // i is added to a double, so the value passed matches %.2f; with a whole-number constant
        // it would go in as an int and the format would misread it. Row 0 reads 23.41s and row 3
        // reads 26.41s.
        run.time = plat::FormatW(u"%.2fs", i + 23.41);
        // Only the fourth row goes without a ghost, so runCount must be at least 4 for the loop to
        // produce a row that calls for noGhostNote.
        run.hasGhost = i != 3;
        screen.runs.push_back(run);
    }
    // The player's own run, placed 143rd to match the 143 runs in the corner text. Its 41.20s
    // stays the slowest time up to a runCount of 18, where the row before it reads 40.41s; at 19
    // that row would read 41.41s and the times would no longer rise.
    screen.runs.push_back(TableRun{143, u"143", u"Bea", u"41.20s", true, true, true});
    screen.prompts = {{kActionPageBack, kActionPageForward, u"Level"},
                      {kActionLeft, kActionRight, u"Table"},
                      {kActionAccept, 0, u"Race"},
                      {kActionBack, 0, u"Back"}};
    screen.Build(0);
}

// Makes 4 + 5 + lastPackLevels rows. The summary is fixed, and its 8 of 12 flown fits
// lastPackLevels 3: of levels 1 to 12, the four multiples of three have no time of the player's.
// With 0, Meltdown adds no rows and so no header either.
void MockRecords(CRecordsScreen& screen, int32_t lastPackLevels) {
    screen.Clear();
    screen.title = u"Records";
    screen.kicker = u"Vorn 04 / Every level";
    screen.summary = u"8 of 12 flown / 1 world first";
    screen.hints = {u"Your runs are not sent: Options turns it on."};
    const struct {
        const char16_t* title;
        int32_t count;
    } packs[3] = {{u"Quorvane", 4}, {u"Reactor", 5}, {u"Meltdown", lastPackLevels}};
    // Counts across the packs and is not reset, so that each row has its own level id: Reactor
    // starts at 5 and Meltdown at 10.
    int32_t k = 0;
    for (const auto& pack : packs) {
        for (int32_t i = 0; i < pack.count; ++i) {
            ++k;
            RecordsItem item;
            item.levelId = k;
            item.packTitle = pack.title;
            // The first row of a pack carries the pack's header and its note; the other rows leave
            // groupNote as it was constructed. The note is worked out from the pack's size alone,
            // so Quorvane reads 3 of 4 flown.
            item.header = i == 0;
            if (item.header) item.groupNote = plat::FormatW(u"%d of %d flown", pack.count - 1, pack.count);
            item.modeCaption = k % 4 == 0 ? u"Co-op / 3 items" : u"Race";
            item.name = k == 2 ? u"The Original and Best 2 Mirrored" : u"Coolant Run";
            // Every third level is left without a time, to show a level not flown yet. Level 4
            // gets 22.4s; level 3 gets nothing.
            if (k % 3 != 0) item.yourBest = plat::FormatW(u"%.1fs", k + 18.4);
            // Four states of the world column in turn: the player first, someone else first with
            // the player placed, no runs, and a bare placeholder. Any four levels in a row show
            // all of them. k starts at 1, so default means exactly the multiples of four, the same
            // rows that are captioned Co-op.
            switch (k % 4) {
                case 1:
                    item.worldPlace = u"1st of 31";
                    item.worldFirst = true;
                    item.worldBest = u"19.40s";
                    item.holder = u"Bea";
                    item.yours = true;
                    break;
                case 2:
                    item.worldPlace = u"143rd of 210";
                    item.worldBest = u"21.04s";
                    item.holder = u"Constantine & Bartholomew";
                    break;
                case 3: item.worldNote = u"No runs yet"; break;
                default: item.worldNote = u". . ."; break;
            }
            item.sentence = u"Your 23.27s is 4th of 31 on the world's table, 2.23s behind Kit's 21.04s.";
            screen.items.push_back(std::move(item));
        }
    }
    screen.prompts = {{1, 2, u"Level"}, {5, 0, u"Open table"}, {6, 0, u"Back"}};
    screen.Build(0);
}

// The item ids do not depend on withUpdate. Quit is 7 either way, though it is the sixth row
// without the update and the seventh with it, so refer to an item by id and not by its position.
void MockMainMenu(CSlabMenuScreen& menu, bool withUpdate) {
    menu.Clear();
    menu.title = u"Vorn 04 / Towing";
    // This appends where the other fields are assigned, so it relies on Clear having emptied the
    // heading; otherwise a second call on the same menu would add a second line.
    menu.heading.emplace_back(kProductTitle);
    menu.tagline = kProductTagline;
    menu.AddItem(1, CTString(u"Play"), CTString(u"16 levels"), 0);
    menu.AddItem(2, CTString(u"Multiplayer"), CTString(), 0);
    menu.AddItem(3, CTString(u"Records"), CTString(), 0);
    menu.AddItem(4, CTString(u"Options"), CTString(), 0);
    menu.AddItem(5, CTString(u"About"), CTString(), 0);
    if (withUpdate) menu.AddItem(6, CTString(u"Update to 1.1.200"), CTString(u"New"), 1);
    menu.AddItem(7, CTString(u"Quit"), CTString(), 0);
    menu.footer = u"Idrel";
    menu.footerRight = u"1.1.200";
    menu.showCard = 1;
    menu.cardHead = u"Now showing / your best run";
    menu.cardTitle = u"Core Breach";
    menu.cardNote = u"Meltdown";
    menu.cardValue = u"26.7s";
    menu.prompts = {{1, 2, u"Select"}, {5, 0, u"Confirm"}, {6, 0, u"Quit"}};
    menu.Build();
}

void MockHud(CHudScreen& hud, int32_t drums) {
    hud.Clear();
    hud.timeText = u"123.4";
    hud.itemsLabel = u"Items home";
    hud.itemsTotal = drums;
    // Whole-number division: 12 drums show 4 home, and 1 or 2 show none.
    hud.itemsHome = drums / 3;
    hud.banner = u"WAITING FOR PLAYER 2  (ROUND TRIP 40 MS)";
    hud.fpsText = u"144 fps";
    hud.keyCap = u"Down";
    hud.hint = u"Hold to reach for a drum";
}

// The cast matches the type iswalnum takes, and its answer is any non-zero value, hence the
// comparison. Which characters count as letters depends on the C locale in force. A character that
// needs two char16_t units is judged one unit at a time.
bool NameFieldFilter(char16_t c) { return std::iswalnum(static_cast<wint_t>(c)) != 0 || c == u' '; }

void MockNameField(CFieldScreen& screen, const std::u16string& text) {
    screen.Clear();
    screen.title = u"Your name online";
    screen.description =
        u"Online play is under a name the server vouches for. There is no password and no email: the name belongs to "
        u"a key kept on this machine.";
    screen.label = u"Name";
    screen.text = text;
    // The same 16 is written out in the hint below; change the two together.
    screen.limit = 16;
    screen.filter = NameFieldFilter;
    screen.hint = u"3 to 16 letters, numbers and spaces. Names that differ only in case, spacing or look-alike letters "
                  u"count as one name.";
    screen.acceptLabel = u"Register";
    // With no name yet the screen starts in the field, ready for typing; with one given it starts
    // outside it. The two prompt lists below serve those two states.
    screen.editAtOnce = text.empty();
    screen.editingPrompts = {{kActionAccept, 0, u"Done typing"}};
    screen.prompts = {{kActionAccept, 0, u"Confirm"}, {kActionBack, 0, u"Back"}};
    screen.Build(0);
}

namespace {
// Keyboard and pad each have two places, in the order they are passed. The texts are all of one
// type, so two swapped arguments would still compile.
OptionEntry MockBinding(std::u16string label, std::u16string key1, std::u16string key2, std::u16string pad1,
                        std::u16string pad2, bool fixed) {
    OptionEntry entry;
    entry.label = std::move(label);
    entry.keys = {std::move(key1), std::move(key2)};
    entry.pads = {std::move(pad1), std::move(pad2)};
    entry.fixed = fixed;
    return entry;
}
}  // namespace

// Sound is on and music off, at different volumes, so one screen shows both switch states and a
// mix-up of the two sliders would be seen. The audio line agrees with itself: 480 frames at 48000
// Hz last 10 ms, and three such periods make the 30 ms.
void MockOptions(COptionsScreen& screen) {
    screen.Clear();
    screen.soundOn = true;
    screen.musicOn = false;
    screen.soundVolume = 70;
    screen.musicVolume = 40;
    screen.audioStatus = u"48000 Hz, 2 channels, 480-frame period, about 30 ms";
    screen.padStatus = u"No controller connected";
    screen.playerName = u"Bea";
    screen.waitingText = u"Press the key, or the button, to put it on.";
    screen.bindings = {MockBinding(u"Thrust", u"Up", u"W", u"RT", u"", false),
                       MockBinding(u"Turn left", u"Left", u"A", u"LS Left", u"D-Left", false),
                       MockBinding(u"Turn right", u"Right", u"D", u"LS Right", u"D-Right", false),
                       MockBinding(u"Grapple", u"Down", u"S", u"A", u"", false),
                       MockBinding(u"Pause", u"Esc", u"", u"Start", u"", true)};
    screen.help = {{2, u"Sound volume", u"How loud the game's effects are. Each change plays a knock at the new level.",
                    false}};
}

void MockRooms(CRoomsScreen& screen) {
    screen.Clear();
    screen.title = u"Games online";
    screen.countLine = u"6 rooms / server 12 ms away";
    // The rows are filled by position. The four flags stand side by side in the order joinable,
    // wideState, hostVouched, levelHere, and a swapped pair would compile without complaint.
    const struct {
        int32_t id;
        const char16_t *host, *level, *seats, *state;
        bool joinable, wideState, hostVouched, levelHere;
        const char16_t *trip, *tripNote;
    } rooms[6] = {
        {10, u"Kit", u"Choosing a level", u"1 / 8", u"Open", true, false, true, true, u"16 ms", u"Direct"},
        {11, u"Idrel", u"Rock Garden", u"2 / 8", u"Open", true, false, true, true, u"~21 ms", u"Via server"},
        {12, u"Sam", u"Coolant Run", u"3 / 4", u"In a round", true, false, true, true, u"~48 ms", u"Via server"},
        {13, u"Alex", u"Overgrowth", u"1 / 8", u"Open", true, false, false, false, u"~70 ms", u"Via server"},
        {14, u"Robin", u"Debris Field", u"2 / 2", u"Full", false, false, true, true, u"", u""},
        {15, u"Jo", u"Escapement", u"", u"On version 1.1.100", false, true, true, true, u"", u""},
    };
    for (const auto& r : rooms) {
        RoomListItem item;
        item.id = r.id;
        item.host = r.host;
        item.level = r.level;
        item.seats = r.seats;
        item.state = r.state;
        item.joinable = r.joinable;
        item.wideState = r.wideState;
        item.hostVouched = r.hostVouched;
        item.levelHere = r.levelHere;
        item.trip = r.trip;
        item.tripNote = r.tripNote;
        // Copied from the item, so it has to come after trip is set.
        item.pathFigure = item.trip;
        // Room 10 is the one shown as measured; the words here and the flag below test the same id
        // and must change together.
        item.pathText = r.id == 10 ? u"Direct, measured" : u"Via server";
        item.measured = r.id == 10;
        item.explanation = u"Resting on a room measures the real path to it. Until then the figure is an estimate by "
                           u"way of the server.";
        screen.lines.push_back(std::move(item));
    }
    screen.prompts = {{kActionUp, kActionDown, u"Room"}, {kActionAccept, 0, u"Join"}, {kActionBack, 0, u"Back"}};
    screen.Build(0);
}

// At most eight seats are drawn, as many as there are names: a larger count still gives eight
// rows, and from eight up no open seat is announced. hosting and levelChosen are independent, so
// all four combinations can be asked for.
void MockLobby(CLobbyScreen& screen, int32_t seats, bool hosting, bool levelChosen) {
    screen.Clear();
    screen.title = u"Lobby";
    screen.subtitle = u"Hosted by you. Listed for anyone to find.";
    screen.codeCaption = u"Room code";
    screen.code = u"PZVHQ";
    static const char16_t* const kNames[8] = {u"Idrel", u"Kit", u"Sam", u"Joan", u"Constantine", u"Bea", u"Robin", u"Jo"};
    for (int32_t i = 0; i < seats && i < 8; ++i) {
        LobbySeatRow row;
        row.name = kNames[i];
        row.isYou = hosting ? i == 0 : i != 0;
        row.marker = 0xFF7FB2FF;
        row.path = i == 0 ? u"this machine" : u"direct";
        row.trip = i == 0 ? u"" : u"16 ms";
        // After the host, odd seats are ready and even ones are not. With three seats Kit is ready
        // and Sam is not, which is what the host's start label says it waits for; from five seats
        // Constantine is not ready either.
        row.status = i == 0 ? u"Host" : (i % 2 == 1 ? u"Ready" : u"Not ready");
        screen.seatLines.push_back(std::move(row));
    }
    if (seats < 8) screen.openSeatText = u"Open seat. Friends join with the code, or from Find a game online.";
    screen.notes = {u"A name in [brackets] is unregistered: only what that game calls itself."};
    // One button serves both sides. The host sees a start that is held back, a guest sees a Ready
    // that can be pressed at once, so startEnabled is the opposite of hosting.
    screen.startLabel = hosting ? u"Start - waiting for Sam" : u"Ready";
    screen.startEnabled = !hosting;
    screen.listingLabel = hosting ? u"Make private" : u"";
    screen.levelChosen = levelChosen;
    screen.levelCaption = u"Level / Deep Field";
    screen.levelMode = levelChosen ? u"Co-op / 3 items" : u"";
    screen.levelModeLit = true;
    screen.levelName = levelChosen ? u"Debris Field" : u"Not chosen yet";
    screen.levelText = u"A freighter came apart in the belt and its three canisters went three ways: into the pocket "
                       u"behind the station, out under the planet, and to the far side past the moon.";
    screen.levelNote = u"Everyone here has this level";
    // Only the host gets a label here, and its wording depends on whether a level is chosen; a
    // guest's stays empty.
    screen.levelButtonLabel = hosting ? (levelChosen ? u"Change level" : u"Choose a level") : u"";
    screen.prompts = {{kActionAccept, 0, u"Choose"}, {kActionBack, 0, u"Leave"}};
    screen.Build(0);
}

void MockLibrary(CLibraryScreen& screen) {
    screen.Clear();
    screen.title = u"Levels online";
    screen.countLine = u"5 packs / each approved by a moderator";
    // One pack for each state a line can be in: on its way, not here, out of date, failed and
    // here. progress is -1 except for the pack being fetched, and canFetch is true just where the
    // action is Fetch, Update or Try again. Nothing derives one column from another, so a new row
    // has to keep them consistent itself.
    const struct {
        uint32_t id;
        const char16_t *title, *status;
        int32_t progress;
        const char16_t* action;
        bool canFetch;
    } packs[5] = {
        {20, u"Clockwork", u"", 45, u"Fetching", false},
        {21, u"Crate Canyon", u"Not here yet", -1, u"Fetch", true},
        {22, u"Deep Field", u"Update to edition 1.1", -1, u"Update", true},
        {23, u"Night Shift", u"Failed: the server answered 503", -1, u"Try again", true},
        {24, u"Reactor Block", u"Here, edition 1.0", -1, u"Here", false},
    };
    for (const auto& p : packs) {
        LibraryItem item;
        item.id = p.id;
        item.title = p.title;
        item.levelsText = u"2";
        item.sizeText = u"1.1 MB";
        item.statusText = p.status;
        item.progress = p.progress;
        item.publisher = u"Published by Idrel / 2 levels";
        item.description = u"Escapement: a canister left in the barrel chamber of a clock the size of a building.";
        item.actionText = p.action;
        item.canFetch = p.canFetch;
        screen.items.push_back(std::move(item));
    }
    screen.prompts = {{kActionUp, kActionDown, u"Pack"}, {kActionAccept, 0, u"Fetch"}, {kActionBack, 0, u"Back"}};
    screen.Build(0);
}

// offered, enabled and progress are taken as they come and not checked against each other, so a
// sensible combination is up to the caller.
void MockUpdatePage(CInfoScreen& screen, bool offered, bool enabled, int32_t progress) {
    screen.Clear();
    screen.kicker = u"Vorn 04 / Update";
    screen.title = u"Update";
    screen.paragraphs = {u"Version 1.1.200 is out. Online play needs it: the server lets no older build in."};
    screen.lines = {{u"This is", u"1.1.183", 0}, {u"The new one", u"1.1.200, 5.0 MB", 0}};
    screen.notesHeading = u"What changed";
    screen.notes =
        u"The menus rebuilt as the mock-ups draw them: the main menu, the level select, the pause, the result, "
        u"Options, the tables, the records, the multiplayer screens, the library, the update and About. A level flies "
        u"behind every one of them. Rooms open and full beside Multiplayer. The ship's controls can be bound. And a "
        u"great deal more, said here at length so that the notes have to be cut.";
    // Zero counts as a download under way; only a negative value means none. The words are fixed
    // at 45%, so pass 45 to have the bar and the text agree.
    screen.status = progress < 0 ? u"" : u"Downloading: 45% of 5.0 MB";
    screen.progress = progress;
    screen.actionLabel = offered ? u"Download and install" : u"";
    screen.actionEnabled = enabled;
    screen.prompts = {{kActionAccept, 0, u"Confirm"}, {kActionBack, 0, u"Back"}};
    screen.Build(0);
}
