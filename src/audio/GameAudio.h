// The game's one sound set and its menu music, as the window and the main loop hold them.
// Volumes and switches come from the player's settings, read by the caller.
#pragma once

#include <cstdint>

class CMIDIStream;
struct PackRecord;

// The game's music; null before the window makes it and in silent or console runs.
extern CMIDIStream* g_MidiStream;

// Opens the game's sound set (closing any earlier one) and points g_SoundSet and the world's
// sounds at it. allowed is false for silent and console runs.
void OpenGameSound(bool allowed, bool soundEnabled, int32_t soundVolume);
// Reads the built-in sounds that OpenGameSound with the same switches would, ahead of it on a
// worker; it takes them.
void ReadGameSoundAhead(bool allowed, bool soundEnabled);
// Stops the output thread and frees every sound; g_SoundSet becomes null.
void CloseGameSound();
// The sounds the flown level's pack brings, for its tileset's own materials.
void LoadPackSoundsOfPack(const PackRecord& pack);

// With the main window: loads the tune and, when music is on, plays it at the volume (0..100).
void CreateMenuMusic(bool musicEnabled, int32_t musicVolume);
// A level starts: the tune holds.
void PauseMenuMusic();
// The level closes: when music is on, the volume again and the tune carries on.
void ResumeMenuMusic(bool musicEnabled, int32_t musicVolume);
// The options: music switched on or off, or a new volume.
void SwitchMenuMusic(bool musicEnabled);
void SetMenuMusicVolume(int32_t musicVolume);
// With the main window's end.
void DestroyMenuMusic();
