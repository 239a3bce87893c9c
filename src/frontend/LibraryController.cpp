/*
 * Turns the repository's listed packs into rows of the levels online screen, starts fetches and
 * brings fetched packs into the running game. PollBackgroundResults drives it: a new listing may
 * start updates, finished fetches lead to a rescan once a menu is showing, and the screen is built
 * again while something on it moves. A row comes from the listed pack, the copies already here and
 * the fetch status, and a record of those inputs lets unchanged rows be reused. The state is held
 * in globals without a lock, so these functions must all be called from one thread.
 */
#include "frontend/LibraryController.h"

#include <optional>
#include <utility>
#include <unordered_map>

#include "app/Backdrop.h"
#include "app/Entry.h"
#include "app/LevelFlight.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "content/Edition.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/InfoPagesController.h"
#include "frontend/MenuBuilders.h"
#include "foundation/SizeWords.h"
#include "frontend/RoomPackFetch.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/ScreenText.h"
#include "net/NetplaySession.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "online/Updater.h"
#include "platform/Clock.h"
#include "platform/Text.h"

bool SampleLibrary = false;
CTString NewLevelsMessage;
// Stays set after a fetch ends until PollPackRepository finds a menu state in which the catalogue
// can be read again.
bool NewLevelsPending = false;

namespace {

// Row numbers by pack id. Entries are not removed, even by ResetLibraryController, so a pack keeps
// its number and the focus can be found again by it.
std::unordered_map<std::u16string, uint32_t> g_packNumbers;
// The repository's answer count when its list was last looked through for updates. The all-ones
// start differs from any small count, so the first poll looks through the list.
uint32_t g_lastListing = 0xFFFFFFFFu;
uint32_t g_lastLibraryChange = 0xFFFFFFFFu;
// True while a row shows a fetch's progress; PollPackRepository then rebuilds on a timer, without
// waiting for the change count.
bool g_anyFetching = false;
uint32_t g_libraryRefreshAt = 0;
uint32_t g_lastUpdateChange = 0xFFFFFFFFu;

// What the levels online's items were made from: the list, what was here and each pack's status.
// A refresh makes again only the items whose status moved, and entering the screen again with
// nothing changed takes the items as they are: a list may hold tens of thousands of packs.
struct ItemsMadeFrom {
    // Held as a shared pointer so that comparing pointers is enough to tell a new list: while this
    // one is kept, no other list can take its address.
    std::shared_ptr<const std::vector<RepositoryPack>> packs;
    std::optional<PacksHere> here;
    // One for each pack, in the list's order, as are the ids: index i means the same pack in the
    // list, here and in the screen's items.
    std::vector<PackStatus> statuses;
    std::vector<uint32_t> ids;  // the items' ids, to tell them on the screen
};
ItemsMadeFrom g_itemsMadeFrom;

// A new list's items are made over several frames, this many a frame, and shown when all are
// made: the window keeps drawing meanwhile.
constexpr size_t kItemsPerFrame = 1500;
// The number of items made so far is also the index of the next pack to make, so items and
// statuses must grow together.
struct ItemsInMaking {
    std::shared_ptr<const std::vector<RepositoryPack>> packs;
    std::optional<PacksHere> here;
    std::vector<PackStatus> statuses;
    std::vector<LibraryItem> items;
};
ItemsInMaking g_itemsInMaking;
bool g_itemsPending = false;
// Entered while the items were in the making: the first pack to fetch takes the focus when they come.
bool g_focusFirstWhenMade = false;

// Compares each field that MakeLibraryItem reads from a status. A new field shown in a row must be
// compared here too, or the row will not follow it.
bool SameStatus(const PackStatus& a, const PackStatus& b) {
    return a.active == b.active && a.bytes == b.bytes && a.total == b.total && a.missing == b.missing &&
           a.message.View() == b.message.View();
}

std::u16string EditionText(const Edition& e) { return plat::Utf8ToUtf16(e.ToText()); }

// An empty head matches nothing. Otherwise an empty repository folder name would make every pack
// count as a fetched copy.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view head) {
    if (head.empty() || text.size() < head.size()) return false;
    return plat::ToLower16(text.substr(0, head.size())) == plat::ToLower16(head);
}

