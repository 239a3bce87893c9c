/*
 * Keeps one sound set, built on first use, and at most one menu tune behind free functions.
 * g_SoundSet points at the set only between opening and closing, so pack sounds asked for outside
 * that span are ignored. Two flags carry the music across a level: switching it on while the tune
 * is held loads it but leaves the start to ResumeMenuMusic.
 */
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

// A level is flown: the tune holds until it closes, even when music is switched on meanwhile;
// switched on then, it starts when the level closes.
bool g_musicHeld = false;
bool g_startAfterLevel = false;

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
    // No stream is open yet, so this volume is only stored; Play sends it once its stream runs.
    g_MidiStream->volume = std::clamp(musicVolume, 0, 100);
    g_MidiStream->ApplyVolume();
    g_MidiStream->Play();
}

void PauseMenuMusic() {
    g_musicHeld = true;
    if (g_MidiStream) g_MidiStream->Pause();
}

void ResumeMenuMusic(bool musicEnabled, int32_t musicVolume) {
    g_musicHeld = false;
    const bool start = g_startAfterLevel;
    // Cleared before the early return, so a start asked for during this level cannot linger into
    // the next.
    g_startAfterLevel = false;
    if (!g_MidiStream || !musicEnabled) return;
    g_MidiStream->SetVolume(musicVolume);
    if (start) g_MidiStream->Play();
    else g_MidiStream->Restart();
}

void SwitchMenuMusic(bool musicEnabled) {
    if (!g_MidiStream) return;
    g_startAfterLevel = musicEnabled && g_musicHeld;
    if (!musicEnabled) {
        g_MidiStream->Stop();
        return;
    }
    // Load frees the old tune and clears its playing flag, without which Play would refuse.
    g_MidiStream->Load();
    if (!g_musicHeld) g_MidiStream->Play();
}

void SetMenuMusicVolume(int32_t musicVolume) {
    if (g_MidiStream) g_MidiStream->SetVolume(musicVolume);
}

void DestroyMenuMusic() {
    delete g_MidiStream;
    g_MidiStream = nullptr;
}
