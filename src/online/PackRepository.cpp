/*
 * Runs list and download requests on one worker thread and keeps their outcome for other threads
 * to read. Callers queue a job; WorkerMain takes the jobs in order and hands each to RunList or
 * RunDownload, which do their requests without the lock and take it again to store the result. The
 * status calls read that shared state under the same lock, and the change counter moves when a job
 * is queued, started or finished. Stop ends the worker and refuses new jobs until Resume.
 */
#include "online/PackRepository.h"

#include <algorithm>

#include "online/HttpRequest.h"
#include "online/LocalRepository.h"
#include "online/PackApproval.h"
#include "online/ServerAddress.h"
#include "platform/Text.h"

namespace {

bool SameIdNoCase(const CTString& a, const CTString& b) {
    return plat::CmpLocaleNoCase16(a.c_str(), b.c_str()) == 0;
}

}  // namespace

PackRepository& ThePackRepository() {
    static PackRepository repository;
    return repository;
}

// A std::thread destroyed while joinable ends the process, so the worker is joined first.
PackRepository::~PackRepository() { Stop(); }

void PackRepository::Enqueue(RepositoryJob job) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // The flag is tested under the lock that guards the push, so no job can slip in after Stop
        // has emptied the queue. The thread starts with the first job, and again with the first
        // one after Stop and Resume.
        if (stopFlag) return;
        queue.push_back(std::move(job));
        if (!worker.joinable()) worker = std::thread(&PackRepository::WorkerMain, this);
    }
    wake.notify_one();
    changeCounter.fetch_add(1);
}

void PackRepository::Refresh(const CTString& serverAddress) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopFlag) return;
        listing.asked = true;
    }
    // The lock is let go before Enqueue, which takes it itself; one thread must not lock a
    // std::mutex twice.
    RepositoryJob job;
    job.kind = RepositoryJob::kList;
    job.serverAddress = serverAddress;
    Enqueue(std::move(job));
}

// The caller holds the lock. The running job counts whatever its kind; a waiting revision job
// counts only for FetchAndDownload, so Download may still queue a pack whose revision is waiting
// to be looked up.
bool PackRepository::RevisionQueuedLocked(const std::string& revision, bool includeRevisionJobs) const {
    if (busy && currentRevision == revision) return true;
    for (const RepositoryJob& queued : queue) {
        if (queued.kind == RepositoryJob::kDownload && queued.pack.revision == revision) return true;
        if (includeRevisionJobs && queued.kind == RepositoryJob::kRevision && queued.revision == revision) return true;
    }
    return false;
}

void PackRepository::Download(const CTString& serverAddress, const RepositoryPack& pack) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (RevisionQueuedLocked(pack.revision, false)) return;
    }
    RepositoryJob job;
    job.kind = RepositoryJob::kDownload;
    job.serverAddress = serverAddress;
    job.pack = pack;
    Enqueue(std::move(job));
}

void PackRepository::FetchAndDownload(const CTString& serverAddress, const std::string& revision) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (RevisionQueuedLocked(revision, true)) return;
    }
    RepositoryJob job;
    job.kind = RepositoryJob::kRevision;
    job.serverAddress = serverAddress;
    job.revision = revision;
    Enqueue(std::move(job));
}

RepositoryListing PackRepository::Snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    RepositoryListing copy = listing;
    copy.packs = *listedPacks;
    return copy;
}

RepositoryListing PackRepository::Head() {
    std::lock_guard<std::mutex> guard(lock);
    return listing;
}

std::shared_ptr<const std::vector<RepositoryPack>> PackRepository::ListedPacks() {
    std::lock_guard<std::mutex> guard(lock);
    return listedPacks;
}

int32_t PackRepository::Answers() {
    std::lock_guard<std::mutex> guard(lock);
    return listing.answers;
}

int32_t FetchPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    // 150 of 200 gives 75, while 250 of 200 is first cut to 200 and gives 100.
    return static_cast<int32_t>(std::min(done, total) * 100 / total);
}