struct SamplePack {
    const char16_t* title;
    const char16_t* author;
    const char16_t* names;
    int32_t levels;
    uint64_t size;
    const char16_t* status;
    uint32_t colour;
    // Percent fetched, or -1 when no fetch is under way.
    int32_t progress;
    const char16_t* action;
    bool canFetch;
};

// BuildLibrary's sample heading has the count of 5 written out, so a row added or removed here
// needs that text changed too.
const SamplePack kSamples[] = {
    {u"Clockwork", u"Idrel", u"Escapement", 1, 1111248, u"", 0, 45, u"Fetching", false},
    {u"Crate Canyon", u"Kit", u"Canyon, Crates, The Gantry", 3, 243712, u"Not here yet", 0, -1, u"Fetch", true},
    {u"Deep Field", u"Idrel", u"Belt Salvage, Debris Field", 2, 1221308, u"Update to edition 1.1", kUIAmber, -1,
     u"Update", true},
    {u"Night Shift", u"Sam", u"Late, Later", 2, 512000, u"Failed: the server answered 503", kUIRefusal, -1,
     u"Try again", true},
    {u"Reactor Block", u"Idrel", u"Coolant Run, Overgrowth", 2, 1110757, u"Here, edition 1.0", kUIGood, -1, u"Here",
     false},
};

std::u16string Publisher(const std::u16string& author, int32_t levels) {
    CTString text;
    // The temporary strings live until the end of this statement, so the pointers from c_str stay
    // valid while Format reads them.
    text.Format(u"Published by %s / %d level%s", (author.empty() ? std::u16string(u"nobody named") : author).c_str(),
                levels, Plural(levels).c_str());
    return U16(text);
}

std::u16string SizeText(uint64_t bytes) { return U16(SizeWords(bytes)); }

std::vector<LibraryItem> SampleItems() {
    std::vector<LibraryItem> items;
    uint32_t id = 1;
    for (const SamplePack& s : kSamples) {
        LibraryItem item;
        item.id = id++;
        item.packId = plat::ToLower16(s.title);
        item.title = s.title;
        item.levelsText = plat::Utf8ToUtf16(std::to_string(s.levels));
        item.sizeText = SizeText(s.size);
        item.statusText = s.status;
        item.statusColour = s.colour;
        item.progress = s.progress;
        item.publisher = Publisher(s.author, s.levels);
        item.description = LevelsLine(u"", s.names);
        // The refusal colour marks the failed sample, which gets the same opening words that
        // MakeLibraryItem gives a real failure.
        if (s.colour == kUIRefusal)
            item.description = u"The last fetch failed: the server answered 503. " + item.description;
        item.actionText = s.action;
        item.canFetch = s.canFetch;
        items.push_back(item);
    }
    return items;
}

// A level select row's level id, for focusing it again after the packs are read anew.
CTString LevelIdOf(int32_t number) {
    CLevelObject* level = FindLevelByNumber(number);
    return level ? level->id : CTString();
}

// The way back from LevelIdOf once the catalogue has been read again. It gives 0 for an empty id
// or a level that is gone.
int32_t LevelNumberOf(const CTString& id) {
    if (id.IsEmpty()) return 0;
    CLevelObject* level = TheCatalogue().FindLevel(id.c_str());
    return level ? level->number : 0;
}

}  // namespace

CUIScreen* LibraryScreenObject() { return &LibraryScreen; }

uint32_t LibraryPackId(const RepositoryPack& pack) {
    const std::u16string key(pack.id.View());
    auto it = g_packNumbers.find(key);
    if (it != g_packNumbers.end()) return it->second;
    // Numbers start at 1, which leaves 0 to mean no pack when BuildLibrary passes on the focus.
    // With two packs known, the next gets 3.
    const uint32_t number = static_cast<uint32_t>(g_packNumbers.size()) + 1;
    g_packNumbers.emplace(key, number);
    return number;
}

