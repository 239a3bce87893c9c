// The one long-lived client of the world tables: a single worker thread fed through a queue sends
// the outbox, fetches tables and fetches ghosts. The window thread only queues jobs and reads copies
// of the published state; it never waits on the network (Stop waits for the job in progress).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Ghost.h"
#include "content/ScoreKey.h"
#include "foundation/TString.h"
#include "online/Hashing.h"
#include "online/ScoreTable.h"

enum ScoreJobKind : int32_t { kScoreJobSend = 0, kScoreJobTable = 1, kScoreJobGhost = 2 };

struct ScoreJob {
    int32_t kind = kScoreJobSend;
    CTString serverBase;
    IdentityKey key;
    std::string player;
    ScoreKey table;
    std::string runId;
};

struct ScoreTableView {
    bool asked = false;
    bool answered = false;
    bool noScores = false;
    CTString keyText;
    CTString message;
    ScoreTable table;
    // A run for this table was taken since the answer was asked for: the answer may not show it.
    bool runTakenSince = false;
};

struct GhostFetchStatus {
    bool busy = false;
    bool ready = false;
    std::string runId;
    CTString message;
};

enum RunOutcomeCode : int32_t { kRunSent = 0, kRunRefused = 1, kRunNotSent = 2 };

struct RunOutcome {
    std::string runId;
    CTString keyText;
    int32_t ms = 0;
    int32_t code = kRunNotSent;
    CTString message;
};

struct OutboxSendStatus {
    int32_t sent = 0;
    int32_t refused = 0;
    CTString message;
};

constexpr size_t kMaxRunOutcomes = 64;

class ScoreService {
public:
    ScoreService() = default;
    ScoreService(const ScoreService&) = delete;
    ScoreService& operator=(const ScoreService&) = delete;
    ~ScoreService();

    void SendOutbox(const CTString& serverBase, const IdentityKey& key, const std::string& player);
    void RequestTable(const CTString& serverBase, const ScoreKey& table, const std::string& player);
    void RequestGhost(const CTString& serverBase, const std::string& runId);

    ScoreTableView TableView();
    GhostFetchStatus GhostStatus();
    // Hands a fetched ghost over once.
    bool TakeGhost(Ghost& out);
    OutboxSendStatus OutboxStatus();
    bool FindOutcome(const std::string& runId, RunOutcome& out);
    bool FindOutcomeByName(const CTString& keyText, RunOutcome& out);
    // Stops the worker, cancelling the request in progress, and waits for it; never called from the worker.
    void Stop();
    // Takes jobs again after a stop (a window opened after the one that stopped it closed).
    void Resume();
    // Rises after every queued job, recorded outcome and finished job; read without the lock.
    uint32_t ChangeCount() const { return changeCounter.load(); }

private:
    void QueueJob(ScoreJob job);
    void WorkerMain();
    void SendQueuedRuns(const ScoreJob& job);
    void AddOutcome(RunOutcome outcome);  // under the lock

    std::mutex lock;
    std::condition_variable wakeUp;
    std::thread worker;
    std::deque<ScoreJob> queue;
    bool stopping = false;
    // Set by Stop, never cleared: the request under way ends at once.
    std::atomic<uint8_t> cancelFlag{0};
    std::atomic<uint32_t> changeCounter{1};
    ScoreTableView tableView;
    GhostFetchStatus ghostFetch;
    std::unique_ptr<Ghost> fetchedGhost;
    int32_t sentCount = 0;
    int32_t refusedCount = 0;
    CTString sendingMessage;
    std::vector<RunOutcome> outcomes;
};

// The process's one service; stopped when the main window closes.
ScoreService& TheScoreService();
