/*
 * Runs one worker thread at a time, which either asks the server what release is current or
 * fetches that release and puts it in the program's place. A check stores its answer in release,
 * need and hasRelease, and StartDownload works from that answer, so a check has to succeed first.
 * The plain fields the threads share are guarded by lock; cancel, progress and changeCounter are
 * atomics and are used without it. A change of phase goes through SetPhase, whose counter lets a
 * polling caller notice it.
 */
#include "online/Updater.h"

#include <functional>
#include <utility>

#include "foundation/BuildVersion.h"
#include "online/Hashing.h"
#include "online/HttpRequest.h"
#include "online/UpdateSigner.h"
#include "platform/Files.h"
#include "platform/VersionInfo.h"

namespace {

std::mutex g_hookLock;
std::function<void()> g_onceDownloaded;

void RunDownloadedHook() {
    // Copied out so that the hook runs with the lock released: a hook that set another hook would
    // otherwise lock the same mutex twice.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        hook = g_onceDownloaded;
    }
    if (hook) hook();
}

}  // namespace

void RunOnceDownloadedForTests(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_onceDownloaded = std::move(hook);
}

Updater::~Updater() {
    // Raised before the join, so that a transfer watching the flag can end early. Destroying a
    // std::thread that is still joinable would end the process.
    cancel.exchange(1);
    if (worker.joinable()) worker.join();
}

bool OfferTaken(const ReleaseInfo& release, const VersionNumber& running) {
    // With 1.0 running, a latest of 1.2 and a minimum of 1.5, the release is newer and still not
    // taken, because the server would refuse it too.
    return release.hasLatest && release.latest > running && !(release.latest < release.minimum);
}

bool NothingToDownload(const ReleaseInfo& release, const VersionNumber& running, CTString& words) {
    // On false, words is left as it was.
    if (!(running < release.minimum) || OfferTaken(release, running)) return false;
    const CTString minimum = FormatVersion(release.minimum);
    if (!release.hasLatest) {
        words.Format(u"the server needs version %s or newer, and offers none to download", minimum.c_str());
    } else {
        // Since OfferTaken has said no, a latest above the running version must be below the
        // minimum. With 1.0 running and a minimum of 3.0, an offer of 2.0 "is older than that" and
        // an offer of 1.0 "is not newer than this one".
        words.Format(u"the server needs version %s or newer, and offers only %s, which %s", minimum.c_str(),
                     FormatVersion(release.latest).c_str(),
                     release.latest > running ? u"is older than that" : u"is not newer than this one");
    }
    return true;
}

Updater& TheUpdater() {
    // Built on the first call and destroyed at process exit, where the destructor waits for a
    // worker still running.
    static Updater updater;
    return updater;
}

void Updater::SetProgramPathForTests(const CTString& path) {
    std::lock_guard<std::mutex> guard(lock);
    programPathOverride = path;
}

CTString Updater::ProgramPath() {
    std::lock_guard<std::mutex> guard(lock);
    return programPathOverride.IsEmpty() ? RunningProgramPath() : programPathOverride;
}

int32_t Updater::Phase() {
    std::lock_guard<std::mutex> guard(lock);
    return phase;
}

bool Updater::HasRelease() {
    std::lock_guard<std::mutex> guard(lock);
    return hasRelease;
}

int32_t Updater::Need() {
    std::lock_guard<std::mutex> guard(lock);
    return need;
}

ReleaseInfo Updater::Release() {
    std::lock_guard<std::mutex> guard(lock);
    return release;
}

CTString Updater::Message() {
    std::lock_guard<std::mutex> guard(lock);
    return message;
}

bool Updater::NothingToTake(CTString& words) {
    // Held across the comparison so that release and runningVersion belong to the same check. The
    // mutex is not recursive, so callers must not hold it.
    std::lock_guard<std::mutex> guard(lock);
    return NothingToDownload(release, runningVersion, words);
}

