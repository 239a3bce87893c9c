// The game's client of the online pack repository: one worker thread, fed by a queue, lists the
// published packs and fetches them into the local repository. Everything the screens show is
// kept under one lock that is never held across a request or a file operation.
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

#include "foundation/TString.h"
#include "online/RepositoryPack.h"

struct RepositoryJob {
    enum Kind : int32_t { kList = 0, kDownload = 1, kRevision = 2 };
    int32_t kind = kList;
    CTString serverAddress;
    RepositoryPack pack;   // kDownload
    std::string revision;  // kRevision
};

struct RepositoryListing {
    bool asked = false;
    bool answered = false;
    bool noLevels = false;  // the last list request was answered 404
    int32_t answers = 0;
    CTString message;       // empty after a good list
    // How many of the listed packs carry an approval this game trusts: the server lists what it
    // likes, and only those can be fetched.
    int32_t approved = 0;
    std::vector<RepositoryPack> packs;
};

struct PackStatus {
    bool active = false;
    uint64_t bytes = 0;
    uint64_t total = 0;
    CTString message;
    bool missing = false;
};

// The share of a fetch come, 0 to 100: a server that sends more than it listed reads 100.
int32_t FetchPercent(uint64_t done, uint64_t total);

class PackRepository {
public:
    PackRepository() = default;
    PackRepository(const PackRepository&) = delete;
    PackRepository& operator=(const PackRepository&) = delete;
    ~PackRepository();

    void Refresh(const CTString& serverAddress);
    void Download(const CTString& serverAddress, const RepositoryPack& pack);
    void FetchAndDownload(const CTString& serverAddress, const std::string& revision);
    RepositoryListing Snapshot();
    // The listing without its packs, and the listed packs themselves, shared rather than copied:
    // a list of thousands is read on the window's thread. A new list replaces the vector whole,
    // so the same pointer means the same list.
    RepositoryListing Head();
    std::shared_ptr<const std::vector<RepositoryPack>> ListedPacks();
    // The listing's answer count alone, without copying the list.
    int32_t Answers();
    PackStatus StatusOf(const RepositoryPack& pack);
    PackStatus StatusOfId(const std::string& revision);
    // The packs fetched since the last call; the service's list is left empty.
    std::vector<RepositoryPack> TakeFetched();
    uint32_t ChangeCount() const { return changeCounter.load(); }
    // Stops for good: the queue is emptied, a running download cancelled, the worker joined.
    void Stop();
    // Takes jobs again after a stop (a window opened after the one that stopped it closed), with
    // the failures remembered before the stop forgotten.
    void Resume();

private:
    struct Failure {
        CTString id;
        CTString message;
    };
    struct RevisionFailure {
        std::string revision;
        CTString message;
    };

    void Enqueue(RepositoryJob job);
    bool RevisionQueuedLocked(const std::string& revision, bool includeRevisionJobs) const;
    void WorkerMain();
    void RunList(const RepositoryJob& job);
    void RunDownload(const RepositoryJob& job);

    std::mutex lock;
    std::condition_variable wake;
    std::thread worker;
    std::deque<RepositoryJob> queue;
    bool stopFlag = false;
    std::atomic<uint8_t> cancelFlag{0};
    std::atomic<uint32_t> changeCounter{1};
    RepositoryListing listing;  // its packs are kept in listedPacks
    std::shared_ptr<const std::vector<RepositoryPack>> listedPacks = std::make_shared<const std::vector<RepositoryPack>>();
    std::string lastListAnswer;  // the bytes listedPacks was read from
    CTString lastListServer;     // and the server they came from, which decides the keys trusted
    bool busy = false;
    CTString currentPackId;
    std::string currentRevision;
    std::atomic<uint64_t> progress{0};
    uint64_t total = 0;
    std::vector<Failure> failuresById;
    std::vector<RevisionFailure> failuresByRevision;
    std::vector<std::string> missingRevisions;
    std::vector<RepositoryPack> fetched;
};

// The process's one service; stopped when the main window closes.
PackRepository& ThePackRepository();
