// The online services as the application reaches them: the update service that the console
// update mode drives, the clean-up after an update, and the workers stopped at shut-down. The
// online subsystem lives above the application and connects itself at start-up; unconnected,
// no check can succeed and nothing is started or stopped.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/TString.h"
#include "foundation/VersionNumber.h"

// Where a self-update stands.
enum UpdatePhase : int32_t {
    kUpdateIdle = 0,
    kUpdateChecking = 1,
    kUpdateChecked = 2,
    kUpdateDownloading = 3,
    kUpdateCheckingDownload = 4,
    kUpdateInstalled = 5,
    kUpdateFailed = 6,
};

// What the application reads of the release the server offers.
struct UpdateOffer {
    bool hasVersion = false;
    // Required (this version is below the server's minimum) and nothing offered can be taken: an
    // offer older than this version or than the minimum is no update.
    bool nothingToTake = false;
    VersionNumber version;
    uint64_t size = 0;
    CTString address;  // where the release is downloaded from
};

// One self-update: a version check, then perhaps the download and the swap, on a worker thread
// of its own. Every read takes the service's lock; destroying it stops and joins the worker.
class IUpdateService {
public:
    virtual ~IUpdateService() = default;
    virtual void StartCheck(const CTString& serverAddress, const VersionNumber& running) = 0;
    virtual void StartDownload() = 0;
    virtual int32_t Phase() = 0;
    virtual bool HasRelease() = 0;
    virtual int32_t Need() = 0;  // 0 none, 1 a newer release, 2 this version is below the minimum
    virtual UpdateOffer Release() = 0;
    virtual CTString Message() = 0;  // why the check or the update failed
    virtual uint64_t Progress() = 0;  // bytes of the download received so far
};

class IAppOnline {
public:
    virtual ~IAppOnline() = default;
    // The server base address, without trailing "/".
    virtual CTString ServerUrl() = 0;
    // --server: the process's server address from now on.
    virtual void SetServerUrl(const CTString& address) = 0;
    // The version FYQ_UPDATE_TEST names, all zero when it is unset.
    virtual VersionNumber UpdateTestVersion() = 0;
    virtual std::unique_ptr<IUpdateService> MakeUpdater() = 0;
    // Whether this copy may replace its own program file; the reason when it may not.
    virtual bool CanReplaceSelf(CTString& reason) = 0;
    virtual CTString RunningProgramPath() = 0;
    // The signer a release must carry: the maker's name.
    virtual CTString MakerName() = 0;
    // Deletes the copy a previous update set aside, on a thread of its own.
    virtual void DeleteOldProgram(const CTString& program) = 0;
    // Stops the pack repository's and the scores' workers and joins them.
    virtual void StopWorkers() = 0;
    // Lets them take jobs again: a window opened after another closed is served as the first was.
    virtual void StartWorkers() = 0;
    // Reads the player's identity file at start-up: the --identity path when one was given, else
    // the settings folder's "identity.json" unless the settings are read-only.
    virtual void ReadIdentityAtStart(const CTString& optionPath, const CTString& settingsFolder, bool readOnly) = 0;
};

void SetAppOnline(IAppOnline* online);
// Never null: until the online subsystem connects, a service without online answers (no check succeeds).
IAppOnline& AppOnline();