void Updater::SetPhase(int32_t newPhase, const CTString& text) {
    {
        std::lock_guard<std::mutex> guard(lock);
        phase = newPhase;
        // A failure without words keeps the earlier message; any other phase replaces it, and an
        // empty text then clears it.
        if (newPhase != kUpdateFailed || !text.IsEmpty()) message = text;
    }
    // Counted after the new phase is stored, so a reader who sees the new count also finds the new
    // phase.
    changeCounter.fetch_add(1);
}

void Updater::Fail(const CTString& text) { SetPhase(kUpdateFailed, text); }

void Updater::StartCheck(const CTString& address, const VersionNumber& version) {
    // The old worker must be gone before the fields are reset, or it could still write its answer
    // or phase over the new check's.
    cancel.exchange(1);
    if (worker.joinable()) worker.join();
    {
        std::lock_guard<std::mutex> guard(lock);
        baseAddress = address;
        runningVersion = version;
        hasRelease = false;
        release = ReleaseInfo();
        need = kUpdateNone;
        cancelledByPlayer = false;
    }
    SetProductUserAgent(ProductUserAgent(version));
    // Lowered only after the join above; sooner, the old worker could miss the request to stop.
    cancel.exchange(0);
    SetPhase(kUpdateChecking, CTString());
    worker = std::thread([this] { WorkerMain(Mode::Check); });
}

void Updater::StartDownload() {
    // A failed phase is not among those turned away, so a download can be tried again without a
    // new check.
    const int32_t current = Phase();
    if (!HasRelease() || Need() == kUpdateNone || current == kUpdateDownloading ||
        current == kUpdateCheckingDownload || current == kUpdateInstalled) {
        return;
    }
    CTString refusal;
    // Decided again now: the folder may have been opened to others since the page asked.
    if (NothingToTake(refusal) || !CanReplaceSelfNow(refusal)) {
        Fail(refusal);
        return;
    }
    // A worker that has finished stays joinable until joined, and assigning a new thread over it
    // would end the process.
    if (worker.joinable()) worker.join();
    cancel.exchange(0);
    // CheckDownload compares this count with the release's size, so nothing may remain from an
    // earlier try.
    progress.exchange(0);
    {
        std::lock_guard<std::mutex> guard(lock);
        cancelledByPlayer = false;
    }
    SetPhase(kUpdateDownloading, CTString());
    worker = std::thread([this] { WorkerMain(Mode::Download); });
}

void Updater::CancelDownload() {
    std::lock_guard<std::mutex> guard(lock);
    if (phase != kUpdateDownloading && phase != kUpdateCheckingDownload) return;
    // Tells the player's stop from those of StartCheck and the destructor, which raise cancel
    // alone. The worker does the cleaning up when it sees the flag.
    cancelledByPlayer = true;
    cancel.exchange(1);
}

bool Updater::CancelledByPlayer() {
    std::lock_guard<std::mutex> guard(lock);
    return cancelledByPlayer;
}

void Updater::WorkerMain(Mode mode) {
    CTString failure;
    if (mode == Mode::Check) {
        if (CheckForUpdate(failure)) SetPhase(kUpdateChecked, CTString());
        else Fail(failure);
    } else {
        if (DownloadAndInstall(failure)) SetPhase(kUpdateInstalled, CTString());
        else Fail(failure);
    }
}

bool Updater::CheckForUpdate(CTString& failure) {
    CTString address;
    VersionNumber running;
    {
        // Copied so that the request runs unlocked and callers asking for the phase need not wait
        // for the network.
        std::lock_guard<std::mutex> guard(lock);
        address = baseAddress;
        running = runningVersion;
    }
    CTString url;
    url.Format(u"%s/api/v1/version?have=%s", address.c_str(), VersionText(running).c_str());
    std::string answer;
    if (!HttpRequest(u"GET", url, nullptr, 0, nullptr, nullptr, &answer, nullptr, kVersionAnswerCap, kVersionTimeoutMs,
                     nullptr, &cancel, nullptr, false, failure)) {
        return false;
    }
    ReleaseInfo offer;
    if (!ParseVersionAnswer(answer, address, offer, failure)) return false;
    // Written together, and only once the answer has been parsed: after a failed check hasRelease
    // stays false, as StartCheck left it.
    std::lock_guard<std::mutex> guard(lock);
    release = offer;
    need = running.CompareWithRelease(offer);
    hasRelease = true;
    return true;
}

