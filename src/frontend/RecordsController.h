// The records: every level of the catalogue with this machine's best and the level's place on its
// world table, filled from the summaries of world tables the level select and the records keep.
// The records tick follows the focus with the level behind the menus and fetches the missing
// tables one at a time, refreshing the screen in place as each arrives.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"

class CUIScreen;
struct UIOutcome;
struct WorldTableSummary;

// Levels (catalogue numbers) whose world tables are still to be asked for, front first.
extern std::vector<int32_t> RecordsRequested;
// A line about the fetching shown first among the hints (a server that keeps no tables).
extern CTString RecordsStatus;
// Sample content, no server asked (the capture of the records and the self-tests).
extern bool RecordsSample;

// The records tick's own state: the focus it follows and the table it waits for.
struct RecordsFollow {
    int32_t lastFocused = -1;
    int32_t lastShown = -1;
    uint32_t focusTime = 0;
    bool requestPending = false;
    uint32_t requestCount = 0;  // the scores client's change count before the request
};
extern RecordsFollow RecordsTick;
inline constexpr uint32_t kRecordsSettleMs = 500;

CUIScreen* RecordsScreenObject();
// Entering state 15: the tables that are missing, failed or older than a minute are listed.
void RequestRecordsTables();
void BuildRecords(bool refresh);
// The side panel's sentence for a best in tenths (0 none) and a standing (null none).
CTString DescribeWorldStanding(int32_t bestTenths, const WorldTableSummary* standing, bool asked);
// Opens a level's table from the records (Back returns to them).
void OpenRecordsLevelTable(int32_t level);
void HandleRecordsOutcome(const UIOutcome& outcome);
// Once a pass while the records show: the focus followed, one world table fetched.
void TickRecordsScreen();
