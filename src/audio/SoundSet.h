// The game's sound effects and the one way to play one: 19 built-in ids backed by the "WAVE"
// resources (each replaceable by a file of the same name in the player's sounds folder) and up
// to 16 ids filled from the sounds the current pack's tileset brings. The set owns the mixer and
// the output thread, varies knocks and breaks a little in loudness and pitch, and describes
// itself in one line. The world reaches it only through the output that
// InstallWorldSoundOutput installs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/Mixer.h"
#include "audio/Sound.h"
#include "content/Tileset.h"

class PackContext;
class IWorldSoundOutput;

inline constexpr int32_t kSoundIds = 48;        // 1..19 built in, 32..47 the pack's
inline constexpr int32_t kBuiltInSlots = 20;    // slot i holds id i; 0 and 2 stay empty
inline constexpr int32_t kPackSoundFirst = 32;
inline constexpr int32_t kPackSoundLists = 16;
inline constexpr int32_t kThrustGroupVoices = 5;

// Decoded pack sounds, kept for the set's life under "pack/file/size/hash", and the lists that
// ids 32 to 47 play from for the current level.
struct PackSoundStore {
    std::map<std::u16string, std::unique_ptr<Sound>> cache;
    std::vector<const Sound*> lists[kPackSoundLists];
    int32_t decoded = 0;  // files decoded so far
};

// What a looping play needs to be moved or stopped later.
struct SoundLoop {
    int32_t voice = -1;
    uint32_t sequence = 0;
    int32_t id = 0;
};

class SoundSet {
public:
    int32_t enabled = 0;  // only when every built-in sound loaded
    std::unique_ptr<Mixer> mixer;
    std::unique_ptr<AudioOutput> output;
    std::vector<Sound> sounds;  // kBuiltInSlots when loaded
    int32_t group = -1;
    int32_t folderCount = 0;
    uint32_t randomState = 0;
    std::unique_ptr<PackSoundStore> packSounds;
    int32_t plays[kSoundIds] = {};
    int32_t totalPlays = 0;
    int32_t lastId = 0;
    int32_t lastRate = 0;
    // The watched ship's engine timers (ms), kept here for the world.
    double thrustTimer = 0.0;
    double reachTimer = 0.0;

    SoundSet() = default;
    SoundSet(const SoundSet&) = delete;
    SoundSet& operator=(const SoundSet&) = delete;
    ~SoundSet() { Close(); }

    // Builds the set from the player's choice: off when not allowed or sound is off; else the
    // built-in sounds (the data folder's "sounds" first), the mixer and the output thread.
    void Open(bool allowed, bool soundEnabled, int32_t soundVolume);
    // Reads the built-in sounds as Load(folder) would, ahead of it (on a worker, with nothing else
    // using the set): the next Load of the same folder takes them instead of reading them again.
    void ReadAhead(const WCHAR* folder);
    // The built-in sounds (folder/<name>.wav where present and good), then the mixer, the
    // thrust group and, when asked, the output thread. False, and off, when one is missing.
    bool Load(const WCHAR* folder, bool startOutput);
    // Stops the output first, then frees the mixer and every sound.
    void Close();
    // The mixer voice, or -1 (also for every grouped play).
    int32_t Play(int32_t id, int32_t volume, int32_t pan, int32_t rate, int32_t looping, int32_t grouped);
    // The sound an id plays, without any random choice; null for none.
    const Sound* SoundFor(int32_t id) const;
    // 0 to 100; the gain is the square of the fraction.
    void SetMasterVolume(int32_t volume);
    CTString Describe() const;
    void LoadPackSounds(const std::vector<SoundRecord>& entries, const PackContext* pack, const WCHAR* packId);
    void LoadPackSounds(const Tileset& tileset, const PackContext* pack, const WCHAR* packId) {
        LoadPackSounds(tileset.sounds, pack, packId);
    }
    int32_t PackSoundCount() const;
    int32_t PackCacheCount() const { return packSounds ? static_cast<int32_t>(packSounds->cache.size()) : 0; }

    // A loop started with Play: loop.voice is Play's result, filled in by StartLoop.
    SoundLoop StartLoop(int32_t id, int32_t volume, int32_t pan);
    // While the voice still plays that start: new loudness and pan (ids 18 and 19 kept quieter).
    void MoveLoop(const SoundLoop& loop, int32_t volume, int32_t pan);
    // Silences the loop if it still plays, and clears the handle.
    void StopLoop(SoundLoop& loop);

private:
    // Built-in sounds read before the set needed them, and the folder they were read from.
    struct ReadSounds {
        CTString folder;
        std::vector<Sound> sounds;
        int32_t folderCount = 0;
        bool all = false;
    };
    std::unique_ptr<ReadSounds> readAhead_;

    const Sound* Slot(int32_t id) const;
    uint32_t NextRandom();
};

// The id of the first built-in row of that name, ignoring case; 0 for none.
int32_t SoundIdByName(const WCHAR* name);
// The name of a built-in id ("thrust" for 1 and 2); null for none.
const WCHAR* SoundNameOf(int32_t id);
// The data folder's "sounds" folder, where Open reads the built-in sounds' replacements.
CTString SoundsFolder();

// The game's sound set; null before sound starts.
extern SoundSet* g_SoundSet;

// Lets the world's sounds reach g_SoundSet (whichever set it points at when a sound is made).
// Returns the output it replaced.
IWorldSoundOutput* InstallWorldSoundOutput();
