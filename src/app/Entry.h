// The program's entry after main: the self-test branch, the command line, the console modes and
// the start of the game, and the globals that start-up sets.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CLevelObject;

extern int32_t PlayerCount;        // seats of a run flown on this machine, 1..8
extern int32_t QuietMode;          // --quiet
extern int32_t ConsoleModeActive;  // set while capture mode runs
extern int32_t ForceHints;         // --hint
extern int32_t CurrentLevelNumber;
extern int32_t HostSeatCount;
extern int32_t HostLevelNumber;
// --name: the name the online-name screen proposes when this machine has none registered there.
extern CTString ProposedOnlineName;
// --updated: the version this build replaced when an update started it; empty otherwise.
extern CTString UpdatedFromVersion;

// --quiet and the console modes: no window shown, no message box, nothing saved.
void EnterQuietMode();

// The built-in self-test suite given the report path; the process's exit code. It lives above the
// application, so the program hands it in.
using SelfTestEntry = int (*)(const char* reportPath);

// The start-up of the program from its arguments (plat::Args); the process's exit code.
int wWinMain(SelfTestEntry selfTests);

// The level whose id is text, else the first whose name is; exact and case-sensitive; null for none.
CLevelObject* FindLevelByText(const CTString& text);
// When no listed level answers to text because one is refused for what it holds, the words that
// say so and why ("\"%s\" is refused: %s"); when its pack was refused as it was listed (its
// tileset, say), the pack's file and why, as the level select tells of the pack ("\"%s\" is in
// %s. This pack could not be opened: %s"); empty otherwise.
CTString RefusedLevelWords(const CTString& text);

enum class MessageKind { kError, kWarning, kInformation };
// A start-up message: to LogLine in quiet and console runs (or when asked), else in a box
// titled "Quorvane".
void ShowStartMessage(const CTString& text, MessageKind kind, bool toLog);
