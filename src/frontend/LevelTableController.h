// A level's score table: this machine's runs and the world's, stepping between levels and racing
// a listed run's ghost; the small world-table panel and summaries the level select shows; the
// result screen's line about the world table. The scores client works on its own thread and is
// read only through copies of its state.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/TString.h"
#include "frontend/FrontEndControllers.h"
#include "online/ScoreService.h"
#include "screens/WorldTableView.h"

class CLevelObject;

// What the level select and the records keep of one world table.
struct WorldTableSummary {
    WorldTableView view;
    uint32_t madeAt = 0;   // ms
    uint32_t counter = 0;  // the scores client's change counter when made
    bool failed = false;
    int32_t totalRuns = 0;
    int32_t ownRank = 0;
    int32_t ownMs = 0;
    int32_t bestMs = 0;
    std::u16string bestName;
    bool bestIsMine = false;
    int32_t secondMs = 0;
    std::u16string secondName;
};

// The table's state between visits (the level shown is the flow's TableLevel).
extern bool TableWorldTab;  // false this machine, true the world
extern CTString TableNote;  // a status line shown first among the notes
extern bool GhostFetchPending;
extern uint32_t TableCounter;
extern uint32_t ResultCounter;
// Set when a finished run is queued for the world's table; cleared when a level starts.
extern std::string LastQueuedRunId;
extern CTString LastQueuedRunKey;
// The run of the same table that stays queued in place of the last one (0 none), and whether it
// took the same time rather than less.
extern int32_t WaitingRunMs;
extern bool WaitingRunTies;
// Sample contents instead of the game's (captures and self-tests): this machine's table, the
// world's table, and the capture mode that asks no server.
extern bool LocalTableSample;
extern bool WorldTableSample;
extern bool CaptureSample;
// The summaries of world tables by table key, for the program's life.
extern std::map<std::u16string, WorldTableSummary> WorldTableSummaries;

const char16_t* OrdinalSuffix(int32_t n);
// Ranks and counts from the server as drawn: above kMostShownNumber they read "99999+", so that
// they never run over their column.
inline constexpr int32_t kMostShownNumber = 99999;
std::u16string ShownNumber(int32_t n);
// "143rd of 210": the rank among the table's runs, both bounded as above.
std::u16string PlaceAmong(int32_t rank, int32_t total);
WorldTableView MakeWorldTableView(const ScoreTableView& table, const std::string& player);
WorldTableSummary MakeLevelWorldTable(const ScoreTableView& table, const std::string& player);
// The sample world table of a level (captures and self-tests).
ScoreTableView WorldSampleTable(const CLevelObject* level);
inline constexpr char kWorldSamplePlayer[] = "0000000000000143";

void StepTableLevel(int32_t step);
void RaceTableRun(uint32_t runId);
CTString RunWorldLine();
// This player's id on the configured server, empty when there is none.
std::string PlayerIdOnServer();
