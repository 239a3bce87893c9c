#include "audio/GameAudio.h"

#include <algorithm>

#include "audio/MidiStream.h"
#include "audio/SoundSet.h"
#include "content/OpenPacks.h"

CMIDIStream* g_MidiStream = nullptr;

namespace {

SoundSet& TheSoundSet() {
    static SoundSet set;
    return set;
}

}  // namespace

void OpenGameSound(bool allowed, bool soundEnabled, int32_t soundVolume) {
    SoundSet& set = TheSoundSet();
    g_SoundSet = &set;
    InstallWorldSoundOutput();
    set.Open(allowed, soundEnabled, soundVolume);
}

void ReadGameSoundAhead(bool allowed, bool soundEnabled) {
    if (allowed && soundEnabled) TheSoundSet().ReadAhead(SoundsFolder().c_str());
}

void CloseGameSound() {
    TheSoundSet().Close();
    g_SoundSet = nullptr;
}

void LoadPackSoundsOfPack(const PackRecord& pack) {
    if (g_SoundSet) g_SoundSet->LoadPackSounds(pack.tileset, &pack.context, pack.id.c_str());
}

void CreateMenuMusic(bool musicEnabled, int32_t musicVolume) {
    DestroyMenuMusic();
    g_MidiStream = new CMIDIStream();
    g_MidiStream->Load();
    if (!musicEnabled) return;
    g_MidiStream->volume = std::clamp(musicVolume, 0, 100);
    g_MidiStream->ApplyVolume();
    g_MidiStream->Play();
}

void PauseMenuMusic() {
    if (g_MidiStream) g_MidiStream->Pause();
}

void ResumeMenuMusic(bool musicEnabled, int32_t musicVolume) {
    if (!g_MidiStream || !musicEnabled) return;
    g_MidiStream->SetVolume(musicVolume);
    g_MidiStream->Restart();
}

void SwitchMenuMusic(bool musicEnabled) {
    if (!g_MidiStream) return;
    if (!musicEnabled) {
        g_MidiStream->Stop();
        return;
    }
    g_MidiStream->Load();
    g_MidiStream->Play();
}

void SetMenuMusicVolume(int32_t musicVolume) {
    if (g_MidiStream) g_MidiStream->SetVolume(musicVolume);
}

void DestroyMenuMusic() {
    delete g_MidiStream;
    g_MidiStream = nullptr;
}
