/*
 * Turns the catalogue into the level select's groups of items, one group to a pack, and acts on
 * what the player does there. BuildLevelSelect clears the screen, adds the levels, then the
 * refused levels and the packs that did not open, and builds it last. Descriptions, editions and
 * ghosts are filled in later through a callback. When a room's level is being chosen, each level
 * is also checked against what the other players have. Outcomes end in a front-end command, a
 * ghost race or the world table.
 */
#include "frontend/LevelSelectController.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "content/DataFolders.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/LevelFacts.h"
#include "frontend/LevelTableController.h"
#include "net/Lockstep.h"
#include "net/NetplaySession.h"
#include "online/PackRepository.h"
#include "platform/Text.h"
#include "screens/LevelSelectScreen.h"

namespace {

// True as soon as one run of this machine's table still has its ghost file; a level without an
// entry has no runs to walk.
bool HasOwnGhost(const CLevelObject& level) {
    CHighScoreLevel* entry = LocalRunsOf(&level);
    for (CLinkedListObject* o = entry ? entry->runs.GetHead() : nullptr; o; o = o->next) {
        const auto* run = static_cast<const CHighScoreObject*>(o);
        if (GhostFileExists(level.id, run->time, run->date)) return true;
    }
    return false;
}

// Edition 1.2 of a level in a pack called Docks gives "Docks / edition 1.2".
std::u16string EditionLineOf(const CLevelObject& level) {
    const std::u16string edition =
        level.edition.IsSet() ? plat::FormatW(u"%d.%d", level.edition.major, level.edition.minor) : std::u16string();
    return plat::FormatW(u"%s / edition %s", PackNameOf(level).c_str(), edition.c_str());
}

// What only the card shows, for the level the card is about.
void FillLevelDetails(LevelSelectItem& item) {
    // The screen gets this function as detailsOf; an item carries only the level's number, so the
    // level is looked up again, and one no longer found leaves the item as it was.
    const CLevelObject* level = FindLevelByNumber(item.levelId);
    if (level == nullptr) return;
    item.description = level->description.View();
    item.editionLine = EditionLineOf(*level);
    item.hasGhost = HasOwnGhost(*level);
}

LevelSelectItem ItemOf(const CLevelObject& level, int32_t n) {
    LevelSelectItem item;
    item.Init();
    item.levelId = level.number;
    item.title = level.name.View();
    item.coop = level.coop != 0;
    item.modeLine = LevelModeLine(level).View();
    // Sample figures depend only on the position: n = 0 shows 18.4s and a ghost, n = 1 shows 20.7s
    // and no ghost, n = 2 shows no best time, and the pattern repeats in threes.
    if (UISampleData) {
        if (n % 3 != 2) item.best = plat::FormatW(u"%.1fs", 18.4 + 2.3 * n);
        item.hasGhost = n % 3 == 0;
        item.description = level.description.View();
        item.editionLine = EditionLineOf(level);
    } else {
        // Best times are kept in tenths of a second: 184 is shown as 18.4s.
        if (level.HasBest()) item.best = plat::FormatW(u"%.1fs", level.bestTime * 0.1);
        // Leaves the description, the edition and the ghost to FillLevelDetails, so that building
        // the list does not look for ghost files for every level.
        item.detailsUnknown = true;
    }
    return item;
}

// The group of a pack, made at the end when the pack has none yet.
LevelSelectGroup& GroupOf(std::vector<int32_t>& groupOfPack, int32_t pack) {
    std::vector<LevelSelectGroup>& groups = LevelSelectScreen.groups;
    // A pack number outside the list falls into pack 0's group, so the item is still shown.
    if (pack < 0 || pack >= static_cast<int32_t>(groupOfPack.size())) pack = 0;
    // Without any packs the vector is empty, and index 0 needs a slot before it is read below.
    if (groupOfPack.empty()) groupOfPack.push_back(-1);
    if (groupOfPack[pack] < 0) {
        groupOfPack[pack] = static_cast<int32_t>(groups.size());
        groups.push_back(LevelSelectGroup{PackNameAt(pack), {}});
        // Grown item by item, a large catalogue's groups spent most of an entry moving items.
        groups.back().items.reserve(static_cast<size_t>(TheCatalogue().ListedPackAt(pack).LevelCount()));
    }
    // The reference holds only until another group is added, so callers push their item at once
    // and do not keep it.
    return groups[groupOfPack[pack]];
}

// Choosing a room's level: a level some player lacks is fetched by them when the repository
// lists its pack's very revision; any other copy cannot be flown together.
struct RoomLevelCheck {
    // Null unless a room's level is being chosen and a session exists; Mark then changes nothing.
    CLockstep* session = nullptr;
    std::vector<std::string> listed;  // revisions the repository lists, read once a build

