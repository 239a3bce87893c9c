/*
 * Builds the score table screen from this machine's runs or from the server's table, races a
 * chosen run's ghost, and words the world standing for the level select and the result screen. The
 * score service answers later: a builder shows what it has and sends a request, and
 * PollTableResults rebuilds when the service's change count moves. The service's view holds one
 * table at a time, so its key is compared with the wanted level's before its rows are used. The
 * selected level, tab, note and pending ghost are globals that outlive each rebuild.
 */
#include "frontend/LevelTableController.h"

#include <algorithm>
#include <vector>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/LevelFacts.h"
#include "online/Identity.h"
#include "online/Outbox.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "screens/LevelSelectScreen.h"
#include "screens/RunOverScreen.h"
#include "screens/TableScreen.h"

bool TableWorldTab = false;
CTString TableNote;
// Set when a ghost is asked of the server; cleared when the answer is taken, or when the player
// changes level or tab, so that a late ghost starts no race.
bool GhostFetchPending = false;
// The service's change count when the world tab was last filled; a different count means the
// screen is out of date.
uint32_t TableCounter = 0;
// The same kind of mark for the result screen's world line, kept apart because each screen
// refreshes on its own.
uint32_t ResultCounter = 0;
std::string LastQueuedRunId;
// Empty when no run was queued; RunWorldLine then ignores the id and looks at the waiting run
// instead.
CTString LastQueuedRunKey;
int32_t WaitingRunMs = 0;
bool WaitingRunTies = false;
bool LocalTableSample = false;
// Makes the world tab show WorldSampleTable and send no request.
bool WorldTableSample = false;
bool CaptureSample = false;
// Summaries by table key, so that moving the focus back to a level shows its figures without
// asking again.
std::map<std::u16string, WorldTableSummary> WorldTableSummaries;

