/*
 * Runs one update without a window: the update service works by itself while this code polls its
 * phase every 20 ms and turns each stage into a log line. The check has to end before the release
 * and the need are read, and what they say decides whether a download starts. The endings go
 * through Finish, which pairs the last line with the exit code.
 */
#include "app/UpdateMode.h"

#include <chrono>
#include <initializer_list>
#include <thread>

#include "app/AppOnline.h"
#include "foundation/BuildVersion.h"
#include "platform/LogText.h"
#include "platform/Diagnostics.h"

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kProgressEvery = std::chrono::seconds(2);

// A non-zero test version takes the place of the built-in one, both in the first log line and in
// the version StartCheck is given.
VersionNumber RunningVersion(IAppOnline& online) {
    const VersionNumber test = online.UpdateTestVersion();
    if (!test.IsZero()) return test;
    return ToVersionNumber(BuildVersion());
}

// Returns at the first phase that is not in the list. There is no time limit, so the wait lasts
// until the service leaves those phases.
void WaitWhile(IUpdateService& updater, std::initializer_list<int32_t> phases) {
    for (;;) {
        const int32_t phase = updater.Phase();
        bool waiting = false;
        for (int32_t p : phases) waiting = waiting || p == phase;
        if (!waiting) return;
        std::this_thread::sleep_for(kPollInterval);
    }
}

void Write(const CTString& line) { plat::LogLine(line.View()); }

// A text the server chose (its address for the release, its reasons), as a line may hold it.
CTString Told(const CTString& text) { return CTString(std::u16string_view(plat::EscapeLogText(text.View()))); }

// Waits out the download and its checks, saying every few seconds how far it has come while
// bytes arrive: a slow download shows that it moves, a stalled one that it does not.
void FollowDownload(IUpdateService& updater, uint64_t size) {
    // Counting from the start puts the first progress line at least two seconds in; a quicker
    // download writes none.
    auto lastLine = std::chrono::steady_clock::now();
    uint64_t shown = 0;
    for (;;) {
        const int32_t phase = updater.Phase();
        if (phase != kUpdateDownloading && phase != kUpdateCheckingDownload) return;
        std::this_thread::sleep_for(kPollInterval);
        const auto now = std::chrono::steady_clock::now();
        if (phase != kUpdateDownloading || now - lastLine < kProgressEvery) continue;
        // The time moves on even when no line follows, so a stalled download is looked at again
        // two seconds later.
        lastLine = now;
        const uint64_t received = updater.Progress();
        if (received == shown) continue;
        shown = received;
        CTString line;
        // Multiplied before dividing, as whole numbers would otherwise give 0 until the end: 512
        // of 2048 bytes is 51200 / 2048 = 25. A size of 0 shows 0% instead of dividing by zero.
        line.Format(u"downloaded %I64u of %I64u bytes (%d%%)", received, size,
                    static_cast<int>(size > 0 ? received * 100 / size : 0));
        Write(line);
    }
}

int Finish(int code, const CTString& line) {
    Write(line);
    return code;
}

}  // namespace

int RunUpdateMode() {
    IAppOnline& online = AppOnline();
    const VersionNumber running = RunningVersion(online);
    const CTString server = online.ServerUrl();
    CTString line;
    line.Format(u"this is %s; asking %s", FormatVersion(running).c_str(), server.c_str());
    Write(line);

    // Destroyed on every way out, which stops and joins its worker.
    const std::unique_ptr<IUpdateService> updater = online.MakeUpdater();
    updater->StartCheck(server, running);
    WaitWhile(*updater, {kUpdateChecking});
    if (!updater->HasRelease()) {
        line.Format(u"the check failed: %s", Told(updater->Message()).c_str());
        return Finish(kUpdateModeCheckFailed, line);
    }

    const UpdateOffer offer = updater->Release();
    const int32_t need = updater->Need();
    const CTString version = offer.hasVersion ? FormatVersion(offer.version) : CTString(u"none");
    // Tested before nothingToTake, so an offer with nothing to take counts as a failure only when
    // an update is needed.
    if (need == 0) {
        line.Format(u"up to date: the newest release is %s", version.c_str());
        return Finish(kUpdateModeUpToDate, line);
    }

    if (offer.nothingToTake) {
        // Required, and nothing offered to take: the updater refuses it in words, before any download.
        updater->StartDownload();
        line.Format(u"the update failed: %s", Told(updater->Message()).c_str());
        return Finish(kUpdateModeFailed, line);
    }
    CTString reason;
    // Asked before the download, so a copy that may not replace itself fetches nothing. The reason
    // it fills in becomes the middle of the line below.
    if (!online.CanReplaceSelf(reason)) {
        line.Format(u"%s is out, and %s; it is at %s", version.c_str(), reason.c_str(), Told(offer.address).c_str());
        return Finish(kUpdateModeMayNotReplace, line);
    }
    line.Format(u"downloading %s, %I64u bytes, from %s", version.c_str(), offer.size, Told(offer.address).c_str());
    Write(line);
    updater->StartDownload();
    FollowDownload(*updater, offer.size);
    // FollowDownload returns on any phase but its two, failures included, so the phase is read
    // again: kUpdateInstalled alone means success.
    if (updater->Phase() == kUpdateInstalled) {
        line.Format(u"updated to %s: checked, signed by %s, and in place of %s", version.c_str(),
                    online.MakerName().c_str(), online.RunningProgramPath().c_str());
        return Finish(kUpdateModeUpdated, line);
    }
    line.Format(u"the update failed: %s", Told(updater->Message()).c_str());
    return Finish(kUpdateModeFailed, line);
}
