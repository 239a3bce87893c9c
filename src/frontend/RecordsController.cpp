/*
 * Builds the list of the catalogue's levels with the player's best and the world standing of each,
 * and fetches missing standings while the list shows. RequestRecordsTables queues the levels
 * without a fresh summary in RecordsRequested and resets the tick's state; BuildRecords then fills
 * the rows from WorldTableSummaries and marks the queued ones. It has to run in that order for the
 * marks to be right. TickRecordsScreen works through the queue from the front, one table at a time
 * over many passes, stores each answer in the summaries and has the rows refreshed in place.
 */
#include "frontend/RecordsController.h"

#include <algorithm>
#include <string>

#include "app/Backdrop.h"
#include "app/Entry.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LevelFacts.h"
#include "frontend/LevelTableController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/ScreenText.h"
#include "online/Identity.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "screens/RecordsScreen.h"

std::vector<int32_t> RecordsRequested;
CTString RecordsStatus;
bool RecordsSample = false;
RecordsFollow RecordsTick;

namespace {

// Ages are compared with >, so a summary is asked for again once it is 60000 ms old.
constexpr uint32_t kTableAgainMs = 59999;

// The rows of one pack, gathered so that its first row can carry the pack's header and flown
// count.
struct RecordsGroup {
    int32_t pack = 0;
    int32_t flown = 0;
    std::vector<RecordsItem> items;
};

bool SampleMode() { return ConsoleModeActive || RecordsSample; }

// A summary marked failed counts as none. The pointer leads into WorldTableSummaries, so it must
// not be kept past a change to that entry.
const WorldTableSummary* CachedStanding(const CLevelObject* level) {
    const auto found = WorldTableSummaries.find(TableKeyOf(level));
    return found != WorldTableSummaries.end() && !found->second.failed ? &found->second : nullptr;
}

// The made-up standing of the i-th level in sample mode, for a sample best b in tenths.
WorldTableSummary SampleStanding(int32_t i, int32_t b) {
    WorldTableSummary s;
    // Tenths to milliseconds, plus 70 so the hundredths show: a best of 184 (18.4s) becomes 18470,
    // or 18.47s.
    const int32_t t = b * 100 + 70;
    const bool flown = b >= 1;
    // Cycles through a lead, a 4th place, a 143rd place and a standing with nothing filled in.
    // Without a best, the first three leave the player's own rank unset.
    switch (i % 4) {
        case 0:
            if (flown) {
                s.totalRuns = 31;
                s.ownRank = 1;
                s.ownMs = t;
                s.bestMs = t;
                s.bestName = u"Bea";
                s.bestIsMine = true;
                s.secondMs = t + 420;
                s.secondName = u"Kit";
            } else {
                s.totalRuns = 12;
                s.bestMs = 30140;
                s.bestName = u"Kit";
            }
            break;
        case 1:
            s.totalRuns = i + 31;
            if (flown) {
                s.ownRank = 4;
                s.ownMs = t;
            }
            s.bestMs = flown ? t - 2230 : 1900 * i + 17450;
            s.bestName = u"Kit";
            break;
        case 2:
            s.totalRuns = 210;
            if (flown) {
                s.ownRank = 143;
                s.ownMs = t;
            }
            s.bestMs = 2000 * i + 16200;
            s.bestName = u"Kit & Joan";
            break;
        default: break;
    }
    return s;
}

bool IsRequested(int32_t number) {
    return std::find(RecordsRequested.begin(), RecordsRequested.end(), number) != RecordsRequested.end();
}

std::vector<std::u16string> Hints(bool sample) {
    std::vector<std::u16string> hints;
    if (!RecordsStatus.IsEmpty()) hints.emplace_back(RecordsStatus.View());
    // The hints below depend on the player's settings and server, so the sample shows none of
    // them.
    if (sample) return hints;
    if (g_Settings.sendScores != 0) {
        const IdentityServer* entry = PlayerIdentity().FindServer(ServerUrl());
        // No entry for the server and an entry with an empty name both mean that no name is
        // registered. The advice is held back where the server takes no names.
        if ((!entry || entry->name.IsEmpty()) && !ServerRegistersNoNames)
            hints.emplace_back(u"Register a name online and your runs go on the world's tables.");
    } else {
        hints.emplace_back(u"Your runs are not sent to the world's tables: Options turns it on.");
    }
    return hints;
}

// The level behind the menus comes first, then the one last flown. A key or number that matches
// nothing in the list falls through, in the end to 0.
int32_t FocusLevelOnEntry(const std::vector<CLevelObject*>& list) {
    if (!BackdropLevelKey.IsEmpty())
        for (const CLevelObject* level : list)
            if (level->id.View() == BackdropLevelKey.View()) return level->number;
    if (LastFlownLevel != 0)
        for (const CLevelObject* level : list)
            if (level->number == LastFlownLevel) return level->number;
    return 0;
}

}  // namespace