bool Updater::DownloadAndInstall(CTString& failure) {
    ReleaseInfo offer;
    VersionNumber running;
    {
        std::lock_guard<std::mutex> guard(lock);
        offer = release;
        running = runningVersion;
    }
    const CTString program = ProgramPath();
    CTString download(program);
    download.Append(u".download");
    CTString why;
    bool inTheWay = false;
    plat::fs::File file = MakeUpdateFile(download, 0644, why, inTheWay);
    if (!file.IsOpen()) {
        failure.Format(u"the download could not be saved beside the game: %s", why.c_str());
        return false;
    }
    // A copy of the shared limits, because the size expected differs with each release.
    StallFloor watch = kDownloadStall;
    watch.expectedBytes = offer.size;
    const bool received = HttpRequest(u"GET", offer.address, nullptr, 0, nullptr, nullptr, nullptr, &file, offer.size,
                                      kDownloadTimeoutMs, &progress, &cancel, nullptr, false, failure, &watch);
    if (!received) {
        file.Close();
        plat::fs::Delete(download.View());
        return false;
    }
    // From here on the download is the file written, reached through its descriptor: what its
    // name leads to by now is not what is checked, made runnable and put in place.
    SetPhase(kUpdateCheckingDownload, CTString());
    RunDownloadedHook();
    // Whether the folder is still the player's alone is asked again last, just before the install.
    if (!CheckDownload(file, download, offer, running, failure) || !CanReplaceSelfNow(failure) ||
        !SwapInNewProgram(program, download, file, failure)) {
        file.Close();
        plat::fs::Delete(download.View());
        return false;
    }
    return true;
}

bool Updater::CheckDownload(plat::fs::File& file, const CTString& download, const ReleaseInfo& offer,
                            const VersionNumber& running, CTString& failure) {
    // Compared before hashing, so a short transfer is reported by its size and not as a wrong
    // hash.
    const uint64_t received = progress.load();
    if (received != offer.size) {
        failure.Format(u"the download is %I64u bytes and the release is %I64u", received, offer.size);
        return false;
    }
    std::string hex;
    if (!Sha256FileHex(file, download, hex, failure)) return false;
    // A comparison of text: both sides must spell the digits in the same letter case.
    if (hex != offer.sha256) {
        failure = u"the download is not the file the server described: its SHA-256 differs";
        return false;
    }
    CTString signer;
    CTString reason;
    if (CheckUpdateSigner(file, true, signer, reason) != kSignedByMaker) {
        failure.Format(u"the download was refused: %s", reason.c_str());
        return false;
    }
    // A file without a version record reads as 0.0.0.0.
    CFileVersion fileVersion(u"");
    plat::VersionInfo info;
    if (plat::ReadVersionInfo(file, info)) fileVersion.ReadFrom(info, UserDefaultLanguageId());
    const VersionNumber got = fileVersion.fileVersion;
    if (!(got == offer.latest)) {
        failure.Format(u"the download is version %s, not the %s that was offered", VersionText(got).c_str(),
                       VersionText(offer.latest).c_str());
        return false;
    }
    // Matching the offer is not enough: with 2.0 running, a file of version 2.0 offered as 2.0
    // passes the test above and stops here.
    if (!(got > running)) {
        failure.Format(u"the download is version %s, which is not newer than this one", VersionText(got).c_str());
        return false;
    }
    // The checks above do not look at the flag, so a cancel made during them takes effect here,
    // before the program is touched.
    if (cancel.load() != 0) {
        failure = u"cancelled";
        return false;
    }
    return true;
}