namespace {

// How long a summary keeps its level from being asked about again: one minute.
constexpr uint32_t kSummaryLifeMs = 60000;
constexpr int32_t kLocalRowsShown = 10;
constexpr int32_t kPanelLines = 3;

// The table the level select asked for last, which tells a level still waiting for its answer from
// one never asked about.
std::u16string g_lastAskedKey;

std::u16string Seconds2(int32_t ms) { return plat::FormatW(u"%.2fs", ms / 1000.0); }

CLevelObject* LevelInList(int32_t number) { return number != 0 ? FindLevelByNumber(number) : nullptr; }

void LocalRows(const CLevelObject* level) {
    TableScreen.cornerText = u"This machine's fastest";
    if (LocalTableSample) {
        static const struct {
            const char16_t* name;
            const char16_t* time;
            bool ghost;
        } kSample[4] = {{u"Bea", u"18.4s", true}, {u"Kit", u"19.6s", true}, {u"Joan", u"23.0s", false},
                        {u"Mallory", u"31.2s", true}};
        for (uint32_t i = 0; i < 4; ++i)
            TableScreen.runs.push_back(TableRun{i + 1, plat::FormatW(u"%u", i + 1), kSample[i].name, kSample[i].time,
                                                false, kSample[i].ghost, false});
    } else if (CHighScoreLevel* entry = LocalRunsOf(level)) {
        // The table's order is the ranking. A row's id is its index plus one, which RaceTableRun
        // undoes, and 0 is left to mean no run.
        for (int32_t i = 0; i < entry->RunCount() && i < kLocalRowsShown; ++i) {
            const CHighScoreObject* run = entry->RunAt(i);
            const CTString name = run->name.IsEmpty() ? CTString(u"(nobody)") : run->name;
            TableRun row;
            row.id = static_cast<uint32_t>(i + 1);
            row.place = plat::FormatW(u"%d", i + 1);
            row.name = JoinTeamNames(name, run->team).View();
            // Local times are in tenths of a second, unlike the server's milliseconds: 196 here is
            // 19.6s.
            row.time = plat::FormatW(u"%.1fs", run->time / 10.0);
            row.hasGhost = GhostFileExists(level->id, run->time, run->date);
            TableScreen.runs.push_back(row);
        }
    }
    if (TableScreen.runs.empty()) TableScreen.emptyText = u"Nobody has finished this one yet.";
}

void AddSentRunNotes(const std::u16string& key) {
    RunOutcome outcome;
    // A run that was sent needs no note; one refused or still unsent is named with its time and
    // the service's reason.
    if (TheScoreService().FindOutcomeByName(CTString(key), outcome) && outcome.code != kRunSent) {
        TableScreen.noteLines.push_back(plat::FormatW(u"Your %.2fs %s: %s", outcome.ms / 1000.0,
                                                      outcome.code == kRunRefused ? u"was not taken" : u"is not sent yet",
                                                      outcome.message.c_str()));
    }
    // At most one of these hints is added. Sending turned off comes first, as registering a name
    // would not help then.
    if (g_Settings.sendScores == 0) {
        TableScreen.noteLines.push_back(u"Your runs are not sent: Options turns it on.");
    } else if (PlayerIdOnServer().empty() && !ServerRegistersNoNames) {
        // Runs of other levels wait too, but they do not go here.
        const uint32_t waiting = CountQueuedRunsOf(CTString(key));
        TableScreen.noteLines.push_back(
            waiting > 0 ? plat::FormatW(u"Register a name online: %d run(s) are waiting to go here.", static_cast<int32_t>(waiting))
                        : std::u16string(u"Register a name online and your runs go here."));
    }
}

void WorldRows(const CLevelObject* level) {
    const ScoreTableView snapshot = WorldTableSample ? WorldSampleTable(level) : TheScoreService().TableView();
    // Noted on every fill, or PollTableResults would rebuild the screen each time it is called.
    TableCounter = TheScoreService().ChangeCount();
    const std::string player = WorldTableSample ? std::string(kWorldSamplePlayer) : PlayerIdOnServer();
    const std::u16string key = TableKeyOf(level);
    TableScreen.cornerText = u"Every run replayed by the server";
    // The view may still be of the level looked at before; its rows must not appear under this
    // one's title, so it counts as unanswered.
    const bool forThisLevel = snapshot.asked && snapshot.keyText.View() == key;
    if (!forThisLevel || !snapshot.answered) {
        TableScreen.emptyText = u"Asking the server";
    } else if (!snapshot.message.IsEmpty()) {
        TableScreen.emptyText =
            snapshot.noScores ? u"This server keeps no world tables" : snapshot.message.View();
    } else {
        const ScoreTable& table = snapshot.table;
        for (const ScoreRow& row : table.rows) {
            TableRun run;
            // On this tab the row's id is the rank, and RaceTableRun finds the run by it again.
            run.id = static_cast<uint32_t>(row.rank);
            run.place = ShownNumber(row.rank);
            run.name = row.DisplayNames().View();
            run.time = Seconds2(row.ms);
            run.mine = row.HasPlayer(player);
            run.hasGhost = true;
            TableScreen.runs.push_back(run);
        }
        // The player's own run is added below only when the list does not reach it: rank 143 after
        // 4 rows is added, rank 3 is already among them.
        if (table.hasYours && table.yours.rank > static_cast<int32_t>(table.rows.size())) {
            const ScoreRow& own = table.yours;
            TableScreen.runs.push_back(TableRun{static_cast<uint32_t>(own.rank), ShownNumber(own.rank),
                                                std::u16string(own.DisplayNames().View()), Seconds2(own.ms), true, true,
                                                true});
        }
        if (TableScreen.runs.empty()) TableScreen.emptyText = u"Nobody's run is on this table yet.";
        TableScreen.cornerText =
            plat::FormatW(u"%s run%s / every one replayed by the server", ShownNumber(table.count).c_str(),
                          table.count == 1 ? u"" : u"s");
        // A run the server has not placed has no row, so it is told in a note: refused with its
        // reason, or still being checked.
        if (table.hasPending) {
            TableScreen.noteLines.push_back(
                table.pendingState == "refused"
                    ? plat::FormatW(u"Your %.2fs was not taken: %s", table.pendingMs / 1000.0, table.pendingReason.c_str())
                    : plat::FormatW(u"Your %.2fs is being checked.", table.pendingMs / 1000.0));
        }
    }
    if (WorldTableSample) return;
    AddSentRunNotes(key);
    // A run sent since the answer came is asked about again: the answer cannot show it yet.
    if (!forThisLevel || snapshot.runTakenSince)
        TheScoreService().RequestTable(ServerUrl(), TheCatalogue().ScoreKeyOf(level), player);
}

// The ghost's race begins: the play command flies the table's level with it.
void RaceLoadedGhost() {
    // RaceGhost must already hold the ghost; both callers come here only after loading or taking
    // it.
    RaceGhostShown = true;
    PlayChosenLevel(TableLevel);
}

}  // namespace

