#include "audio/AppSoundOutput.h"

#include "app/AppSound.h"
#include "audio/SoundSet.h"

namespace {

class SoundSetOutput : public IAppSound {
public:
    void Open(bool on) override {
        InstallWorldSoundOutput();
        g_SoundSet = SoundSet::Open(&memory_, on ? 1 : 0);
    }
    void Close() override {
        if (!g_SoundSet) return;
        SoundSet::Close(g_SoundSet);
        g_SoundSet = nullptr;
    }
    bool IsOn() const override { return g_SoundSet && g_SoundSet->enabled; }
    bool HasMixer() const override { return g_SoundSet && g_SoundSet->mixer; }
    void Play(int32_t id) override {
        if (g_SoundSet) g_SoundSet->Play(id, 0, 0, 0, 0, 0);
    }

private:
    SoundSet memory_;
};

SoundSetOutput g_output;

}  // namespace

void ConnectSoundToApp() { SetAppSound(&g_output); }
