// The player's settings: one global record read from the settings store (the game's key in
// settings.json) at start and written back at exit, with the local score table beside it in
// scores.json. Values that are missing or of the wrong kind are written back with their defaults
// when read; out-of-range values are brought into range.
#pragma once

#include <cstdint>
#include <string>

#include "app/ControlBindings.h"
#include "app/HighScoreTable.h"
#include "foundation/TString.h"

namespace plat {
class SettingsStore;
}

inline constexpr int32_t kBindingActions = 4;
inline constexpr int32_t kBindingSlots = 2;
// The longest player name kept: the options screen's field takes no more.
inline constexpr uint32_t kPlayerNameLimit = 29;
// The longest last host address kept: the join screen's field takes no more, and no address with
// its port is longer.
inline constexpr uint32_t kHostAddressLimit = 48;
inline constexpr uint32_t kMaxPadCode = 18;

// The actions in binding order.
extern const char16_t* const kBindingActionNames[kBindingActions];

// The plain values, reset together when the settings are loaded.
struct SettingsValues {
    int32_t executions = 0;
    int32_t windowY = 100;
    int32_t windowX = 100;
    int32_t windowHeight = 200;
    int32_t windowWidth = 200;
    int32_t newGameX = 300;
    int32_t newGameY = 300;
    int32_t newGameHeight = 300;
    int32_t newGameWidth = 300;
    int32_t newGameView = 0;
    int32_t newGameCol[5] = {85, 85, 85, 85, 85};
    int32_t showFrameRate = 1;
    int32_t soundEnabled = 1;
    int32_t musicEnabled = 1;
    int32_t soundVolume = 100;
    int32_t musicVolume = 100;
    int32_t lowDetail = 0;
    int32_t fullScreen = 0;
    int32_t checkForUpdates = 1;
    int32_t sendScores = 1;
    int32_t hintGrapple = 1;
    int32_t hintTow = 1;
    CTString userName;
    CTString lastHost;
    int32_t listRooms = 1;
    int32_t keyBindings[kBindingActions][kBindingSlots] = {};
    int32_t padBindings[kBindingActions][kBindingSlots] = {};
    int32_t readOnly = 0;  // set in quiet and console modes: nothing is saved
};

struct Settings : SettingsValues {
    HighScoreTable scores;
    // The scores file could not be read and stays where it is, or was written by a later
    // version: it is never written over.
    bool scoresLeftAlone = false;

    // From the process's store and ScoresFilePath(). A read-only record (set before loading)
    // writes nothing back, not even the defaults of missing values.
    void Load();
    void Save();
    // The same over a given store and scores file (tests).
    void Load(plat::SettingsStore& store, const CTString& scoresPath);
    // False when a value or the score table could not be written; the player is told why.
    bool Save(plat::SettingsStore& store, const CTString& scoresPath);
    // Writes the score table now, unless it is left alone or the settings are read-only; false,
    // with the player told why, when the disk refuses it.
    bool SaveScores(const CTString& scoresPath);
    // What the player was told when the last SaveScores was refused ("Your scores could not be
    // saved: <the cause>."); empty after one that saved, or kept the table beside the file.
    const CTString& ScoresRefusal() const { return scoresRefusal; }
    // Writes the values (not the score table) in one replacement of the store's file and keeps
    // them; true when read-only or written, false (the player told why) when the disk refuses it.
    bool SaveValues() const;
    bool SaveValues(plat::SettingsStore& store) const;

private:
    // Reads the score table; a file that cannot be read is moved aside, or left alone when it
    // cannot be, and the player is told.
    void ReadScoresAtStart(const CTString& scoresPath);
    void KeepUnreadableScoresAside(const CTString& scoresPath);

    // The file as this copy last read or wrote it, into which its table is merged when saved.
    ScoresOnDisk scoresOnDisk;
    // The table's text as this copy last kept it beside the file, while another copy held it.
    std::string scoresKeptBeside;
    CTString scoresRefusal;
};

// The program's settings.
extern Settings g_Settings;

// Loads g_Settings, lets the catalogue read each level's best run from their score table, and
// arranges for them to be saved at exit; the first thing main does.
void LoadSettingsAtStart();
// What exit does with them, once: g_Settings and their score table saved (unless read-only), by the
// one thread that keeps what the game keeps as it ends.
void SaveSettingsAtExit();
// The time of the best run of a key in g_Settings' table.
bool ReadBestLocalRun(const ScoreKey& key, uint32_t& time);
// The catalogue reads best runs from g_Settings' table.
void ConnectBestLocalRuns();

// A name as it is kept, as the user name or on a run of this machine's table: spaces at its ends,
// which show nowhere but tell two names apart, are dropped.
CTString KeptName(const CTString& typed);

// The name new score rows take.
const CTString& PlayerName();
void SetPlayerName(const CTString& name);

// A value read as it was stored brought into range.
int32_t ClampVolume(uint32_t stored);
int32_t ClampKeyCode(uint32_t stored);
int32_t ClampPadCode(uint32_t stored);
// Both empty, or both non-empty and equal with case significant.
bool SameText(const CTString& a, const CTString& b);

// The keys the settings bind, control by control.
ControlBindings KeyBindingsOf(const SettingsValues& settings);
