#include "diagnostics/ScreenMockups.h"

#include "platform/Text.h"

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