// A copy here with a major number below 1 counts as edition 1.0, so it is not older than a listed
// 1.0 but is older than a listed 1.1. The major numbers decide first, and the minor ones only when
// those are equal.
bool OlderEdition(const Edition& here, const Edition& listed) {
    Edition h = here;
    if (h.major < 1) h.Set(1, 0);
    if (h.major != listed.major) return h.major < listed.major;
    return h.minor < listed.minor;
}

PacksHere::PacksHere() {
    // Named, not made: a list of thousands of packs is compared with it on the window's thread.
    const std::u16string repository(RepositoryFolderName().View());
    for (const auto& record : TheCatalogue().packs) {
        if (record->id.IsEmpty()) continue;
        // A copy counts as fetched when either its folder or its context path begins with the
        // repository's folder name. Anything else is the player's own copy, which is not fetched
        // over.
        const bool fetched = StartsWithNoCase(record->folder.View(), repository) ||
                             StartsWithNoCase(record->context.path.View(), repository);
        // The catalogue's first pack of an id is the one that counts.
        const auto placed = byId_.emplace(plat::ToLower16(record->id.View()), Here{record->edition, fetched});
        // Only the copy that counts may set this. With an own copy first in the catalogue and a
        // fetched one after it, the pack stays an own copy.
        if (placed.second && fetched) anyFetched_ = true;
    }
}

// Ids are compared in lower case, as the constructor stored them. The edition is written only when
// the pack is found, while fetchedCopy is set on every path.
bool PacksHere::IsPackHere(const RepositoryPack& pack, Edition& here, bool& fetchedCopy) const {
    fetchedCopy = false;
    if (pack.id.IsEmpty()) return false;
    const auto it = byId_.find(plat::ToLower16(pack.id.View()));
    if (it == byId_.end()) return false;
    here = it->second.edition;
    fetchedCopy = it->second.fetched;
    return true;
}

std::u16string LevelsLine(const std::u16string& notes, const std::u16string& names) {
    std::u16string line = notes;
    if (!names.empty()) {
        if (!notes.empty()) line += u" ";
        line += u"Its levels: " + names + u".";
    }
    return line;
}

// The order of the cases below decides what a row says: a running fetch comes before everything,
// then an own copy whatever its edition, then a fetched copy that is current, then one that is
// older. A failure is told only for a pack that is not here.
LibraryItem MakeLibraryItem(const RepositoryPack& pack, const PacksHere& packsHere, const PackStatus& status) {
    LibraryItem item;
    item.id = LibraryPackId(pack);
    item.packId = U16(pack.id);
    item.title = pack.title.IsEmpty() ? std::u16string(u"(untitled)") : U16(pack.title);
    const int32_t levels = static_cast<int32_t>(pack.levels.size());
    item.levelsText = plat::Utf8ToUtf16(std::to_string(levels));
    item.sizeText = SizeText(pack.size);
    Edition here;
    bool fetched = false;
    const bool isHere = packsHere.IsPackHere(pack, here, fetched);
    const CTString failure = status.message;
    bool failed = false;
    if (status.active) {
        // Only a running fetch sets the progress, and BuildLibrary takes a progress of zero or
        // more to mean just that.
        item.progress = FetchPercent(status.bytes, status.total);
        item.actionText = u"Fetching";
    } else if (isHere && !fetched) {
        item.statusText = u"Here, your own copy";
        item.statusColour = kUIGood;
        item.actionText = u"Here";
    } else if (isHere && !OlderEdition(here, pack.edition)) {
        // Shown by the same rule as OlderEdition compares it, so a copy with a major number below
        // 1 reads as edition 1.0.
        Edition shown = here;
        if (shown.major < 1) shown.Set(1, 0);
        item.statusText = u"Here, edition " + EditionText(shown);
        item.statusColour = kUIGood;
        item.actionText = u"Here";
    } else if (isHere) {
        item.statusText = u"Update to edition " + EditionText(pack.edition);
        item.statusColour = kUIAmber;
        item.actionText = u"Update";
        item.canFetch = true;
    } else if (!failure.IsEmpty()) {
        item.statusText = u"Failed: " + U16(failure);
        item.statusColour = kUIRefusal;
        item.actionText = u"Try again";
        item.canFetch = true;
        failed = true;
    } else {
        item.statusText = u"Not here yet";
        item.actionText = u"Fetch";
        item.canFetch = true;
    }
    item.publisher = Publisher(U16(pack.author), levels);
    std::u16string names;
    for (const ListedLevel& level : pack.levels) {
        if (!names.empty()) names += u", ";
        // A level without a name is listed by its id, so the row does not show an empty place
        // between commas.
        names += U16(level.name.IsEmpty() ? level.id : level.name);
    }
    item.description = LevelsLine(U16(pack.notes), names);
    if (!status.active) {
        if (isHere && !fetched) {
            item.description += u" This machine has the pack's own folder, which is being worked on, and what is "
                                u"published is not fetched over it.";
        } else if (failed) {
            item.description = u"The last fetch failed: " + U16(failure) + u". " + item.description;
        }
    }
    return item;
}