const char16_t* OrdinalSuffix(int32_t n) {
    // Adding 100 before the second remainder keeps negative numbers in 0 to 99. 11 to 13 take "th"
    // in every hundred: 112 gives 12 and "th", 121 gives 21 and "st".
    const int32_t hundred = ((n % 100) + 100) % 100;
    if (hundred >= 11 && hundred <= 13) return u"th";
    switch (hundred % 10) {
        case 1: return u"st";
        case 2: return u"nd";
        case 3: return u"rd";
        default: return u"th";
    }
}

std::u16string ShownNumber(int32_t n) {
    // Only numbers above the limit are cut to it with a plus; the limit itself is shown exactly.
    if (n > kMostShownNumber) return plat::FormatW(u"%d+", kMostShownNumber);
    return plat::FormatW(u"%d", n);
}

std::u16string PlaceAmong(int32_t rank, int32_t total) {
    // A rank can be larger than the total given with it, and the larger one is shown: rank 5 of 3
    // reads "5th of 5".
    const int32_t of = std::max(rank, total);
    if (rank > kMostShownNumber) return plat::FormatW(u"%s of %s", ShownNumber(rank).c_str(), ShownNumber(of).c_str());
    return plat::FormatW(u"%d%s of %s", rank, OrdinalSuffix(rank), ShownNumber(of).c_str());
}

std::string PlayerIdOnServer() {
    // Empty when the identity has no entry for the current server, which callers read as having no
    // name there.
    IdentityServer* entry = PlayerIdentity().FindServer(ServerUrl());
    return entry ? entry->player : std::string();
}

WorldTableView MakeWorldTableView(const ScoreTableView& snapshot, const std::string& player) {
    WorldTableView view;
    // A message stands in place of a table, so it becomes the title and no lines are made.
    if (!snapshot.message.IsEmpty()) {
        view.title = snapshot.noScores ? u"This server keeps no world tables" : snapshot.message.View();
        return view;
    }
    const ScoreTable& table = snapshot.table;
    // The panel takes the first three rows at most; the player's own rank goes in the footer
    // whether or not it is among them.
    for (size_t i = 0; i < table.rows.size() && i < kPanelLines; ++i) {
        const ScoreRow& row = table.rows[i];
        view.lines.push_back(WorldTableLine{plat::FormatW(u"%s  %s", ShownNumber(row.rank).c_str(), row.DisplayNames().c_str()),
                                            Seconds2(row.ms), row.HasPlayer(player)});
    }
    if (view.lines.empty()) view.title = u"Nobody's run is on it yet";
    if (table.hasYours && table.yours.rank > 0) view.footer = plat::FormatW(u"World rank %s", ShownNumber(table.yours.rank).c_str());
    return view;
}

