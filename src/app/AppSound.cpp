/*
 * Hands out the connected sound set, or a silent one that ignores requests and reports no mixer;
 * the connected object is not owned.
 */
#include "app/AppSound.h"

namespace {

class SilentSound : public IAppSound {
public:
    void Open(bool) override {}
    void Close() override {}
    bool IsOn() const override { return false; }
    bool HasMixer() const override { return false; }
    void Play(int32_t) override {}
};

SilentSound g_silent;
IAppSound* g_sound = nullptr;

}  // namespace

void SetAppSound(IAppSound* sound) { g_sound = sound; }
IAppSound& AppSound() { return g_sound ? *g_sound : g_silent; }
