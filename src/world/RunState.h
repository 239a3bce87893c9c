// What one run of the world owns: its seed, the level's collision field, the atlas plane and the
// sheet size it was allocated with, the frame blend, the record of the level art put on the
// plane and the collision shapes traced from it. One run is current at a time, for the whole
// process (not per thread): the world and the names the rest of the program reads (RunSeed(),
// g_AtlasPlane(), ...) reach the current run's state. Until someone makes another current, the
// default run is.
#pragma once

#include <cstdint>

#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/ShapeCache.h"

// The pack whose art a run put on its plane (-1 none), and the plane's generation then: a plane
// loaded or released since no longer holds it.
struct LevelArtRecord {
    int32_t pack = -1;
    uint64_t generation = 0;
};

class RunState {
public:
    RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    uint32_t seed = 0;
    CollisionField levelField;
    AtlasPlane atlasPlane;
    int32_t sheetWidth = 0;   // the plane's width and total height when it was last allocated
    int32_t sheetHeight = 0;
    double frameBlend = 0.0;  // how far the drawing is between the last two steps
    LevelArtRecord levelArt;
    ShapeCache shapes;  // traced from this run's plane
};

RunState& CurrentRun();
RunState& DefaultRun();
// Makes run (the default run for null) current and answers the run that was.
RunState* MakeRunCurrent(RunState* run);

// Makes a run current for its lifetime and puts the previous one back.
class ScopedRun {
public:
    explicit ScopedRun(RunState& run) : previous_(MakeRunCurrent(&run)) {}
    ~ScopedRun() { MakeRunCurrent(previous_); }
    ScopedRun(const ScopedRun&) = delete;
    ScopedRun& operator=(const ScopedRun&) = delete;

private:
    RunState* previous_;
};

// A fresh run of its own, current for the owner's lifetime (verify and capture mode, tests).
class FreshRun {
public:
    FreshRun() = default;
    RunState& Run() { return run_; }

private:
    RunState run_;
    ScopedRun scope_{run_};
};
