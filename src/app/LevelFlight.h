// Turning a catalogue level into a flown run and back: loading it, starting it (field, seats,
// ghosts, recorder, name tags, clock), and closing it.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"
#include "world/TowObject.h"

class CLevelObject;
struct Ghost;

// Ghosts loaded by --replay, raced by extra seats of the next flown level.
extern std::vector<Ghost> ReplayGhosts;
int32_t ReplayGhostCount();
void ClearReplayGhosts();
// Loads each file into ReplayGhosts; error receives the last loader message.
void LoadReplayGhosts(const std::vector<CTString>& paths, CTString& error);

// Set by a towed object when it comes home (the world's flag).
inline int32_t& ItemDelivered = DrumHomeFlag;

// The atlas plane's mask the level's field and the world read; null when there is none.
const uint8_t* LevelMask();

// The art of the level's pack on the current run's atlas plane; true when it is loaded or was
// loaded now. why (when given) says which of the pack's pictures could not be used, or is empty.
bool PrepareLevelArt(const CLevelObject* level, CTString* why = nullptr);
// Forgets which pack's art the current run and the backdrop's hold (the art must be prepared
// again).
void ForgetLevelArt();

// Nonzero when the level, its pack's art and its sounds are loaded and the level is current.
// why (when given) says in words what could not be loaded, or is empty when the reason has none.
int32_t LoadLevelForFlight(CLevelObject* level, CTString* why = nullptr);
// A sound set opened while a level is flown has none of its pack's sounds: they are loaded again.
void ReloadFlownPackSounds();
void StartLevel();
// Builds the run's world and roster for n seats, this machine's seat s, and starts the recorder.
// No session exists in this build, so there is no session argument to pass.
void AttachPlayers(int32_t seatCount, int32_t localSeat, void* session);
void MakeNameTags();
// The input byte the local ship flies with from now on, on every step until the next call.
void SetLocalInput(uint8_t input);
// What a run's world leaves once it is done with without closing a level (a verify, a run flown
// headless): no listener, recorder, seats or world, no turned tiles, no level field.
void ReleaseRunWorld();
// Takes the run down; reason is the front-end state to switch to (0 lets it choose).
int32_t CloseLevel(int32_t reason);
