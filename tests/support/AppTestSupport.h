// What the application tests share: the built game run as a child process in a scratch folder,
// and runs of the first built-in level flown in this process to make ghosts from.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Entry.h"
#include "app/Ghost.h"
#include "app/GhostRecorder.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/ChildProgram.h"
#include "support/DeliveringPilot.h"
#include "support/FileBytes.h"
#include "support/GameAtBuild.h"
#include "world/CollisionField.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace fyqtest {

// A fresh scratch folder for one test (its per-user folders live inside it).
inline std::string MakeScratchFolder(const std::string& name);

namespace detail {

class PilotInput : public IInputSource {
public:
    DeliveringPilot pilot;
    uint8_t NextInput() override { return pilot.Next(); }
};

}  // namespace detail

// This process's catalogue reads the built data folder, with per-user folders in a scratch
// folder and the settings read-only; the window it makes is hidden.
inline void PointTheGameAtTheBuild() {
    static bool done = false;
    if (done) return;
    done = true;
    PointTheGameAt(FYQ_BUILD_DIR, MakeScratchFolder("in-process"));
}

inline std::string MakeScratchFolder(const std::string& name) {
    const char* root = std::getenv("FYQ_TEST_TMP");
    const std::filesystem::path base = root && *root ? root : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("app-" + name + "-" + std::to_string(plat::ProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directories(folder / "cfg");
    return folder.string();
}

// The catalogue of the built levels (pointed at them before it is first made).
inline Catalogue& BuiltCatalogue() {
    PointTheGameAtTheBuild();
    return TheCatalogue();
}

// What a run's end handed the listener below: the last run kept and how many were kept.
struct KeptRuns {
    Ghost last;
    int32_t count = 0;
};

inline KeptRuns& TheKeptRuns() {
    static KeptRuns kept;
    return kept;
}

// A run-end listener that keeps a copy of every finished run it is handed.
inline void KeepFinishedRun(const Ghost* run) {
    if (!run) return;
    TheKeptRuns().last = *run;
    ++TheKeptRuns().count;
}

// Runs the built game with the built data folder (or another) and the scratch folder's per-user
// folders.
inline ChildRun RunGame(const std::string& scratch, const std::vector<std::string>& args,
                        int guardSeconds = kChildGuardSeconds, const std::string& dataFolder = FYQ_BUILD_DIR) {
    return RunProgram(std::string(FYQ_BUILD_DIR) + "/quorvane", scratch, args, guardSeconds, dataFolder);
}

// Unhooks the recorder and the step listener and empties the roster, the world and the field:
// what a test that flew the game's own world leaves for the next.
inline void EmptyTheFlownWorld() {
    g_World.SetStepListener(nullptr);
    g_GhostRecorder.Unhook();
    g_RunRoster.Clear();
    g_World.Clear();
    BuildLevelCollisionField(nullptr, nullptr);
}

// A built-in level flown in this process the way a run flies it for at most maxSteps steps by
// the delivering pilot, stopping when it finishes (or stepsAfterFinish steps later); the
// recorder's ghost with its finish, time and name filled. The pilot flies the first level's race;
// on a co-operative level, where no drum is the ship's own, it gives no input. The world is
// cleared afterwards.
inline Ghost FlyLevel(const char16_t* levelId, int32_t maxSteps, uint32_t seed, int32_t stepsAfterFinish = 0) {
    PointTheGameAtTheBuild();
    SetWorldSoundOutput(nullptr);
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(levelId);
    Ghost ghost;
    if (!level || !LoadLevelForFlight(level) || !BuildLevelCollisionField(&catalogue, LevelMask())) return ghost;
    RunSeed() = seed;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    detail::PilotInput input;
    input.pilot.ship = g_RunRoster.LocalShip();
    input.pilot.drum = g_RunRoster.LocalTowedObject();
    input.pilot.ship->SetInputSource(&input);
    g_World.ResetClock();
    for (int32_t step = 0; step < maxSteps && g_RunRoster.FinishStep() < 0; ++step) {
        g_World.Advance(kStepMs, &catalogue, LevelMask());
    }
    for (int32_t step = 0; step < stepsAfterFinish && g_RunRoster.FinishStep() >= 0; ++step) {
        g_World.Advance(kStepMs, &catalogue, LevelMask());
    }
    ghost = g_GhostRecorder.ghost;
    ghost.finish = g_RunRoster.FinishStep();
    ghost.time = ghost.finish >= 0 ? static_cast<uint32_t>((ghost.finish + 1) * 8 / 100) : 0;
    ghost.name = u"Tester";
    input.pilot.ship->SetInputSource(nullptr);
    EmptyTheFlownWorld();
    return ghost;
}

inline Ghost FlyFirstLevel(int32_t maxSteps, uint32_t seed, int32_t stepsAfterFinish = 0) {
    return FlyLevel(u"rock-garden", maxSteps, seed, stepsAfterFinish);
}

// A ghost's archive written to path; false when it could not be written.
inline bool WriteGhost(const Ghost& ghost, const std::string& path) {
    std::vector<uint8_t> bytes;
    ghost.ToArchiveBytes(bytes);
    return WriteBytes(path, bytes);
}

}  // namespace fyqtest
