// The main loop: one pass takes a window message or does the idle work of the front-end state;
// in play that is the input byte, the world's advance, the frame and the end of the run.
#pragma once

#include <cstdint>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "content/ScoreKey.h"
#include "foundation/TString.h"

// What the result screen shows of the run just ended.
struct LastRunRecord {
    uint8_t finished = 0;
    uint8_t beaten = 0;
    CTString winnerName;
    uint8_t coop = 0;
    int32_t tenths = 0;
    int32_t timeLimit = 0;  // seconds
    CTString levelId;
    ScoreKey key;
    Ghost ghost;

    void Init() { *this = LastRunRecord(); }
};

extern uint32_t BannerEndTime;
extern int32_t LastRunPlace;
extern ScoreKey PlacedRunKey;
extern LastRunRecord LastRun;
// The flown run's clock.
extern RunClock g_RunClock;

// What the loop reads instead of the keyboard; null reads the keys. Called once per flying frame
// with the world's step count.
using LoopInputScript = uint8_t (*)(uint32_t step);
// Tests and benchmarks fly the real loop with a script of their own; the game never sets one.
void SetLoopInputScript(LoopInputScript script);
// A key going down while a run is flown (not a repeat): the next step that the world takes sees
// it bound, though it was let go before the frame read the keys. Forgotten with the focus and
// when a run starts.
void NoteFlyingKeyPress(int32_t vk);
void ForgetFlyingKeyPresses();

// Sleeps of more than 1 ms taken while flying, since the last reset (0 is the goal). A pass
// that waits for the next step to fall due holds nothing up and is not counted.
int32_t FlyingLongSleeps();
void ResetFlyingLongSleeps();

// Something other than flight held the loop: a level starting, the window changing its size or
// place. A frame dropped for the time that took (a gap of a second or more) is no stall of the
// flight and does not pause the run: the world's clock goes on from there.
void NoteLoopHeldOutsideFlight();

// One pass of the loop; false when the quit message came, with its code in exitCode.
bool MainLoopPass(int& exitCode);
// Passes until the quit message; its code.
int RunMainLoop();

// Whether the flown run ends now: past the level's time limit, over, or a session's seat left.
bool FlownRunEnds(bool over);
// The run's end: banner, score table and ghost (called by the flying step). Only a seat that
// finished keeps the run: a race's winner, or every seat of a team that brought all items home.
void EndOfRun(bool over);
// Told of every run's end, before anything else (null), and then of a finished run's ghost as
// this machine's table keeps it: the front end queues it for the world's table.
using RunEndListener = void (*)(const Ghost* finishedRun);
void SetRunEndListener(RunEndListener listener);
