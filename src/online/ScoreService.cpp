/*
 * Runs score jobs one after another on a worker thread and publishes their results for other
 * threads to copy. The public calls put a ScoreJob in the queue; WorkerMain takes it out, does the
 * network work without holding the lock, then stores the result under the lock and raises
 * changeCounter, so a caller can poll ChangeCount and copy state only when it moved. Results are
 * matched by table key or run id, since a newer request may have replaced the one being answered.
 * After Stop, jobs are dropped until Resume is called.
 */
#include "online/ScoreService.h"

#include "online/Outbox.h"
#include "online/ScoreSubmit.h"
#include "platform/Files.h"
#include "platform/Http.h"

// Destroying a std::thread that is still joinable ends the process, so the worker is joined first.
ScoreService::~ScoreService() { Stop(); }

void ScoreService::QueueJob(ScoreJob job) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) return;
        if (job.kind == kScoreJobSend) {
            // One waiting send is enough, because the outbox is listed only when the job starts
            // and so includes runs added meanwhile. A send already under way has left the queue
            // and does not count: its list may be too old, so another is queued.
            for (const ScoreJob& waiting : queue) {
                if (waiting.kind == kScoreJobSend) return;
            }
        }
        queue.push_back(std::move(job));
        // The thread starts with the first job, and again with the first job after a Stop and
        // Resume, since a joined thread is no longer joinable.
        if (!worker.joinable()) worker = std::thread(&ScoreService::WorkerMain, this);
    }
    wakeUp.notify_one();
    changeCounter.fetch_add(1);
}

void ScoreService::SendOutbox(const CTString& serverBase, const IdentityKey& key, const std::string& player) {
    ScoreJob job;
    job.kind = kScoreJobSend;
    job.serverBase = serverBase;
    job.key = key;
    job.player = player;
    QueueJob(std::move(job));
}

void ScoreService::RequestTable(const CTString& serverBase, const ScoreKey& table, const std::string& player) {
    {
        std::lock_guard<std::mutex> guard(lock);
        const CTString keyText = table.KeyText();
        // Asking again for the same table keeps its old rows on view until the new answer comes;
        // another table starts from an empty view.
        if (keyText.View() != tableView.keyText.View()) tableView = ScoreTableView();
        tableView.asked = true;
        tableView.keyText = keyText;
        tableView.runTakenSince = false;
    }
    ScoreJob job;
    job.kind = kScoreJobTable;
    job.serverBase = serverBase;
    job.player = player;
    job.table = table;
    QueueJob(std::move(job));
}

void ScoreService::RequestGhost(const CTString& serverBase, const std::string& runId) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // This sets ready to false, so a ghost left over from an earlier request can no longer be
        // taken, even though fetchedGhost still holds it.
        ghostFetch = GhostFetchStatus();
        ghostFetch.busy = true;
        ghostFetch.runId = runId;
    }
    ScoreJob job;
    job.kind = kScoreJobGhost;
    job.serverBase = serverBase;
    job.runId = runId;
    QueueJob(std::move(job));
}

ScoreTableView ScoreService::TableView() {
    std::lock_guard<std::mutex> guard(lock);
    return tableView;
}

GhostFetchStatus ScoreService::GhostStatus() {
    std::lock_guard<std::mutex> guard(lock);
    return ghostFetch;
}

bool ScoreService::TakeGhost(Ghost& out) {
    std::lock_guard<std::mutex> guard(lock);
    if (!ghostFetch.ready || !fetchedGhost) return false;
    out = std::move(*fetchedGhost);
    fetchedGhost.reset();
    ghostFetch.ready = false;
    return true;
}

// The counts run for the life of the service; Stop and Resume do not reset them.
OutboxSendStatus ScoreService::OutboxStatus() {
    std::lock_guard<std::mutex> guard(lock);
    OutboxSendStatus status;
    status.sent = sentCount;
    status.refused = refusedCount;
    status.message = sendingMessage;
    return status;
}

bool ScoreService::FindOutcome(const std::string& runId, RunOutcome& out) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = outcomes.rbegin(); it != outcomes.rend(); ++it) {
        if (it->runId == runId) {
            out = *it;
            return true;
        }
    }
    return false;
}

bool ScoreService::FindOutcomeByName(const CTString& keyText, RunOutcome& out) {
    std::lock_guard<std::mutex> guard(lock);
    // Several runs can share a table key, and new outcomes are appended, so searching from the
    // back finds the latest one.
    for (auto it = outcomes.rbegin(); it != outcomes.rend(); ++it) {
        if (it->keyText.View() == keyText.View()) {
            out = *it;
            return true;
        }
    }
    return false;
}

void ScoreService::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Set under the lock so that the worker cannot miss it between testing its wait condition
        // and falling asleep.
        stopping = true;
        queue.clear();
    }
    cancelFlag.store(1);
    wakeUp.notify_all();
    // Joined after the lock is released, because the worker needs the lock to finish. A thread
    // cannot join itself, hence the id test.
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

// Both flags must be cleared: stopping would make QueueJob drop jobs, and cancelFlag would still
// tell each new request to cancel.
void ScoreService::Resume() {
    std::lock_guard<std::mutex> guard(lock);
    if (worker.joinable()) return;  // still running
    stopping = false;
    cancelFlag.store(0);
}