CUIScreen* RecordsScreenObject() { return &RecordsScreen; }

void RequestRecordsTables() {
    RecordsRequested.clear();
    // Back to -1 for the last focus, so the first tick treats the focused level as newly focused
    // and starts its timing.
    RecordsTick = RecordsFollow();
    RecordsStatus.Empty();
    if (SampleMode()) return;
    const uint32_t now = plat::TimeMs();
    for (const CLevelObject* level : CatalogueLevels()) {
        const auto found = WorldTableSummaries.find(TableKeyOf(level));
        if (found == WorldTableSummaries.end() || found->second.failed || now - found->second.madeAt > kTableAgainMs)
            RecordsRequested.push_back(level->number);
    }
}

CTString DescribeWorldStanding(int32_t b, const WorldTableSummary* s, bool asked) {
    std::u16string text;
    // The best is in tenths and the standing in milliseconds, hence the division by 10 here and by
    // 1000 below. Whether the table was asked for matters only while there is no standing.
    if (!s) {
        text = b <= 0 ? u"Not flown yet." : plat::FormatW(u"Your best here is %.1fs.", b / 10.0);
        if (asked) text += u" Asking the server where the world stands.";
    } else if (s->ownRank == 1) {
        text = plat::FormatW(u"The world's fastest is yours: %.2fs", s->ownMs / 1000.0);
        // A second time of 0 or less means nobody else is on the table, so there is no lead to
        // tell.
        if (s->secondMs <= 0) text += u", and the only run on its table.";
        else text += plat::FormatW(u", %.2fs ahead of %s.", (s->secondMs - s->ownMs) / 1000.0, s->secondName.c_str());
    } else if (s->ownRank <= 0) {
        text = b <= 0 ? u"Not flown yet."
                      : plat::FormatW(u"Your best here is %.1fs, and is not on the world's table.", b / 10.0);
        if (s->bestMs <= 0) text += u" Nobody's run is on the world's table yet.";
        else text += plat::FormatW(u" The world's fastest is %.2fs by %s.", s->bestMs / 1000.0, s->bestName.c_str());
    } else {
        text = plat::FormatW(u"Your %.2fs is %s on the world's table", s->ownMs / 1000.0,
                             PlaceAmong(s->ownRank, s->totalRuns).c_str());
        // The gap is told only when it is not negative; an own time below the stored best ends the
        // sentence here. With 20770 against 18540 it goes on: 2.23s behind the fastest, 18.54s.
        if (s->bestMs <= 0 || s->ownMs < s->bestMs) text += u".";
        else
            text += plat::FormatW(u", %.2fs behind the fastest: %.2fs by %s.", (s->ownMs - s->bestMs) / 1000.0,
                                  s->bestMs / 1000.0, s->bestName.c_str());
    }
    return CTString(text);
}

