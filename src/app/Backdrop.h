// The level behind the menus: a level of the catalogue stands behind the screens and, when one of
// the player's own stored runs of it can be flown, that run is flown again by a replayed ship in
// the program's one world. The backdrop is a run of its own (its seed, collision field, atlas plane
// and frame blend), made current around every use; what else a real run relies on (detail, the
// world's delivered flag, its sounds, the seat count and the --replay ghosts) is swapped out
// around every use and back. A run that parts from its recording is refused once and never tried
// again.
#pragma once

#include <cstdint>
#include <vector>

#include "app/Ghost.h"
#include "foundation/TString.h"

class CLevelObject;
class RunState;

struct Backdrop {
    bool active = false;
    CTString level;      // the id of the level shown
    CTString ghostPath;  // empty: the level only stands
    Ghost ghost;
    bool poseCheck = false;
    int32_t partedAt = -1;
    int32_t lingerSteps = -1;
    bool isBest = false;
    uint64_t poseIndex = 0;
    uint32_t nextRunAt = 0;
    // The backdrop's own values, swapped with the game's around each use.
    int32_t savedLowDetail = 0;
    int32_t raceWon = 0;
};

extern Backdrop TheBackdrop;
// The most steps a level that only stands keeps recorded: a minute's.
inline constexpr size_t kStandingRecordingSteps = 7500;
extern std::vector<CTString> RefusedBackdropGhosts;
extern CTString FocusedLevelId;
// Set by the self-tests to keep the backdrop from starting by itself.
extern bool BackdropDisabled;

// The backdrop's run, kept from one backdrop to the next so that its plane keeps the art it loaded.
RunState& BackdropRun();

// One line to the file FYQ_BACKDROP_LOG names (nothing when it is unset or empty).
void BackdropLog(const CTString& line);

// why (when given) says what kept a level that is there from loading, or is empty.
bool StartBackdropRun(CLevelObject* level, const Ghost* ghost, const CTString& path, CTString* why = nullptr);
// StartBackdropRun as the menus ask for it: with a window to keep answering, a level not read yet
// is read on a thread of its own first, and its run starts on the frame that finds it read. True
// when it started or is on its way; false when it cannot start (a level that could not, once,
// since the packs were last read, is not tried again).
bool RequestBackdropRun(CLevelObject* level, const Ghost* ghost, const CTString& path);
// Starts the run of a level read meanwhile, on the pass that finds it read (the window shown or
// not); a level that could not be read or started is passed over for another.
void PollBackdropReading();
void StopBackdropRun();
// Forgets which pack's art the backdrop's run holds (the packs were read again).
void ForgetBackdropLevelArt();
void RefreshBackdrop();
// The start holds the backdrop back until the first menu frame is drawn; that frame lets it go,
// starting it when the menus asked for it meanwhile.
void HoldBackdropUntilFirstFrame();
void ReleaseBackdropAfterFirstFrame();
void ShowBackdropLevel(CLevelObject* level);
bool TryBackdropLevel(CLevelObject* level);
bool FlyBackdropRun();
void CheckBackdropPose();
bool BackdropRunOver();
void NextBackdropRun();
// Whole 8 ms steps (capture and self-tests).
void AdvanceBackdrop(int32_t steps);
// One frame on the menus: the world moved on by the time elapsed, or the next run started.
void TickBackdrop();
// The steps whose pose agreed with the recording.
int32_t BackdropPosesAgreed();
// The world hash after the first step of a two-seat run of the loaded level with seed 4242; the
// world is emptied again (self-tests).
bool HashFirstStep(uint32_t& hash);
