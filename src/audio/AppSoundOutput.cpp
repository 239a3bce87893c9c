/*
 * Passes the application's sound calls on to the shared sound set and the menu music, reading the
 * player's settings at each call that needs them, so a changed switch or volume counts from the
 * next call.
 */
#include "audio/AppSoundOutput.h"

#include "app/AppSound.h"
#include "app/Settings.h"
#include "audio/GameAudio.h"
#include "audio/SoundSet.h"

namespace {

// The application's sound calls on the game's sound set and menu music, with the player's
// switches and volumes.
class GameSoundOutput : public IAppSound {
public:
    void Open(bool on) override {
        OpenGameSound(on, g_Settings.soundEnabled != 0, g_Settings.soundVolume);
    }
    void ReadAhead(bool on) override { ReadGameSoundAhead(on, g_Settings.soundEnabled != 0); }
    void OpenMusic() override {
        // Without a sound set no menu music is made, so the set has to exist before this call.
        if (g_SoundSet) CreateMenuMusic(g_Settings.musicEnabled != 0, g_Settings.musicVolume);
    }
    void Close() override {
        DestroyMenuMusic();
        CloseGameSound();
    }
    bool IsOn() const override { return g_SoundSet && g_SoundSet->enabled; }
    bool HasMixer() const override { return g_SoundSet && g_SoundSet->mixer; }
    void Play(int32_t id) override {
        if (g_SoundSet) g_SoundSet->Play(id, 0, 0, 0, 0, 0);
    }
    void LevelStarted() override { PauseMenuMusic(); }
    void PackLoaded(const PackRecord& pack) override { LoadPackSoundsOfPack(pack); }
    void LevelClosed() override { ResumeMenuMusic(g_Settings.musicEnabled != 0, g_Settings.musicVolume); }
};

GameSoundOutput g_output;

}  // namespace

// The object is static, so the pointer handed over outlives the call.
void ConnectSoundToApp() { SetAppSound(&g_output); }
