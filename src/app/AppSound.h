// The game's sound set as the application reaches it: the sound subsystem lives above the
// application and connects itself at start-up. Unconnected, every call is silent.
#pragma once

#include <cstdint>

struct PackRecord;

class IAppSound {
public:
    virtual ~IAppSound() = default;
    // Makes the game's sound set current; with on clear it takes requests and plays nothing.
    virtual void Open(bool on) = 0;
    // Reads the built-in sounds an Open(on) would, on a worker before it: that Open takes them
    // instead of reading them again.
    virtual void ReadAhead(bool /*on*/) {}
    // After an Open with on set: the menu music, read on a worker and played when it is ready.
    virtual void OpenMusic() {}
    virtual void Close() = 0;
    virtual bool IsOn() const = 0;
    virtual bool HasMixer() const = 0;
    // One of the built-in sounds at full volume.
    virtual void Play(int32_t id) = 0;
    // The menu music holds while a level is flown and carries on when it closes.
    virtual void LevelStarted() {}
    // The sounds a flown level's pack brings for its tileset's materials.
    virtual void PackLoaded(const PackRecord&) {}
    virtual void LevelClosed() {}
};

void SetAppSound(IAppSound* sound);
// Never null: a silent set stands in until the sound subsystem connects.
IAppSound& AppSound();