namespace {

// The heading says of the approvals only what holds for the list: the server may list packs that
// carry none this game trusts, and those cannot be fetched.
CTString CountLine(int32_t packs, int32_t approved) {
    // With 5 packs, 5 approved reads "each approved", 0 reads "none approved" and 3 reads "3
    // approved". BuildLibrary asks for this line only when the list has packs; an empty one would
    // pass the first test and read "each approved".
    CTString text;
    if (approved >= packs) text.Format(u"%d pack%s / each approved by a moderator", packs, Plural(packs).c_str());
    else if (approved == 0) text.Format(u"%d pack%s / none approved by a moderator", packs, Plural(packs).c_str());
    else text.Format(u"%d pack%s / %d approved by a moderator", packs, Plural(packs).c_str(), approved);
    return text;
}

}  // namespace

// With refresh false the screen is being entered and is built from the start. With refresh true it
// is already showing, so it is updated in place where possible and otherwise built again with the
// focus kept. A refresh that finds a new list still in the making returns early and leaves the
// screen as it was.
void BuildLibrary(bool refresh) {
    CLibraryScreen& screen = LibraryScreen;
    std::u16string countLine, stateText;
    std::vector<LibraryItem> items;
    g_anyFetching = false;
    // Read before the list: a change that lands while the screen is made brings another build.
    const uint32_t change = ThePackRepository().ChangeCount();
    // Whether the screen's items are the ones made from the list as it stands.
    bool kept = false;
    if (SampleLibrary) {
        items = SampleItems();
        countLine = u"5 packs / each approved by a moderator";
        // Forgets the real list's record, since the screen's items are about to be the samples.
        g_itemsMadeFrom = ItemsMadeFrom{};
    } else {
        PackRepository& repository = ThePackRepository();
        const RepositoryListing listing = repository.Head();
        const std::shared_ptr<const std::vector<RepositoryPack>> packs = repository.ListedPacks();
        if (listing.answered) {
            // The server's message is shown only when there are no packs to show; with packs
            // listed, the count takes the heading whatever the message says.
            if (!listing.message.IsEmpty() && packs->empty()) {
                stateText = U16(listing.message);
            } else if (!packs->empty()) {
                countLine = U16(CountLine(static_cast<int32_t>(packs->size()), listing.approved));
            } else {
                stateText = u"Nothing has been published yet.";
            }
        } else {
            stateText = u"Asking the server which packs are published";
        }
        PacksHere packsHere;
        ItemsMadeFrom& made = g_itemsMadeFrom;
        kept = made.packs == packs && made.here && *made.here == packsHere && screen.items.size() == made.ids.size();
        // The screen's items can have been replaced since the record was made, for instance by the
        // samples, so their ids are checked one by one before they are updated by index.
        for (size_t i = 0; kept && i < made.ids.size(); ++i) kept = screen.items[i].id == made.ids[i];
        g_itemsPending = false;
        if (kept) {
            for (size_t i = 0; i < packs->size(); ++i) {
                const RepositoryPack& pack = (*packs)[i];
                PackStatus status = repository.StatusOf(pack);
                // Only the status can differ here, as the list and the packs on this machine were
                // just found equal. The old status is replaced along with the row, so the next
                // pass compares with what is shown.
                if (!SameStatus(status, made.statuses[i])) {
                    screen.items[i] = MakeLibraryItem(pack, packsHere, status);
                    made.statuses[i] = std::move(status);
                }
                g_anyFetching = g_anyFetching || screen.items[i].progress >= 0;
            }
        } else {
            ItemsInMaking& making = g_itemsInMaking;
            // A new list or a change in the packs here drops the half-made items and starts over,
            // because rows already made would rest on old inputs. Otherwise the making goes on
            // where the last call stopped.
            if (making.packs != packs || !making.here || !(*making.here == packsHere)) {
                making = ItemsInMaking{};
                making.packs = packs;
                making.here = std::move(packsHere);
                making.items.reserve(packs->size());
                making.statuses.reserve(packs->size());
            }
            // For 4000 packs the calls end at 1500, 3000 and 4000, and the third one hands the
            // items over. An empty list is finished in its first call.
            const size_t end = std::min(packs->size(), making.items.size() + kItemsPerFrame);
            for (size_t i = making.items.size(); i < end; ++i) {
                const RepositoryPack& pack = (*packs)[i];
                making.statuses.push_back(repository.StatusOf(pack));
                // This uses the stored copy of the packs here, because packsHere was moved from if
                // this call started the making.
                making.items.push_back(MakeLibraryItem(pack, *making.here, making.statuses.back()));
            }
            if (making.items.size() < packs->size()) {
                g_itemsPending = true;
                // Entering shows the head at once and the packs when all are made; a refresh keeps
                // what the screen shows until then.
                if (refresh) return;
                // The entering build goes on with no items and shows the heading alone.
                // PollPackRepository sees g_itemsPending and calls again until the items are made.
                g_focusFirstWhenMade = true;
            } else {
                // The statuses, ids, list and packs here go into the record together with the
                // items; the next call can reuse the rows only if all of them describe the same
                // set.
                items = std::move(making.items);
                for (const LibraryItem& item : items) g_anyFetching = g_anyFetching || item.progress >= 0;
                made.statuses = std::move(making.statuses);
                made.ids.clear();
                for (const LibraryItem& item : items) made.ids.push_back(item.id);
                made.packs = packs;
                made.here = std::move(making.here);
                making = ItemsInMaking{};
            }
        }
    }
    if (kept) items = {};  // the screen's own are current
    // When the rows are kept or judged the same, the texts and layout are renewed without clearing
    // the screen, so there is no focus to carry over.
    if (refresh && (kept || screen.SameItems(items))) {
        if (!kept) screen.items = std::move(items);
        screen.countLine = countLine;
        screen.stateText = stateText;
        // A design size of zero means none is known yet, and 1280 by 720 stands in for it.
        screen.Relayout(screen.LastDesignWidth() > 0 ? screen.LastDesignWidth() : 1280,
                        screen.LastDesignHeight() > 0 ? screen.LastDesignHeight() : 720);
    } else {
        uint32_t keep = 0;
        // The exchange is reached only on a refresh, so a flag set by the entering build above
        // survives until the refresh that brings the items. That refresh passes 0 instead of the
        // old focus, and clears the flag.
        if (refresh && !std::exchange(g_focusFirstWhenMade, false)) {
            const CUIWidget* focused = screen.FocusedWidget();
            // The fetch button's own id is not a pack number, so the screen is asked which pack
            // the button stands for.
            if (focused && focused->id == kLibraryFetch) keep = screen.FocusedPack();
            else if (focused && focused->id > 0) keep = static_cast<uint32_t>(focused->id);
        }
        // Moved out before Clear and put back after it, so the kept rows do not depend on what
        // Clear does to the screen's items.
        if (kept) items = std::move(screen.items);
        screen.Clear();
        screen.title = u"Levels online";
        screen.countLine = countLine;
        screen.stateText = stateText;
        screen.items = std::move(items);
        screen.prompts = {{kActionUp, kActionDown, u"Pack"}, {kActionAccept, 0, u"Fetch"}, {kActionBack, 0, u"Back"}};
        screen.Build(keep);
    }
    g_lastLibraryChange = change;
}