WorldTableSummary MakeLevelWorldTable(const ScoreTableView& snapshot, const std::string& player) {
    WorldTableSummary summary;
    summary.view = MakeWorldTableView(snapshot, player);
    summary.madeAt = plat::TimeMs();
    // With the key, this tells whether the summary still matches the service:
    // UpdateLevelSelectWorldStanding makes it again once the count has moved.
    summary.counter = TheScoreService().ChangeCount();
    summary.failed = !snapshot.message.IsEmpty();
    // A failed answer keeps only its message as the view; the totals, best times and rank stay at
    // their defaults.
    if (summary.failed) return summary;
    const ScoreTable& table = snapshot.table;
    summary.totalRuns = table.count;
    if (!table.rows.empty()) {
        summary.bestMs = table.rows[0].ms;
        summary.bestName = table.rows[0].DisplayNames().View();
        summary.bestIsMine = table.rows[0].HasPlayer(player);
    }
    if (table.rows.size() > 1) {
        summary.secondMs = table.rows[1].ms;
        summary.secondName = table.rows[1].DisplayNames().View();
    }
    if (table.hasYours && table.yours.rank > 0) {
        summary.ownRank = table.yours.rank;
        summary.ownMs = table.yours.ms;
    }
    return summary;
}

// Makes an answered table without the server. The key is the level's own, so WorldRows accepts it
// as the answer for that level.
ScoreTableView WorldSampleTable(const CLevelObject* level) {
    ScoreTableView view;
    view.asked = true;
    view.answered = true;
    if (level) view.keyText = TheCatalogue().ScoreKeyOf(level).KeyText();
    ScoreTable& table = view.table;
    const auto row = [](int32_t rank, const char* player, const char16_t* name, int32_t ms) {
        ScoreRow r;
        r.rank = rank;
        r.player = player;
        r.name = name;
        r.ms = ms;
        return r;
    };
    // The rows cover a single name, teams of two and four, and a team member without a name. 23408
    // ms is shown as 23.41s.
    table.rows.push_back(row(1, "0000000000000001", u"choc41", 23408));
    ScoreRow kit = row(2, "0000000000000002", u"Kit", 24016);
    kit.team = {{"0000000000000002", u"Kit"}, {"0000000000000003", u"Joan"}};
    table.rows.push_back(kit);
    ScoreRow constantine = row(3, "0000000000000004", u"Constantine", 25800);
    constantine.team = {{"0000000000000004", u"Constantine"}, {"0000000000000005", u"Bartholomew"},
                        {"0000000000000006", u"Wilhelmina"}, {"0000000000000007", u""}};
    table.rows.push_back(constantine);
    table.rows.push_back(row(4, "0000000000000008", u"Mallory", 31224));
    table.count = 143;
    table.hasYours = true;
    // Rank 143 lies beyond the four rows, so the sample also shows the player's own run added
    // below the list.
    table.yours = row(143, kWorldSamplePlayer, u"Bea", 41200);
    table.hasPending = true;
    table.pendingState = "waiting";
    table.pendingMs = 39880;
    return view;
}