// Running is tested before waiting and waiting before failed, so a retry hides the old message
// until it ends. A waiting revision job is not found here, as its pack id is not known yet;
// StatusOfId finds it.
PackStatus PackRepository::StatusOf(const RepositoryPack& pack) {
    std::lock_guard<std::mutex> guard(lock);
    PackStatus status;
    if (busy && SameIdNoCase(currentPackId, pack.id)) {
        status.active = true;
        status.bytes = progress.load();
        status.total = total;
        return status;
    }
    for (const RepositoryJob& queued : queue) {
        if (queued.kind == RepositoryJob::kDownload && SameIdNoCase(queued.pack.id, pack.id)) {
            status.active = true;
            status.total = queued.pack.size;
            return status;
        }
    }
    for (const Failure& failure : failuresById) {
        if (SameIdNoCase(failure.id, pack.id)) status.message = failure.message;
    }
    return status;
}

PackStatus PackRepository::StatusOfId(const std::string& revision) {
    std::lock_guard<std::mutex> guard(lock);
    PackStatus status;
    if (busy && currentRevision == revision) {
        status.active = true;
        status.bytes = progress.load();
        status.total = total;
        return status;
    }
    for (const RepositoryJob& queued : queue) {
        // A revision job has its text in revision and a download in pack.revision, so both are
        // compared.
        if (queued.revision == revision || queued.pack.revision == revision) {
            status.active = true;
            return status;
        }
    }
    for (const RevisionFailure& failure : failuresByRevision) {
        if (failure.revision == revision) status.message = failure.message;
    }
    status.missing = std::find(missingRevisions.begin(), missingRevisions.end(), revision) != missingRevisions.end();
    return status;
}

std::vector<RepositoryPack> PackRepository::TakeFetched() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<RepositoryPack> taken = std::move(fetched);
    // A moved-from vector is only promised to be valid, not empty, so it is cleared explicitly.
    fetched.clear();
    return taken;
}

// The flag is set before the cancel, so a list request cut short by it finds stopFlag set in
// RunList. From then on Enqueue starts no thread, which lets worker be read here without the lock.
// A thread cannot join itself, so a call from the worker leaves it joinable.
void PackRepository::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopFlag = true;
        queue.clear();
    }
    cancelFlag.store(1);
    wake.notify_all();
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
}

// The listing and the packs already fetched are kept; only the failures and missing revisions go.
void PackRepository::Resume() {
    std::lock_guard<std::mutex> guard(lock);
    if (worker.joinable()) return;  // still running, or stopped from its own thread
    stopFlag = false;
    cancelFlag.store(0);
    // What went wrong belongs to the window that closed: the next one may try every pack again.
    failuresById.clear();
    failuresByRevision.clear();
    missingRevisions.clear();
    changeCounter.fetch_add(1);
}

void PackRepository::WorkerMain() {
    for (;;) {
        RepositoryJob job;
        {
            std::unique_lock<std::mutex> guard(lock);
            // The condition is tested again at each wake-up, as a wait may return without a
            // notify.
            wake.wait(guard, [this] { return stopFlag || !queue.empty(); });
            if (stopFlag) return;
            job = std::move(queue.front());
            queue.pop_front();
            // Set under the same lock as the pop, so a status call sees the job either waiting or
            // running and never in between. A revision job has no pack yet, so its id stays empty
            // and its total 0 until RunDownload learns them.
            busy = true;
            bool download = job.kind == RepositoryJob::kDownload;
            currentPackId = download ? job.pack.id : CTString();
            currentRevision = download ? job.pack.revision : job.revision;
            total = download ? job.pack.size : 0;
            progress.store(0);
        }
        changeCounter.fetch_add(1);
        if (job.kind == RepositoryJob::kList) RunList(job);
        else RunDownload(job);
        {
            std::lock_guard<std::mutex> guard(lock);
            busy = false;
            currentPackId.Empty();
            currentRevision.clear();
        }
        changeCounter.fetch_add(1);
    }
}

