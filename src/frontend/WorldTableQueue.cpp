/*
 * Puts a finished solo run in the outbox, then tries to have the outbox sent. Queueing needs no
 * registered name but sending does, so runs can wait there until one exists. The outcome stays in
 * shared variables: a waiting time, or the queued run's id and key.
 */
#include "frontend/WorldTableQueue.h"

#include "app/Entry.h"
#include "app/Ghost.h"
#include "app/Settings.h"
#include "frontend/LevelTableController.h"
#include "online/Identity.h"
#include "online/Outbox.h"
#include "online/ServerAddress.h"
#include "platform/Diagnostics.h"
#include "net/NetplaySession.h"

void ConfigureScoresClient() {
    if (CaptureSample || QuietMode || g_Settings.sendScores == 0 || OnlineNameWithdrawn) return;
    Identity& identity = PlayerIdentity();
    const IdentityServer* entry = identity.FindServer(ServerUrl());
    if (!entry || entry->name.IsEmpty() || entry->player.empty() || !identity.key.present) return;
    if (CountQueuedRuns() > 0) TheScoreService().SendOutbox(ServerUrl(), identity.key, entry->player);
}

void QueueRunForWorldTable(const Ghost& run) {
    if (CaptureSample || QuietMode || g_Settings.sendScores == 0) return;
    const bool solo = !NetplaySessionExists() && run.seatTracks.size() <= 1;
    // A finish of 0 passes; only a negative one is turned away.
    if (!solo || run.name.IsEmpty() || run.finish < 0 || run.level.IsEmpty() || run.inputs.empty()) return;
    std::string runId;
    CTString message;
    int32_t waitingMs = 0;
    if (!QueueRunInOutbox(run, &runId, &message, &waitingMs)) {
        plat::DebugOutput(message.View());
        plat::DebugOutput(u"\n");
        return;
    }
    if (waitingMs > 0) {
        WaitingRunMs = waitingMs;
        // A waiting time of 41000 ms against a run of 41000 ms sets this; 40500 ms does not.
        WaitingRunTies = waitingMs >= static_cast<int32_t>(run.FinishMs());
    } else {
        LastQueuedRunId = runId;
        LastQueuedRunKey = ScoreKeyOfGhost(run).KeyText();
    }
    // Reached after a waiting time too, so runs queued earlier get another chance to be sent.
    ConfigureScoresClient();
}

void OnRunEnded(const Ghost* finishedRun) {
    if (!finishedRun) {
        LastQueuedRunId.clear();
        LastQueuedRunKey.Empty();
        WaitingRunMs = 0;
        WaitingRunTies = false;
        return;
    }
    QueueRunForWorldTable(*finishedRun);
}