void RescanPacks() {
    // The level behind the menus holds the catalogue's level: it is set aside and brought back.
    const bool wasFlying = TheBackdrop.active;
    // The run's level, path and ghost are copied before the run is stopped, and the level is held
    // by its id, because the catalogue's objects are read anew below.
    const CTString backdropLevel = TheBackdrop.level;
    const CTString backdropPath = TheBackdrop.ghostPath;
    const Ghost kept = TheBackdrop.ghost;
    const bool wasBest = TheBackdrop.isBest;
    if (wasFlying) {
        BackdropLog(CTString(u"set aside for a rescan of the packs"));
        StopBackdropRun();
    }
    // A level's number may differ after the reload while its id still names it. The current level
    // is therefore carried over by id, and becomes 0 if it is gone.
    const CTString current = LevelIdOf(CurrentLevelNumber);
    ReloadCatalogue();
    ForgetLevelArt();
    RefreshBestScores();
    CurrentLevelNumber = LevelNumberOf(current);
    if (!wasFlying) return;
    CLevelObject* level = TheCatalogue().FindLevel(backdropLevel.c_str());
    // A ghost without poses is passed as none. If the level is gone or the run is refused, the
    // backdrop is chosen afresh instead.
    if (level && RequestBackdropRun(level, kept.poses.empty() ? nullptr : &kept, backdropPath)) TheBackdrop.isBest = wasBest;
    else RefreshBackdrop();
}