    explicit RoomLevelCheck(bool choosing) : session(choosing ? NetplaySession() : nullptr) {
        if (!session) return;
        for (const RepositoryPack& pack : *ThePackRepository().ListedPacks()) listed.push_back(pack.revision);
    }
    void Mark(CLevelObject& level, LevelSelectItem& item) const {
        // Runs after ItemOf, since it replaces the mode line. Only a level some player lacks gets
        // this far: a digest found among the listed revisions keeps it playable, any other makes
        // it unplayable.
        if (!session || session->AllPeersHaveLevel(LevelEntryHash(&level))) return;
        const std::string digest = TheCatalogue().PackDigest(level.pack);
        if (std::find(listed.begin(), listed.end(), digest) != listed.end()) {
            item.modeLine = u"Not everyone has it: they will fetch it";
        } else {
            item.modeLine = u"Not everyone has this version of it";
            item.playable = false;
        }
    }
};

}  // namespace

// Co-op counts at least one item, so 0 drums gives "Co-op / 1 item" and 3 give "Co-op / 3 items".
// A race names its starts only above one: 1 ship gives "Race", 4 give "Race / 4 starts".
CTString LevelModeLine(const CLevelObject& level) {
    CTString line(u"Race");
    if (level.coop != 0) {
        const int32_t items = level.drums > 0 ? static_cast<int32_t>(level.drums) : 1;
        line.Format(u"Co-op / %d item%s", items, items >= 2 ? u"s" : u"");
    } else if (level.ships > 1) {
        line.Format(u"Race / %d starts", static_cast<int32_t>(level.ships));
    }
    return line;
}

void BuildLevelSelect(int32_t levelToFocus) {
    CLevelSelectScreen& screen = LevelSelectScreen;
    Catalogue& catalogue = TheCatalogue();
    screen.Clear();
    screen.title = u"Choose a job";
    screen.choosingForRoom = ChoosingForRoom != 0;
    screen.showMoreOnline = !screen.choosingForRoom;
    screen.notice = LevelSelectNotice.View();
    // Maps a pack's index to its group's index, -1 while it has none; groups thus appear in the
    // order their first level is met, and a pack without levels gets none.
    std::vector<int32_t> groupOfPack(catalogue.packs.size(), -1);
    screen.groups.reserve(catalogue.packs.size());
    const RoomLevelCheck room(ChoosingForRoom != 0);
    int32_t n = 0;
    for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next, ++n) {
        auto& level = *static_cast<CLevelObject*>(o);
        LevelSelectItem item = ItemOf(level, n);
        room.Mark(level, item);
        GroupOf(groupOfPack, level.pack).items.push_back(std::move(item));
    }
    screen.detailsOf = FillLevelDetails;
    // Refused levels are listed with the reason but cannot be played. They do not add to n, so a
    // catalogue holding nothing else still gets the empty text.
    for (const RefusedLevel& refused : catalogue.refused) {
        LevelSelectItem item;
        item.Init();
        item.title = refused.name.View();
        item.modeLine = refused.why.IsEmpty() ? u"Id taken by " + PackNameAt(refused.otherPack)
                                              : u"Refused: " + std::u16string(refused.why.View());
        item.playable = false;
        GroupOf(groupOfPack, refused.pack).items.push_back(item);
    }
    // A pack that did not open has no levels to hang a group on, so its group is made here with
    // its file name and a note.
    for (const UnopenedPack& unopened : catalogue.unopened) {
        LevelSelectGroup group;
        group.title = unopened.FileName();
        group.note = unopened.Note().View();
        screen.groups.push_back(std::move(group));
    }
    if (n == 0) {
        CTString source;
        const CTString folder = FindDataFolder(&source);
        screen.emptyText = plat::FormatW(u"Nothing in %s (%s)", folder.c_str(), source.c_str());
        // The game's own packs would be there but for this: the player is told why.
        if (const CTString& failure = PackInstallFailure(); !failure.IsEmpty())
            screen.emptyText += plat::FormatW(u". The built-in levels could not be installed: %s", failure.c_str());
    }
    // Counts the groups shown, those of refused levels and unopened packs included, while n counts
    // only the catalogue's levels.
    const int32_t packs = static_cast<int32_t>(screen.groups.size());
    screen.countLine = plat::FormatW(u"%d pack%s / %d level%s", packs, packs == 1 ? u"" : u"s", n, n == 1 ? u"" : u"s");
    const bool choosing = screen.choosingForRoom;
    screen.prompts = {{1, 2, u"Level"}, {7, 8, u"Pack"}, {5, 0, choosing ? u"Choose" : u"Play"}};
    if (!choosing) screen.prompts.push_back({9, 0, u"Race a ghost"});
    screen.prompts.push_back({6, 0, choosing ? u"Lobby" : u"Back"});
    // 0 asks for the default: the level the backdrop key names, or the last flown one when the key
    // is empty or no longer in the catalogue.
    if (levelToFocus == 0) {
        const CLevelObject* settled = BackdropLevelKey.IsEmpty() ? nullptr : catalogue.FindLevel(BackdropLevelKey.c_str());
        levelToFocus = settled ? settled->number : LastFlownLevel;
    }
    screen.Build(levelToFocus);
    // Must follow Build, because the world panel is made for the level that has the focus.
    UpdateLevelSelectWorldStanding();
}

