// The self-update service: asks the server for the current release on a worker thread,
// downloads one beside the program, checks its size, hash, signer and version, and swaps it in.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "app/AppOnline.h"
#include "foundation/TString.h"
#include "foundation/VersionNumber.h"
#include "online/HttpRequest.h"
#include "online/ReleaseInfo.h"

constexpr uint64_t kVersionAnswerCap = 65536;
constexpr uint32_t kVersionTimeoutMs = 10000;
constexpr uint32_t kDownloadTimeoutMs = 60000;
// A download from which nothing came for ten seconds, or less than a kilobyte in ten seconds, has
// stalled; one whose rate would take it past the time its size allows is too slow: each ends,
// saying so, rather than trickling on for hours towards that time.
constexpr StallFloor kDownloadStall{10000, 1024};

class Updater {
public:
    Updater() = default;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;
    ~Updater();

    void StartCheck(const CTString& baseAddress, const VersionNumber& version);
    void StartDownload();
    // The player stops the download under way (or its checks): it ends as cancelled, its file
    // deleted and the program untouched. Nothing happens at any other time.
    void CancelDownload();
    // The last download ended because the player cancelled it.
    bool CancelledByPlayer();

    int32_t Phase();
    bool HasRelease();
    int32_t Need();
    ReleaseInfo Release();
    CTString Message();
    // NothingToDownload of the stored answer and the version the check compared with.
    bool NothingToTake(CTString& words);
    uint64_t Progress() const { return progress.load(); }
    uint32_t ChangeCount() const { return changeCounter.load(); }

    // The program file the download replaces; the running program unless a test points it elsewhere.
    void SetProgramPathForTests(const CTString& path);

private:
    enum class Mode { Check, Download };

    void SetPhase(int32_t newPhase, const CTString& text);
    void Fail(const CTString& text);
    void WorkerMain(Mode mode);
    bool CheckForUpdate(CTString& message);
    bool DownloadAndInstall(CTString& message);
    bool CheckDownload(plat::fs::File& file, const CTString& download, const ReleaseInfo& offer,
                       const VersionNumber& running, CTString& message);
    CTString ProgramPath();

    std::mutex lock;
    std::thread worker;
    std::atomic<uint8_t> cancel{0};
    std::atomic<uint64_t> progress{0};
    std::atomic<uint32_t> changeCounter{0};
    int32_t phase = kUpdateIdle;
    bool hasRelease = false;
    CTString baseAddress;
    VersionNumber runningVersion;
    ReleaseInfo release;
    int32_t need = kUpdateNone;
    bool cancelledByPlayer = false;
    CTString message;
    CTString programPathOverride;
};

// The release offered is one to take: newer than the running version and at least the server's
// minimum. An answer may name a minimum above every release it offers.
bool OfferTaken(const ReleaseInfo& release, const VersionNumber& running);
// An update is required (the running version is below the server's minimum) and nothing offered
// can be taken: nothing is downloaded, and words say why.
bool NothingToDownload(const ReleaseInfo& release, const VersionNumber& running, CTString& words);

// The one updater of the process.
Updater& TheUpdater();

// Tests only: run once a download has come, before it is checked, when another user who may
// write the folder could change what stands at its name (empty: nothing).
void RunOnceDownloadedForTests(std::function<void()> hook);