void BuildLevelTable(uint32_t runToFocus) {
    TableScreen.Clear();
    const std::vector<CLevelObject*> list = CatalogueLevels();
    CLevelObject* level = LevelInList(TableLevel);
    // The table's own level is tried first, then the one focused in the level select, then the
    // catalogue's first. The choice is written back to TableLevel, which stepping and racing start
    // from.
    if (!level) level = LevelInList(LevelSelectScreen.FocusedLevel());
    if (!level && !list.empty()) level = list.front();
    TableLevel = level ? level->number : 0;
    TableScreen.tab = TableWorldTab ? 1 : 0;
    TableScreen.ghostNote = u"Fly the level with this run beside you, drawn as a ghost.";
    TableScreen.noGhostNote = u"No ghost was kept of this run, so there is none to race.";
    TableScreen.prompts = {{7, 8, u"Level"}, {3, 4, u"Table"}, {5, 0, u"Race"}, {6, 0, u"Back"}};
    if (level) {
        TableScreen.title = level->name.View();
        // Counted from 1 for the subtitle: the third level of twelve reads "level 3 of 12".
        int32_t position = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == level) position = static_cast<int32_t>(i) + 1;
        TableScreen.subtitle = plat::FormatW(u"%s / level %d of %d", PackNameOf(*level).c_str(), position,
                                             static_cast<int32_t>(list.size()));
        if (!TableNote.IsEmpty()) TableScreen.noteLines.push_back(std::u16string(TableNote.View()));
        if (TableWorldTab) WorldRows(level);
        else LocalRows(level);
    } else {
        TableScreen.title = u"High scores";
        TableScreen.emptyText = u"No levels found.";
        // Without a level there are no rows, so there is no run to focus.
        runToFocus = 0;
    }
    TableScreen.Build(runToFocus);
}

void StepTableLevel(int32_t step) {
    const std::vector<CLevelObject*> list = CatalogueLevels();
    if (list.empty()) return;
    const int32_t count = static_cast<int32_t>(list.size());
    // Stepping starts from the first level when TableLevel is not in the list.
    int32_t index = 0;
    for (int32_t i = 0; i < count; ++i)
        if (list[i]->number == TableLevel) index = i;
    // Wraps at both ends, and the added count keeps a negative remainder in range: from index 0 of
    // 5, a step of -1 gives (-1 + 5) % 5 = 4.
    index = ((index + step) % count + count) % count;
    TableLevel = list[index]->number;
    // The ghost asked for belonged to the level being left; if it stayed pending, its arrival
    // would start a race on the new one.
    GhostFetchPending = false;
    TableNote.Empty();
    BuildLevelTable(0);
}

void RaceTableRun(uint32_t runId) {
    TableNote.Empty();
    CLevelObject* level = LevelInList(TableLevel);
    // Sample rows have no real runs behind them, so nothing is raced or fetched.
    if (LocalTableSample || WorldTableSample || CaptureSample) return;
    // Nothing raced is said, never left as the last note.
    if (!level || runId == 0) {
        TableNote = u"No run is chosen to race";
        BuildLevelTable(runId);
        return;
    }
    if (TableWorldTab) {
        const ScoreTableView snapshot = TheScoreService().TableView();
        // The service's view may have changed since the row was drawn, so the run is looked up
        // again and counts only if the table is still this level's.
        const bool ofThisLevel = snapshot.asked && snapshot.answered && snapshot.keyText.View() == TableKeyOf(level);
        bool listed = false;
        std::string reference;
        for (const ScoreRow& row : snapshot.table.rows) {
            if (ofThisLevel && row.rank == static_cast<int32_t>(runId)) {
                listed = true;
                reference = row.score;
            }
        }
        // The player's own row may stand below the listed ones, so it is looked for apart when no
        // listed rank matched.
        if (ofThisLevel && !listed && snapshot.table.hasYours && snapshot.table.yours.rank == static_cast<int32_t>(runId)) {
            listed = true;
            reference = snapshot.table.yours.score;
        }
        if (!reference.empty()) {
            TheScoreService().RequestGhost(ServerUrl(), reference);
            // The race does not start here: PollTableResults takes the ghost when it comes, or
            // puts the reason in the note.
            GhostFetchPending = true;
            TableNote = u"Fetching that run's ghost";
        } else {
            TableNote = listed ? u"The server gave no ghost of that run to race" : u"That run is not on the table any more";
        }
        BuildLevelTable(runId);
        return;
    }
    CHighScoreLevel* entry = LocalRunsOf(level);
    // Row ids count from 1, and 0 was turned away above, so id 1 is the run at index 0; an id
    // beyond the table gives null.
    CHighScoreObject* run = entry && runId <= static_cast<uint32_t>(entry->RunCount())
                                ? entry->RunAt(static_cast<int32_t>(runId) - 1)
                                : nullptr;
    if (run && !GhostFileExists(level->id, run->time, run->date)) {
        TableNote = u"No ghost was kept of that run";
        RaceGhostShown = false;
        BuildLevelTable(runId);
        return;
    }
    CTString message;
    if (run && RaceGhost.LoadFile(GhostFilePath(level->id, run->time, run->date), message)) {
        RaceLoadedGhost();
        return;
    }
    // A null run comes down to here as well, so one message covers an unreadable file and the
    // other a run no longer in the table.
    TableNote = run ? u"That ghost could not be read" : u"That run is not on the table any more";
    RaceGhostShown = false;
    BuildLevelTable(runId);
}

