// The outbox: finished runs waiting to be sent to the world tables, one file per run named by its
// id, in a folder of the settings. The folder is the only record; a run flown alone keeps at most
// one file per table (the fastest, a tie going to the one already waiting).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "content/ScoreKey.h"
#include "foundation/TString.h"

// Queued files are read whole up to this size.
constexpr uint64_t kMaxOutboxFileBytes = 268435456;

// The override when set, else <settings folder>/outbox; created one level deep.
CTString OutboxFolder();
void SetOutboxRoot(const CTString& folder);
const CTString& OutboxRootOverride();

ScoreKey ScoreKeyOfGhost(const Ghost& ghost);

// Writes <id>.fyqghost.part, syncs it and renames it, so a reader never sees half a run and a
// crash leaves at most a .part file that nothing lists. runId and waitingMs may be null; waitingMs
// is the time of the run that stays waiting in its place (as fast or faster), 0 when this one was
// written. False only when writing failed, with the message naming the path.
bool QueueRunInOutbox(const Ghost& ghost, std::string* runId, CTString* message, int32_t* waitingMs);
// Full paths of the queued files, sorted.
std::vector<CTString> ListOutbox();
uint32_t CountQueuedRuns();
// Those of one table (its ScoreKey's key text), team runs included.
uint32_t CountQueuedRunsOf(const CTString& keyText);
// A queued file read whole: opened, of a known size, at most kMaxOutboxFileBytes, read in full.
bool ReadQueuedRun(const CTString& path, std::vector<uint8_t>& bytes);