void BuildRecords(bool refresh) {
    const bool sample = SampleMode();
    const std::vector<CLevelObject*> list = CatalogueLevels();
    std::vector<RecordsGroup> groups;
    int32_t flown = 0, onTables = 0, firsts = 0;
    for (size_t n = 0; n < list.size(); ++n) {
        const CLevelObject& level = *list[n];
        const int32_t i = static_cast<int32_t>(n);
        RecordsItem item;
        item.levelId = level.number;
        item.name = level.name.View();
        item.packTitle = PackNameOf(level);
        item.modeCaption = LevelModeLine(level).View();
        int32_t b = 0;
        // Every third sample level is unflown: levels 0, 1 and 2 get 184, 207 and 0 tenths.
        if (sample) b = i % 3 == 2 ? 0 : (i + 8) * 23;
        else if (level.HasBest()) b = static_cast<int32_t>(level.bestTime);
        if (b >= 1) item.yourBest = plat::FormatW(u"%.1fs", b / 10.0);

        // Declared outside the branch because standing may point at it until the end of this pass
        // of the loop.
        WorldTableSummary made;
        const WorldTableSummary* standing = nullptr;
        if (sample) {
            made = SampleStanding(i, b);
            standing = &made;
        } else {
            standing = CachedStanding(&level);
        }
        const bool asked = !sample && IsRequested(level.number);
        if (!standing) {
            // The dots appear only for a level still in the queue; one with neither a standing nor
            // a request stays blank.
            if (asked) item.worldNote = u". . .";
        } else {
            if (standing->bestMs <= 0) {
                item.worldNote = u"No runs yet";
            } else {
                item.worldBest = plat::FormatW(u"%.2fs", standing->bestMs / 1000.0);
                item.holder = standing->bestName;
                item.yours = standing->bestIsMine;
            }
            if (standing->ownRank >= 1) {
                item.worldPlace = PlaceAmong(standing->ownRank, standing->totalRuns);
                item.worldFirst = standing->ownRank == 1;
                // Counts first places too, but the summary line names the firsts when there are
                // some and this count only when there are none.
                ++onTables;
                if (item.worldFirst) ++firsts;
            }
        }
        item.sentence = DescribeWorldStanding(b, standing, asked).View();

        auto group = std::find_if(groups.begin(), groups.end(), [&](const RecordsGroup& g) { return g.pack == level.pack; });
        // Packs keep the order in which the list first names them, and levels of one pack come
        // together even if the list scatters them.
        if (group == groups.end()) group = groups.insert(groups.end(), RecordsGroup{level.pack, 0, {}});
        // The item is moved away here, so the counting below goes by b.
        group->items.push_back(std::move(item));
        if (b >= 1) {
            ++group->flown;
            ++flown;
        }
    }
    std::vector<RecordsItem> items;
    for (RecordsGroup& group : groups) {
        // A group is made only when an item is about to go into it, so there is a first row.
        group.items.front().header = true;
        group.items.front().groupNote =
            plat::FormatW(u"%d of %d flown", group.flown, static_cast<int32_t>(group.items.size()));
        for (RecordsItem& item : group.items) items.push_back(std::move(item));
    }
    std::u16string summary = plat::FormatW(u"%d of %d flown", flown, static_cast<int32_t>(list.size()));
    if (firsts > 0) summary += plat::FormatW(u" / %d world first%s", firsts, Plural(firsts).c_str());
    else if (onTables > 0) summary += plat::FormatW(u" / on %d world table%s", onTables, Plural(onTables).c_str());

    CRecordsScreen& screen = RecordsScreen;
    // In place only over the same levels: the rows keep their ids, and focus and scroll stay.
    const bool sameLevels = items.size() == screen.items.size() &&
                            std::equal(items.begin(), items.end(), screen.items.begin(),
                                       [](const RecordsItem& a, const RecordsItem& b) {
                                           return a.levelId == b.levelId && a.name == b.name && a.packTitle == b.packTitle;
                                       });
    // A changed or empty list goes on to the full build below, which chooses the focus afresh. The
    // new items are moved into the screen only after the comparison has read them.
    if (refresh && !items.empty() && sameLevels) {
        screen.items = std::move(items);
        screen.summary = std::move(summary);
        screen.hints = Hints(sample);
        screen.Relayout();
        return;
    }
    screen.Clear();
    screen.title = u"Records";
    screen.summary = std::move(summary);
    screen.items = std::move(items);
    screen.hints = Hints(sample);
    screen.kicker = sample ? u"Bea" : g_Settings.userName.IsEmpty() ? u"Player" : std::u16string(g_Settings.userName.View());
    screen.kicker += u" / every level";
    if (screen.items.empty()) screen.emptyMessage = u"No levels found.";
    screen.prompts = {{kActionUp, kActionDown, u"Level"}, {kActionAccept, 0, u"Open table"}, {kActionBack, 0, u"Back"}};
    screen.Build(FocusLevelOnEntry(list));
}

void OpenRecordsLevelTable(int32_t number) {
    // Number 0 or one the catalogue does not have leaves the screen as it is, so callers may pass
    // the focused level unchecked.
    CLevelObject* level = number != 0 ? FindLevelByNumber(number) : nullptr;
    if (!level) return;
    // Also what FocusLevelOnEntry looks for first, so coming back to the records focuses this
    // level again.
    BackdropLevelKey = level->id;
    TableLevel = number;
    TableWorldTab = true;
    ChoosingForRoom = 0;
    SetFrontEndState(kStateLevelTable);
    TableFromRecords = 1;
}

