// A listed level read on a thread of its own: its file read and its document parsed into the
// model while the window thread goes on answering keys and drawing frames, then handed to the
// catalogue, whose next loading of that level takes it. One reading at a time; a reading let go
// before it ends is told to stop and joined once it has.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CLevelObject;

// A level whose document is no larger than this is read where it is asked for: a few
// milliseconds' work.
inline constexpr uint64_t kLevelReadInPlaceBytes = uint64_t(1) << 20;
// Whether the level's document is larger than that (or cannot be sized).
bool LevelWantsReadingAhead(const CLevelObject& level);
// Starts reading the level, unless it is already being read or was read and not handed over
// (then nothing happens). A reading of another level is let go. False when the level's file
// cannot be found (why says so).
bool StartLevelReadAhead(const CLevelObject& level, CTString* why = nullptr);
// Whether a reading of that level (of this listing of the packs) is going on or done.
bool LevelReadAheadIsFor(const CLevelObject& level);
// Whether the reading has ended, read or refused.
bool LevelReadAheadEnded();
// Hands the ended reading to the catalogue; false, with why, when the level was refused (the
// reading is over either way).
bool HandOverLevelReadAhead(CTString& why);
// Lets the reading go: told to stop, joined once it has (without waiting for it).
void DropLevelReadAhead();
// Waits for every reading let go or going on to end: at exit.
void JoinLevelReadAheads();
