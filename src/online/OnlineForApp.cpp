/*
 * Puts the online code behind the interfaces the application knows, so that the application needs
 * no online headers for it. ConnectOnlineToApp registers one OnlineServices object, and it has to
 * run before the application can reach these services. Most methods only forward to a function or
 * a shared service; MakeUpdater gives the caller an UpdateService that owns its own Updater.
 */
#include "online/OnlineForApp.h"

#include "app/AppOnline.h"
#include "online/IdentityAtStart.h"
#include "online/PackRepository.h"
#include "online/ReleaseInfo.h"
#include "online/ScoreService.h"
#include "online/ServerAddress.h"
#include "online/UpdateSigner.h"
#include "online/Updater.h"

namespace {

class UpdateService : public IUpdateService {
public:
    void StartCheck(const CTString& serverAddress, const VersionNumber& running) override {
        updater.StartCheck(serverAddress, running);
    }
    void StartDownload() override { updater.StartDownload(); }
    int32_t Phase() override { return updater.Phase(); }
    bool HasRelease() override { return updater.HasRelease(); }
    int32_t Need() override { return updater.Need(); }
    // Copies the release into the application's own type. The offer carries only the yes or no of
    // NothingToTake; its words are dropped here.
    UpdateOffer Release() override {
        const ReleaseInfo release = updater.Release();
        UpdateOffer offer;
        offer.hasVersion = release.hasLatest;
        offer.version = release.latest;
        offer.size = release.size;
        offer.address = release.address;
        CTString words;
        offer.nothingToTake = updater.NothingToTake(words);
        return offer;
    }
    CTString Message() override { return updater.Message(); }
    uint64_t Progress() override { return updater.Progress(); }

private:
    Updater updater;
};

class OnlineServices : public IAppOnline {
public:
    // The leading :: is needed here and below: without it the name would find the method itself,
    // which would call itself without end.
    CTString ServerUrl() override { return ::ServerUrl(); }
    void SetServerUrl(const CTString& address) override { ReadServerUrl() = address; }
    VersionNumber UpdateTestVersion() override { return ::UpdateTestVersion(); }
    std::unique_ptr<IUpdateService> MakeUpdater() override { return std::make_unique<UpdateService>(); }
    bool CanReplaceSelf(CTString& reason) override { return ::CanReplaceSelf(reason); }
    CTString RunningProgramPath() override { return ::RunningProgramPath(); }
    CTString MakerName() override { return CTString(kMakerName); }
    void DeleteOldProgram(const CTString& program) override { ::DeleteOldProgram(program); }
    void StopWorkers() override {
        ThePackRepository().Stop();
        TheScoreService().Stop();
    }
    // The counterpart of StopWorkers: a worker added to one has to be added to the other, or it
    // would stay stopped or keep running.
    void StartWorkers() override {
        ThePackRepository().Resume();
        TheScoreService().Resume();
    }
    void ReadIdentityAtStart(const CTString& optionPath, const CTString& settingsFolder, bool readOnly) override {
        ReadPlayerIdentityAtStart(optionPath, settingsFolder, readOnly);
    }
};

// Registered by address, so it must have static storage and outlast every use the application
// makes of it.
OnlineServices g_services;

}  // namespace

void ConnectOnlineToApp() { SetAppOnline(&g_services); }
