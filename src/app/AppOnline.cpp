#include "app/AppOnline.h"

#include "platform/Paths.h"

namespace {

// A check that fails at once: this build has no online services connected.
class NoUpdateService : public IUpdateService {
public:
    // Going straight to the failed phase gives a caller that waits on Phase an end to wait for;
    // Message then has the reason.
    void StartCheck(const CTString&, const VersionNumber&) override { phase = kUpdateFailed; }
    void StartDownload() override {}
    int32_t Phase() override { return phase; }
    bool HasRelease() override { return false; }
    int32_t Need() override { return 0; }
    UpdateOffer Release() override { return UpdateOffer(); }
    CTString Message() override { return CTString(u"this build has no online services"); }
    uint64_t Progress() override { return 0; }

private:
    int32_t phase = kUpdateIdle;
};

class NoOnline : public IAppOnline {
public:
    CTString ServerUrl() override { return CTString(); }
    void SetServerUrl(const CTString&) override {}
    VersionNumber UpdateTestVersion() override { return VersionNumber(); }
    std::unique_ptr<IUpdateService> MakeUpdater() override { return std::make_unique<NoUpdateService>(); }
    bool CanReplaceSelf(CTString& reason) override {
        reason = u"this build has no online services";
        return false;
    }
    // A real answer even here, as the program's path does not depend on any service.
    CTString RunningProgramPath() override { return CTString(plat::ProgramPath()); }
    CTString MakerName() override { return CTString(); }
    void DeleteOldProgram(const CTString&) override {}
    void StopWorkers() override {}
    void StartWorkers() override {}
    void ReadIdentityAtStart(const CTString&, const CTString&, bool) override {}
};

NoOnline g_noOnline;
IAppOnline* g_online = nullptr;

}  // namespace

void SetAppOnline(IAppOnline* online) { g_online = online; }
IAppOnline& AppOnline() { return g_online ? *g_online : g_noOnline; }