// Leaving works by the back button or the back action. Any other accepted item acts on the focused
// pack, so accepting a row and pressing the fetch button do the same.
void HandleLibraryOutcome(const UIOutcome& outcome) {
    if ((outcome.kind == kOutcomeAccepted && outcome.id == kLibraryBack) || outcome.kind == kOutcomeBack) {
        RunFrontEndCommand(18, 0);
        return;
    }
    if (outcome.kind != kOutcomeAccepted) return;
    const LibraryItem* item = FocusedLibraryPack();
    if (!item || !item->canFetch || SampleLibrary) return;
    // Holding the shared list keeps the pack alive while Download is called, even if a new list
    // arrives meanwhile.
    const auto packs = ThePackRepository().ListedPacks();
    for (const RepositoryPack& pack : *packs) {
        if (std::u16string_view(pack.id.View()) != item->packId) continue;
        ThePackRepository().Download(ServerUrl(), pack);
        break;
    }
    // Shows the fetch at once instead of at the next poll. The item is not used after this, as the
    // build may replace the screen's items.
    BuildLibrary(true);
}

void PollPackRepository() {
    if (UISampleData || SampleLibrary) return;
    PackRepository& repository = ThePackRepository();
    // The list is copied only when a new one came: it may hold thousands of packs.
    const uint32_t listed = static_cast<uint32_t>(repository.Answers());
    // Each new answer is looked through once, so an update that fails is not asked for again at
    // every poll.
    if (listed != g_lastListing) {
        g_lastListing = listed;
        const PacksHere packsHere;
        // Only a copy fetched from the repository is fetched again when listed newer.
        const auto packs = packsHere.AnyFetched() ? repository.ListedPacks() : std::make_shared<const std::vector<RepositoryPack>>();
        for (const RepositoryPack& pack : *packs) {
            Edition here;
            bool fetched = false;
            // With 1.0 here and 1.1 listed, a fetched copy is updated without being asked. The
            // player's own copy is left alone at any edition.
            if (packsHere.IsPackHere(pack, here, fetched) && fetched && OlderEdition(here, pack.edition))
                repository.Download(ServerUrl(), pack);
        }
    }
    const std::vector<RepositoryPack> done = repository.TakeFetched();
    if (!done.empty()) {
        NewLevelsPending = true;
        if (done.size() == 1) {
            NewLevelsMessage.Format(u"New levels: %s %s", done[0].title.c_str(), EditionText(done[0].edition).c_str());
        } else {
            NewLevelsMessage.Format(u"New levels: %d packs", static_cast<int32_t>(done.size()));
        }
    }
    const int32_t state = FrontEndState;
    // The rescan replaces the catalogue's levels, so it waits while a level is in play, while a
    // netplay session exists and while any other screen is up. The pending flag brings it back at
    // a later poll.
    if (NewLevelsPending && !InPlay && !NetplaySessionExists() &&
        (state == kStateMainMenu || state == kStateLevelSelect || state == kStateOptions || state == kStateAbout ||
         state == kStateLevelsOnline)) {
        NewLevelsPending = false;
        NewLevelsNews = NewLevelsMessage;
        // Taken as an id before the rescan, because the row's number may name another level
        // afterwards.
        const CTString focused = state == kStateLevelSelect ? LevelIdOf(LevelSelectFocusedLevel()) : CTString();
        RescanPacks();
        // These three screens show levels or packs and are built again from the new catalogue.
        // Options and about are left as they are.
        if (state == kStateMainMenu) BuildMainMenu();
        else if (state == kStateLevelSelect) BuildLevelSelect(LevelNumberOf(focused));
        else if (state == kStateLevelsOnline) BuildLibrary(true);
    }
    if (FrontEndState == kStateLevelsOnline) {
        const uint32_t now = plat::TimeMs();
        // Items in the making go on at every poll, a changed count rebuilds at once, and a running
        // fetch rebuilds after at least 250 ms. The unsigned difference holds when the clock
        // wraps: from 4294967196 to 100 it is 200, so not yet.
        if (g_itemsPending || repository.ChangeCount() != g_lastLibraryChange ||
            (g_anyFetching && now - g_libraryRefreshAt > 249)) {
            BuildLibrary(true);
            g_libraryRefreshAt = now;
        }
    }
}