void RaceGhostOfLevel(int32_t levelNumber) {
    CLevelObject* level = FindLevelByNumber(levelNumber);
    CHighScoreLevel* entry = level ? LocalRunsOf(level) : nullptr;
    bool loaded = false;
    for (int32_t i = 0; entry && i < entry->RunCount(); ++i) {
        const CHighScoreObject* run = entry->RunAt(i);
        if (!GhostFileExists(level->id, run->time, run->date)) continue;
        CTString message;
        // Loads into the shared RaceGhost, the one the flight will use; the flag and the backdrop
        // key below are set only once that has worked.
        loaded = RaceGhost.LoadFile(GhostFilePath(level->id, run->time, run->date), message);
        break;  // the first run with a file decides, read or not
    }
    if (loaded) {
        BackdropLevelKey = level->id;
        RaceGhostShown = true;
        PlayChosenLevel(level->number);
        return;
    }
    RaceGhostShown = false;
    LevelSelectNotice = u"That run's ghost could not be read";
    // The notice is stored for the next build and also put on the screen now, as nothing is
    // rebuilt here.
    LevelSelectScreen.notice = LevelSelectNotice.View();
}

void OpenLevelTableFromSelect(int32_t levelNumber) {
    if (!FindLevelByNumber(levelNumber)) return;
    // Level, origin and tab are settled before the state changes, so the table screen finds them
    // ready.
    TableLevel = levelNumber;
    TableFromLevelSelect = 1;
    // The button says "World table": it opens on the world's tab, whichever was shown last.
    TableWorldTab = true;
    SetFrontEndState(kStateLevelTable);
}

CUIScreen* LevelSelectScreenObject() { return &LevelSelectScreen; }

int32_t LevelSelectFocusedLevel() { return LevelSelectScreen.FocusedLevel(); }

void HandleLevelSelectOutcome(const UIOutcome& outcome) {
    if (outcome.kind == kOutcomeAccepted) {
        switch (outcome.id) {
            case kLevelSelectPlay:
                // 0 means that no level has the focus, and nothing is played.
                if (const int32_t level = LevelSelectScreen.FocusedLevel(); level != 0) RunFrontEndCommand(1, level);
                return;
            case kLevelSelectRaceGhost: RaceGhostOfLevel(LevelSelectScreen.FocusedLevel()); return;
            case kLevelSelectWorldTable: OpenLevelTableFromSelect(LevelSelectScreen.FocusedLevel()); return;
            case kLevelSelectMoreOnline: RunFrontEndCommand(36, 0); return;
            default:
                // Ids in this range that are not one of the buttons above are level numbers, so
                // accepting an item plays that level.
                if (outcome.id >= 1 && outcome.id <= 1000000) RunFrontEndCommand(1, outcome.id);
                return;
        }
    }
    // Select is the shortcut to a ghost race. It does nothing while a room's level is being
    // chosen, nor on a level without a ghost.
    if (outcome.kind == kOutcomeSelect && !ChoosingForRoom) {
        const int32_t level = LevelSelectScreen.FocusedLevel();
        const LevelSelectItem* item = LevelSelectScreen.FindItem(level);
        if (item && LevelSelectScreen.HasGhost(level)) RaceGhostOfLevel(level);
    } else if (outcome.kind == kOutcomeBack) {
        RunFrontEndCommand(18, 0);
    }
}
