// The step listener that records a flown run into a Ghost: after every step the watched ship's
// input byte and pose, every seat's byte in a team run, and a world hash every 32 steps. It also
// moves the two sprites that show a loaded ghost beside the run, so both advance in one step.
#pragma once

#include <cstdint>

#include "app/Ghost.h"
#include "world/World.h"

class CGhostSprite;
class CShipSprite;
class RunRoster;

// The pose of a ship and of what it tows (its own values again when it tows nothing).
Pose TakeShipPose(const CShipSprite& ship);

class CGhostRecorder : public IStepListener {
public:
    Ghost ghost;
    CShipSprite* ship = nullptr;       // watched; not owned
    RunRoster* roster = nullptr;       // kept for a recording of two or more seats
    int32_t stepCount = 0;
    const Ghost* replayGhost = nullptr;  // the ghost being shown; not owned
    CGhostSprite* ghostShip = nullptr;   // owned by the world
    CGhostSprite* ghostTow = nullptr;
    // Off, only the hashes every 32 steps are taken: for a run that is judged, not kept.
    bool everyStepWorld = true;

    CGhostRecorder() = default;
    ~CGhostRecorder() override = default;

    void Begin(const CTString& levelId, uint32_t seed, CShipSprite* watched);
    void BeginTeam(RunRoster* runRoster);
    void OnStep(World* world) override;
    // Room for a run of this many steps made at once, not grown step by step.
    void Reserve(int32_t steps);
    void ShowReplayPose(int32_t step);
    void Unhook();
    int32_t GetStepCount() const { return stepCount; }
    int32_t StepCount() const { return stepCount; }
};

// The program's one recorder.
extern CGhostRecorder g_GhostRecorder;