void PackRepository::RunList(const RepositoryJob& job) {
    CTString url;
    url.Format(u"%s/api/v1/packs", TrimTrailingSlashes(job.serverAddress).c_str());
    std::string answer;
    uint32_t status = 0;
    CTString error;
    bool completed = HttpRequest(u"GET", url, nullptr, 0, nullptr, nullptr, &answer, nullptr, 4194304, 20000,
                                 nullptr, &cancelFlag, &status, true, error);
    // The new list is built apart and swapped in whole under the lock, so a reader holding the old
    // pointer keeps an unchanged list.
    auto packs = std::make_shared<std::vector<RepositoryPack>>();
    CTString listError;
    // The same answer as last time keeps the list as it is: the screens made from it stand.
    const bool same = completed && status == 200 && answer == lastListAnswer && job.serverAddress == lastListServer;
    bool read = same || (completed && status == 200 && ParsePackList(answer, "packs", *packs, listError));
    // The approvals are checked here, off the window's thread: a signature a pack.
    int32_t approved = 0;
    // A repeated answer from the same server keeps the approved count found before, since neither
    // the signatures nor the keys that count have changed.
    if (read && !same) {
        CTString why;
        for (const RepositoryPack& pack : *packs) approved += VerifyApproval(pack, job.serverAddress, why) ? 1 : 0;
    }
    std::lock_guard<std::mutex> guard(lock);
    // A request the stop cut short was not answered: the list keeps what it said before.
    if (!completed && stopFlag) return;
    listing.answered = true;
    listing.noLevels = completed && status == 404;
    ++listing.answers;
    if (read) {
        if (!same) {
            listedPacks = std::move(packs);
            listing.approved = approved;
        }
        lastListAnswer = std::move(answer);
        lastListServer = job.serverAddress;
        listing.message.Empty();
    } else if (listing.noLevels) {
        // With the remembered answer gone, the next good one is parsed even if its bytes match the
        // earlier list.
        lastListAnswer.clear();
        listing.message = u"This server does not keep levels";
    } else if (completed && status == 200) {
        listing.message = u"The server's list of packs could not be read";
    } else if (completed) {
        listing.message.Format(u"The server answered %lu", static_cast<uint32_t>(status));
    } else {
        listing.message.Format(u"The server could not be asked: %s", error.c_str());
    }
}

void PackRepository::RunDownload(const RepositoryJob& job) {
    RepositoryPack record = job.pack;
    CTString message;
    bool missing = false;
    bool ok = true;
    if (job.kind == RepositoryJob::kRevision)
        ok = FetchRevision(job.serverAddress, job.revision, record, &missing, message, &cancelFlag);
    if (ok) {
        {
            // Only now is the pack of a revision job known; from here StatusOf can match it and
            // show its size.
            std::lock_guard<std::mutex> guard(lock);
            currentPackId = record.id;
            total = record.size;
        }
        ok = DownloadPack(job.serverAddress, record, &progress, &cancelFlag, message);
    }
    std::lock_guard<std::mutex> guard(lock);
    // The id can still be empty when a revision could not be fetched, and then the failure is kept
    // by revision alone.
    if (!record.id.IsEmpty()) {
        auto it = std::find_if(failuresById.begin(), failuresById.end(),
                               [&](const Failure& f) { return f.id.View() == record.id.View(); });
        if (ok) {
            if (it != failuresById.end()) failuresById.erase(it);
        } else if (it != failuresById.end()) {
            it->message = message;
        } else {
            failuresById.push_back(Failure{record.id, message});
        }
    }
    // WorkerMain clears currentRevision only after this returns, so it still names the revision
    // for both kinds of job.
    auto rev = std::find_if(failuresByRevision.begin(), failuresByRevision.end(),
                            [&](const RevisionFailure& f) { return f.revision == currentRevision; });
    if (ok) {
        if (rev != failuresByRevision.end()) failuresByRevision.erase(rev);
    } else if (rev != failuresByRevision.end()) {
        rev->message = message;
    } else {
        failuresByRevision.push_back(RevisionFailure{currentRevision, message});
    }
    // A revision asked again says again whether the repository has it.
    if (job.kind == RepositoryJob::kRevision) {
        std::erase(missingRevisions, job.revision);
        if (missing) missingRevisions.push_back(job.revision);
    }
    // Moved last, as record.id is needed for the failure list above.
    if (ok) fetched.push_back(std::move(record));
}