// Keeps one outcome per run, oldest first. A run sent again moves to the back, and a 65th outcome
// pushes out the first.
void ScoreService::AddOutcome(RunOutcome outcome) {
    for (auto it = outcomes.begin(); it != outcomes.end(); ++it) {
        if (it->runId == outcome.runId) {
            outcomes.erase(it);
            break;
        }
    }
    outcomes.push_back(std::move(outcome));
    if (outcomes.size() > kMaxRunOutcomes) {
        outcomes.erase(outcomes.begin(), outcomes.begin() + static_cast<std::ptrdiff_t>(outcomes.size() - kMaxRunOutcomes));
    }
}

void ScoreService::WorkerMain() {
    for (;;) {
        ScoreJob job;
        {
            std::unique_lock<std::mutex> guard(lock);
            wakeUp.wait(guard, [this] { return stopping || !queue.empty(); });
            if (stopping) return;
            job = std::move(queue.front());
            queue.pop_front();
        }
        if (job.kind == kScoreJobSend) {
            SendQueuedRuns(job);
        } else if (job.kind == kScoreJobTable) {
            ScoreTable table;
            bool noScores = false;
            CTString message;
            const bool ok =
                FetchScoreTable(job.serverBase, job.table, job.player, table, noScores, message, &cancelFlag);
            const CTString keyText = job.table.KeyText();
            std::lock_guard<std::mutex> guard(lock);
            // A fetch the stop cut short was not answered.
            if (!ok && stopping) return;
            // While the fetch ran, RequestTable may have switched to another table; an answer for
            // the old one is then dropped.
            if (tableView.keyText.View() == keyText.View()) {
                // One job at a time: every run taken before this fetch began is in its answer.
                tableView.runTakenSince = false;
                tableView.answered = true;
                tableView.noScores = noScores;
                if (ok) {
                    tableView.message.Empty();
                    tableView.table = std::move(table);
                } else {
                    // The table is left alone, so rows from an earlier answer stay beside the
                    // error message.
                    tableView.message = message;
                }
            }
        } else if (job.kind == kScoreJobGhost) {
            // Read into an object of its own, so the lock is not held during the fetch and
            // publishing is only a pointer move.
            auto ghost = std::make_unique<Ghost>();
            CTString message;
            const bool ok = ReadFetchedGhost(job.serverBase, job.runId, *ghost, message, &cancelFlag);
            std::lock_guard<std::mutex> guard(lock);
            if (!ok && stopping) return;
            if (ghostFetch.runId == job.runId) {
                ghostFetch.busy = false;
                ghostFetch.ready = ok;
                if (ok) {
                    ghostFetch.message.Empty();
                    fetchedGhost = std::move(ghost);
                } else {
                    ghostFetch.message = message;
                    fetchedGhost.reset();
                }
            }
        }
        changeCounter.fetch_add(1);
    }
}

// Works through the outbox until a run is left unsettled. That file and those after it stay for a
// later send job; a settled run's file is deleted, whether the run was taken or refused.
void ScoreService::SendQueuedRuns(const ScoreJob& job) {
    std::vector<uint8_t> bytes;
    for (const CTString& path : ListOutbox()) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping) return;
        }
        // A file that cannot be read, or is empty, is passed over and stays where it is.
        if (!ReadQueuedRun(path, bytes) || bytes.empty()) continue;
        Ghost ghost;
        CTString reason;
        // A build no request's head can carry would hold the queue up behind it for good.
        if (!ReadGhost(ghost, bytes.data(), bytes.size(), reason) || ghost.build.empty() ||
            !plat::http::IsHeaderValue(ghost.build)) {
            // Out of the queue, but kept: it may be a run this build cannot read.
            plat::fs::MoveAside(path.View(), u".unreadable");
            continue;
        }
        ScoreSubmitReply reply;
        const bool taken = SubmitScore(job.serverBase, job.key, job.player, bytes, ghost.build, reply, &cancelFlag);
        RunOutcome outcome;
        // The id is the hash of the file's bytes, so sending the same file again gives the same id
        // and AddOutcome replaces the earlier outcome.
        outcome.runId = Sha256Hex(bytes.data(), bytes.size());
        outcome.keyText = ScoreKeyOfGhost(ghost).KeyText();
        outcome.ms = static_cast<int32_t>(ghost.FinishMs());
        {
            std::lock_guard<std::mutex> guard(lock);
            if (taken) {
                ++sentCount;
                if (reply.outcome == "not_better") {
                    sendingMessage = u"Your run was sent; your best on that table is as good";
                } else {
                    // A time below zero is no time: the run's own is said instead.
                    const int32_t ms = reply.ms >= 0 ? reply.ms : outcome.ms;
                    // Milliseconds become seconds with two decimals: 61500 is shown as 61.50.
                    sendingMessage.Format(u"Your run of %.2f seconds was sent to be checked", ms / 1000.0);
                }
                outcome.code = kRunSent;
                outcome.message = sendingMessage;
                if (tableView.keyText.View() == outcome.keyText.View()) tableView.runTakenSince = true;
            } else if (reply.settled) {
                ++refusedCount;
                sendingMessage.Format(u"A run was not taken: %s", reply.error.c_str());
                outcome.code = kRunRefused;
                outcome.message = reply.error;
            } else {
                // Neither taken nor settled: no count rises, and the return below leaves the file
                // queued.
                sendingMessage = reply.error;
                outcome.code = kRunNotSent;
                outcome.message = reply.error;
            }
            AddOutcome(std::move(outcome));
        }
        changeCounter.fetch_add(1);
        if (!reply.settled) return;
        plat::fs::Delete(path.View());
    }
}

ScoreService& TheScoreService() {
    // Built on the first call; its destructor at process exit calls Stop if nobody did before.
    static ScoreService service;
    return service;
}
