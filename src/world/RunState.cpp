#include "world/RunState.h"

#include "world/Sprite.h"
#include "world/World.h"

namespace {

RunState* g_current = nullptr;  // null: the default run

}  // namespace

RunState& DefaultRun() {
    // Never destroyed: the world's pieces hand their blocks back to the plane whenever the world
    // is emptied, at exit too.
    static RunState* const run = new RunState;
    return *run;
}

RunState& CurrentRun() { return g_current ? *g_current : DefaultRun(); }

RunState* MakeRunCurrent(RunState* run) {
    RunState* previous = &CurrentRun();
    g_current = run;
    return previous;
}

uint32_t& RunSeed() { return CurrentRun().seed; }
uint32_t& WorldRandomSeed() { return CurrentRun().seed; }
CollisionField& g_LevelField() { return CurrentRun().levelField; }
AtlasPlane& g_AtlasPlane() { return CurrentRun().atlasPlane; }
int32_t g_SheetWidth() { return CurrentRun().sheetWidth; }
int32_t g_SheetHeight() { return CurrentRun().sheetHeight; }
double& g_FrameBlend() { return CurrentRun().frameBlend; }

void SetSheetSize(int32_t width, int32_t height) {
    RunState& run = CurrentRun();
    run.sheetWidth = width;
    run.sheetHeight = height;
}