void PollBackgroundResults() {
    // Fetched packs are taken in before the updater is looked at, because the early return below
    // ends the function. A new poll placed after that return would be skipped whenever the updater
    // is idle.
    RescanAfterRoomPacks();
    PollPackRepository();
    PollTableResults();
    Updater& updater = TheUpdater();
    const int32_t phase = updater.Phase();
    const uint32_t change = updater.ChangeCount();
    // While downloading, the page is built at every call even if the count stands still, so the
    // progress shown keeps moving.
    if (change == g_lastUpdateChange && phase != kUpdateDownloading) return;
    g_lastUpdateChange = change;
    if (FrontEndState == kStateMainMenu) BuildMainMenu();
    else if (FrontEndState == kStateUpdate) BuildUpdatePage();
}

void ResetLibraryController() {
    SampleLibrary = false;
    NewLevelsMessage = CTString();
    NewLevelsPending = false;
    // The all-ones values make the next polls treat the listing, the library and the updater as
    // changed.
    g_lastListing = 0xFFFFFFFFu;
    g_lastLibraryChange = 0xFFFFFFFFu;
    g_anyFetching = false;
    g_libraryRefreshAt = 0;
    g_lastUpdateChange = 0xFFFFFFFFu;
    g_itemsMadeFrom = ItemsMadeFrom{};
    g_itemsInMaking = ItemsInMaking{};
    g_itemsPending = false;
    g_focusFirstWhenMade = false;
}