// Meant to be called again and again; it does work only when the service's count has moved or an
// asked-for ghost has been answered.
void PollTableResults() {
    if (CaptureSample) return;
    ScoreService& scores = TheScoreService();
    if (FrontEndState == kStateResult) {
        if (scores.ChangeCount() != ResultCounter) {
            ResultCounter = scores.ChangeCount();
            RunOverScreen.worldNote = RunWorldLine().View();
        }
        return;
    }
    // Only the world tab depends on the service, so the local tab is never rebuilt from here.
    if (FrontEndState != kStateLevelTable || TableLevel == 0 || !TableWorldTab) return;
    // The focused run is passed on so that new rows do not take the focus from the player's
    // choice.
    if (scores.ChangeCount() != TableCounter) BuildLevelTable(TableScreen.FocusedRun());
    if (!GhostFetchPending) return;
    const GhostFetchStatus fetch = scores.GhostStatus();
    if (fetch.busy) return;
    // Cleared before the answer is used, so that one answer starts at most one race or leaves one
    // note.
    GhostFetchPending = false;
    // Taking the ghost can fail even when it is ready; the note below then says that the fetch
    // failed.
    if (fetch.ready && scores.TakeGhost(RaceGhost)) {
        RaceLoadedGhost();
        return;
    }
    TableNote = fetch.message.IsEmpty() ? CTString(u"That run's ghost could not be fetched") : fetch.message;
    BuildLevelTable(TableScreen.FocusedRun());
}

CTString RunWorldLine() {
    if (ServerRegistersNoNames) return CTString();
    // A run that was queued is spoken of first; the waiting run matters only when this one was not
    // queued.
    if (!LastQueuedRunKey.IsEmpty()) {
        RunOutcome outcome;
        if (TheScoreService().FindOutcome(LastQueuedRunId, outcome)) {
            if (outcome.code == kRunSent) return outcome.message;
            if (outcome.code == kRunRefused)
                return CTString(plat::FormatW(u"Not for the world's table: %s", outcome.message.c_str()));
            // Every outcome that is neither sent nor refused is worded as not sent yet, with the
            // service's reason.
            return CTString(plat::FormatW(u"Not sent to the world's table yet: %s", outcome.message.c_str()));
        }
        // The service has no outcome for the run so far: without a name on the server it waits for
        // one, otherwise it is on its way.
        return CTString(PlayerIdOnServer().empty() ? u"Register a name online and this run goes on the world's table"
                                                   : u"Sending this run to the world's table");
    }
    // This run was not queued because an earlier one is waiting. A tie must be tested first, since
    // the next line would call the waiting run faster.
    if (WaitingRunMs > 0 && WaitingRunTies)
        return CTString(plat::FormatW(u"Not sent: your run of the same time, %.2fs, is already waiting to go to this table",
                                      WaitingRunMs / 1000.0));
    if (WaitingRunMs > 0)
        return CTString(plat::FormatW(u"Not sent: your faster %.2fs on this table is waiting to go", WaitingRunMs / 1000.0));
    return CTString();
}