// An accepted id is a button's or else a level number. The buttons are tested first, and whatever
// remains must match a row through FindItem. The buttons act on the focused level, a row on its
// own.
void HandleRecordsOutcome(const UIOutcome& outcome) {
    if (outcome.kind == kOutcomeBack || (outcome.kind == kOutcomeAccepted && outcome.id == kRecordsBack)) {
        RunFrontEndCommand(18, 0);
        return;
    }
    if (outcome.kind != kOutcomeAccepted) return;
    if (outcome.id == kRecordsOpenTable) {
        OpenRecordsLevelTable(static_cast<int32_t>(RecordsScreen.FocusedLevel()));
    } else if (outcome.id == kRecordsPlay) {
        const int32_t number = static_cast<int32_t>(RecordsScreen.FocusedLevel());
        if (CLevelObject* level = number != 0 ? FindLevelByNumber(number) : nullptr) {
            BackdropLevelKey = level->id;
            RunFrontEndCommand(1, number);
        }
    } else if (RecordsScreen.FindItem(static_cast<uint32_t>(outcome.id))) {
        OpenRecordsLevelTable(outcome.id);
    }
}

namespace {

void FollowFocus() {
    RecordsFollow& f = RecordsTick;
    const int32_t n = static_cast<int32_t>(RecordsScreen.FocusedLevel());
    const uint32_t now = plat::TimeMs();
    if (n != f.lastFocused) {
        f.lastFocused = n;
        f.focusTime = now;
        // The key follows each move at once, while the level itself waits for the focus to rest.
        if (const CLevelObject* level = n != 0 ? FindLevelByNumber(n) : nullptr) BackdropLevelKey = level->id;
    } else if (n != f.lastShown && now - f.focusTime >= kRecordsSettleMs) {
        // Noted before the lookup, so a focus without a level is not looked up again on every
        // tick.
        f.lastShown = n;
        // The level behind the menus follows the focus once it rests.
        if (CLevelObject* level = n != 0 ? FindLevelByNumber(n) : nullptr) ShowBackdropLevel(level);
    }
}

// Runs in steps over several ticks: the first asks for the front level's table and returns, later
// ones look whether the answer has come. The level leaves the queue only when its answer is stored
// or it cannot be found.
void FetchNextTable() {
    RecordsFollow& f = RecordsTick;
    if (RecordsRequested.empty()) return;
    const CLevelObject* level = FindLevelByNumber(RecordsRequested.front());
    if (!level) {
        RecordsRequested.erase(RecordsRequested.begin());
        f.requestPending = false;
        return;
    }
    const ScoreKey key = TheCatalogue().ScoreKeyOf(level);
    const CTString keyText = key.KeyText();
    ScoreService& scores = TheScoreService();
    if (!f.requestPending) {
        // Taken before the request so that the request's own change is counted: from 10, asking
        // makes 11 and the answer 12, and the difference of 2 tested below is reached.
        f.requestCount = scores.ChangeCount();
        f.requestPending = true;
        scores.RequestTable(ServerUrl(), key, PlayerIdOnServer());
        return;
    }
    const ScoreTableView view = scores.TableView();
    if (!view.asked || view.keyText.View() != keyText.View()) {
        f.requestPending = false;  // another screen asked for another table: ask again
        return;
    }
    // The request itself moves the count once; an answer given before it is not this one's.
    if (!view.answered || scores.ChangeCount() - f.requestCount < 2) return;
    f.requestPending = false;
    if (!view.message.IsEmpty()) {
        // A message instead of a table drops the whole queue, so the remaining levels are not
        // asked for in turn. It is shown as the first hint.
        RecordsRequested.clear();
        RecordsStatus = view.noScores ? CTString(u"This server keeps no world tables") : view.message;
    } else {
        // The key has to be the text TableKeyOf gives for the level, or CachedStanding would not
        // find the entry.
        WorldTableSummaries[std::u16string(keyText.View())] = MakeLevelWorldTable(view, PlayerIdOnServer());
        RecordsRequested.erase(RecordsRequested.begin());
    }
    // Needed in both cases: it shows the new standing, or the message, and takes the dots off rows
    // that are no longer queued.
    BuildRecords(true);
}

}  // namespace

void TickRecordsScreen() {
    // In console mode neither the focus nor the queue is followed. With RecordsSample alone the
    // focus still is, while RequestRecordsTables leaves the queue empty.
    if (ConsoleModeActive) return;
    FollowFocus();
    FetchNextTable();
}
