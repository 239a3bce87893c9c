#include "diagnostics/ScreenMockups.h"

#include "platform/Text.h"
#include "ui/UIKitScreen.h"

const char16_t kMockLongDescription[] =
    u"The core has broken open and its heat has nowhere to go. Your cask is in the fuel store on the far side of "
    u"the vessel: round the ring past the grates, or the long way under the pump hall or past the rods. The first "
    u"cask back to the launch bay wins. And then a good deal more than will go on five lines of a card, so that the "
    u"last of them is cut short and says so - which takes a description a good deal longer than any level has yet, "
    u"run on and on past where a player would stop reading it, to be sure of it at every size a window can be.";

LevelSelectItem MockLevelItem(int32_t levelId, std::u16string title, std::u16string modeLine, bool coop,
                              std::u16string best, bool hasGhost) {
    LevelSelectItem item;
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
    screen.countLine = u"3 packs / 9 levels";
    screen.choosingForRoom = choosingForRoom;
    screen.showMoreOnline = !choosingForRoom;
    LevelSelectGroup quorvane{u"Quorvane", {}};
    quorvane.items.push_back(MockLevelItem(1, u"Rock Garden", u"Race", false, u"19.6s", true));
    quorvane.items.push_back(
        MockLevelItem(2, u"The Original and Best 2 Mirrored and Then Some More", u"Race", false, u"", false));
    LevelSelectItem taken = MockLevelItem(0, u"New Level", u"Id taken by Reactor Block", false, u"", false);
    taken.playable = false;
    quorvane.items.push_back(taken);
    quorvane.items.push_back(MockLevelItem(3, u"Corridor", u"Race / 2 starts", false, u"31.0s", false));
    LevelSelectGroup meltdown{u"Meltdown", {}};
    meltdown.items.push_back(MockLevelItem(10, u"Core Breach", u"Race / 4 starts", false, u"26.7s", true));
    meltdown.items.back().description = kMockLongDescription;
    meltdown.items.push_back(MockLevelItem(11, u"Slag Run", u"Race / 4 starts", false, u"20.4s", true));
    meltdown.items.push_back(MockLevelItem(12, u"Fuel Recovery", u"Co-op / 12 items", true, u"183.1s", false));
    meltdown.items.push_back(MockLevelItem(13, u"Containment", u"Co-op / 10 items", true, u"", false));
    LevelSelectGroup icebound{u"Icebound", {}};
    icebound.items.push_back(MockLevelItem(20, u"Meltwater", u"Race / 4 starts", false, u"", false));
    icebound.items.push_back(MockLevelItem(21, u"Breakup", u"Co-op / 8 items", true, u"", false));
    screen.groups = {quorvane, meltdown, icebound};
    screen.prompts = {{kActionUp, kActionDown, u"Level"},
                      {kActionPageBack, kActionPageForward, u"Pack"},
                      {kActionAccept, 0, u"Play"},
                      {kActionSelect, 0, u"Race a ghost"},
                      {kActionBack, 0, u"Back"}};
}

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
    screen.lines = {{1, name, u"26.7s", newBest}, {2, u"Kit", u"27.3s", false}, {3, u"Joan", u"31.0s", false}};
    screen.editingPrompts = {{kActionAccept, 0, u"Keep the name"}};
    screen.prompts = {{kActionAccept, 0, u"Confirm"}, {kActionBack, 0, u"Done"}};
    screen.Build();
}

void MockLevelTable(CTableScreen& screen, int32_t runCount) {
    screen.Clear();
    screen.title = u"Rock Garden";
    screen.subtitle = u"Quorvane / level 1 of 16";
    screen.cornerText = u"143 runs / every one replayed by the server";
    screen.tab = 1;
    screen.ghostNote = u"Fly the level with this run beside you, drawn as a ghost.";
    screen.noGhostNote = u"No ghost was kept of this run.";
    screen.noteLines = {u"Your 39.88s is being checked."};
    static const char16_t* const kNames[4] = {u"choc41", u"Kit & Joan", u"Constantine, Bartholomew, Wilhelmina + 1",
                                              u"Mallory"};
    for (int32_t i = 0; i < runCount; ++i) {
        TableRun run;
        run.id = static_cast<uint32_t>(i + 1);
        run.place = plat::FormatW(u"%d", i + 1);
        run.name = kNames[i % 4];
        run.time = plat::FormatW(u"%.2fs", i + 23.41);
        run.hasGhost = i != 3;
        screen.runs.push_back(run);
    }
    screen.runs.push_back(TableRun{143, u"143", u"Bea", u"41.20s", true, true, true});
    screen.prompts = {{kActionPageBack, kActionPageForward, u"Level"},
                      {kActionLeft, kActionRight, u"Table"},
                      {kActionAccept, 0, u"Race"},
                      {kActionBack, 0, u"Back"}};
    screen.Build(0);
}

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
    int32_t k = 0;
    for (const auto& pack : packs) {
        for (int32_t i = 0; i < pack.count; ++i) {
            ++k;
            RecordsItem item;
            item.levelId = k;
            item.packTitle = pack.title;
            item.header = i == 0;
            if (item.header) item.groupNote = plat::FormatW(u"%d of %d flown", pack.count - 1, pack.count);
            item.modeCaption = k % 4 == 0 ? u"Co-op / 3 items" : u"Race";
            item.name = k == 2 ? u"The Original and Best 2 Mirrored" : u"Coolant Run";
            if (k % 3 != 0) item.yourBest = plat::FormatW(u"%.1fs", k + 18.4);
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

void MockMainMenu(CSlabMenuScreen& menu, bool withUpdate) {
    menu.Clear();
    menu.title = u"Vorn 04 / Towing";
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
    hud.itemsHome = drums / 3;
    hud.banner = u"WAITING FOR PLAYER 2  (ROUND TRIP 40 MS)";
    hud.fpsText = u"144 fps";
    hud.keyCap = u"Down";
    hud.hint = u"Hold to reach for a drum";
}