void UpdateLevelSelectWorldStanding() {
    WorldTableView& panel = LevelSelectScreen.worldPanel;
    const int32_t number = LevelSelectScreen.FocusedLevel();
    const CLevelObject* level = LevelInList(number);
    // While a room's level is being chosen the panel stays empty, and RequestLevelWorldTable asks
    // for nothing either.
    if (!level || ChoosingForRoom) {
        panel.Reset();
        return;
    }
    if (CaptureSample) {
        panel = MakeWorldTableView(WorldSampleTable(level), kWorldSamplePlayer);
        panel.levelId = number;
        return;
    }
    const std::u16string key = TableKeyOf(level);
    const ScoreTableView snapshot = TheScoreService().TableView();
    // The view is put away as a summary while it is this level's, since the next request replaces
    // it.
    if (snapshot.asked && snapshot.answered && snapshot.keyText.View() == key) {
        const auto found = WorldTableSummaries.find(key);
        // Made again only when missing or when the service has changed since, so repeated calls
        // cost little.
        if (found == WorldTableSummaries.end() || found->second.counter != TheScoreService().ChangeCount())
            WorldTableSummaries[key] = MakeLevelWorldTable(snapshot, PlayerIdOnServer());
    }
    const auto found = WorldTableSummaries.find(key);
    if (found != WorldTableSummaries.end()) {
        panel = found->second.view;
    } else {
        // An empty panel says it is asking only for the level last asked about; any other without
        // a summary stays blank.
        panel.Reset();
        if (key == g_lastAskedKey) panel.title = u"Asking the server";
    }
    // Set last, because the assignment and the reset above replace the whole panel.
    panel.levelId = number;
}

void RequestLevelWorldTable(const CLevelObject& record) {
    const CLevelObject* level = &record;
    if (CaptureSample || ChoosingForRoom) return;
    const std::u16string key = TableKeyOf(level);
    const auto found = WorldTableSummaries.find(key);
    // A failed answer is kept this long too, so moving over the list does not ask the server again
    // at each visit.
    if (found != WorldTableSummaries.end() && plat::TimeMs() - found->second.madeAt < kSummaryLifeMs) return;
    const ScoreTableView snapshot = TheScoreService().TableView();
    if (snapshot.asked && !snapshot.answered && snapshot.keyText.View() == key) return;  // in flight
    TheScoreService().RequestTable(ServerUrl(), TheCatalogue().ScoreKeyOf(level), PlayerIdOnServer());
    // Lets the panel say that the server is being asked until the summary is there.
    g_lastAskedKey = key;
}

CUIScreen* LevelTableScreenObject() { return &TableScreen; }

void ClearLevelTableNote() { TableNote.Empty(); }

void HandleLevelTableOutcome(const UIOutcome& outcome) {
    // There are two tabs, so a step in either direction is the same switch. The pending ghost and
    // the note belong to the tab being left.
    if (outcome.kind == kOutcomePage && outcome.id == kTableTabs && outcome.step != 0) {
        TableWorldTab = !TableWorldTab;
        GhostFetchPending = false;
        TableNote.Empty();
        BuildLevelTable(0);
    } else if (outcome.kind == kOutcomePage && outcome.id == kTableLevelStep) {
        StepTableLevel(outcome.step);
    } else if (outcome.kind == kOutcomeAccepted && outcome.id == kTableRace) {
        // The race button carries no run of its own and takes the focused one; a row accepted
        // directly carries its run's id in the outcome.
        RaceTableRun(TableScreen.FocusedRun());
    } else if (outcome.kind == kOutcomeAccepted && outcome.id >= 1 && outcome.id <= 1000000) {
        RaceTableRun(static_cast<uint32_t>(outcome.id));
    } else if ((outcome.kind == kOutcomeAccepted && outcome.id == kTableBack) || outcome.kind == kOutcomeBack) {
        RunFrontEndCommand(18, 0);
    }
}
