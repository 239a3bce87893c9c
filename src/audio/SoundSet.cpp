#include "audio/SoundSet.h"

#include <new>

#include "world/WorldSound.h"

SoundSet* g_SoundSet = nullptr;

namespace {

// The built-in sounds by id; ids without a name stay empty.
struct BuiltIn {
    int32_t id;
    const WCHAR* name;
};
constexpr BuiltIn kBuiltIn[] = {
    {1, u"IDR_THRUST"},      {2, u"IDR_THRUST"},      {3, u"IDR_START"},       {4, u"IDR_BOUNCE"},
    {5, u"IDR_LINK"},        {6, u"IDR_UNLINK"},      {7, u"IDR_SMASH"},       {8, u"IDR_VENTHISS"},
    {9, u"IDR_VENTBLAST"},   {10, u"IDR_SNOWBREAK"},  {11, u"IDR_SNOWTHUD"},   {12, u"IDR_METALKNOCK"},
    {13, u"IDR_METALBREAK"}, {14, u"IDR_STONEKNOCK"}, {15, u"IDR_STONEBREAK"}, {16, u"IDR_DELIVER"},
    {17, u"IDR_WIN"},        {18, u"IDR_MENUMOVE"},   {19, u"IDR_MENUSELECT"},
};

class WorldSoundBridge : public IWorldSoundOutput {
public:
    bool IsOn() override { return g_SoundSet && g_SoundSet->enabled != 0; }
    bool HasMixer() override { return g_SoundSet && g_SoundSet->mixer; }
    void Play(int32_t id, int32_t volume, int32_t pan, int32_t rate) override {
        if (g_SoundSet) g_SoundSet->Play(id, volume, pan, rate, 0, 0);
    }
    void PlayInShipGroup(int32_t id, int32_t volume, int32_t pan, int32_t rate) override {
        if (g_SoundSet) g_SoundSet->Play(id, volume, pan, rate, 0, 1);
    }
    double* EngineTimer(int32_t kind) override {
        if (!g_SoundSet) return nullptr;
        return kind == 1 ? &g_SoundSet->thrustTimer : kind == 2 ? &g_SoundSet->reachTimer : nullptr;
    }
};

WorldSoundBridge g_Bridge;

}  // namespace

SoundSet* SoundSet::Open(SoundSet* memory, int32_t on) {
    if (!memory) return nullptr;
    auto* set = new (memory) SoundSet();
    set->enabled = on;
    if (on)
        for (const BuiltIn& b : kBuiltIn) LoadWaveResource(set->sounds[b.id], b.name);
    return set;
}

void SoundSet::Close(SoundSet* set) {
    if (!set) return;
    for (Sound& sound : set->sounds) sound.Free();
    set->mixer = nullptr;
}

int32_t SoundSet::Play(int32_t id, int32_t /*volume*/, int32_t /*pan*/, int32_t rate, int32_t /*reserved*/,
                       int32_t /*group*/) {
    if (id < 0 || id >= kSoundIds || !mixer || sounds[id].samples.empty()) return -1;
    ++plays[id];
    ++totalPlays;
    lastId = id;
    lastRate = rate;
    // There is no mixer in this build to hand the sound to.
    return -1;
}

void InstallWorldSoundOutput() { SetWorldSoundOutput(&g_Bridge); }
