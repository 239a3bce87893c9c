// What the application tests share: the built game run as a child process in a scratch folder,
// and runs of the first built-in level flown in this process to make ghosts from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/Ghost.h"

namespace fyqtest {

struct ChildRun {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// This process's catalogue reads the built data folder, with per-user folders in a scratch
// folder and the settings read-only; the window it makes is hidden.
void PointTheGameAtTheBuild();

// A fresh scratch folder for one test (its per-user folders live inside it).
std::string MakeScratchFolder(const std::string& name);

// Runs the built game with the built data folder and the scratch folder's per-user folders.
ChildRun RunGame(const std::string& scratch, const std::vector<std::string>& args);

// The first built-in level flown in this process the way a run flies it (catalogue of the built
// data folder, art, field, roster, recorder) for at most maxSteps steps by the delivering pilot,
// stopping when it finishes; the recorder's ghost with its header filled as the end of a run
// fills it. The world is cleared afterwards.
Ghost FlyFirstLevel(int32_t maxSteps, uint32_t seed);

// A ghost's archive written to path; false when it could not be written.
bool WriteGhost(const Ghost& ghost, const std::string& path);

}  // namespace fyqtest
