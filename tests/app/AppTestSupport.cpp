/*
 * Gives the application tests two ways to exercise the game: as a separate process started through
 * the shell, and as a level flown on this process's own globals. The child gets its folders
 * through environment variables and leaves its output in files that are read back once it ends.
 * The in-process flight sets up the shared world, roster and recorder, steps them, takes the ghost
 * and then empties them again, so flights in one process must follow one another.
 */
#include "AppTestSupport.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Entry.h"
#include "app/GhostRecorder.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/DeliveringPilot.h"
#include "support/GameAtBuild.h"
#include "world/CollisionField.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace fyqtest {
namespace {

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PilotInput : public IInputSource {
public:
    DeliveringPilot pilot;
    uint8_t NextInput() override { return pilot.Next(); }
};

}  // namespace

void PointTheGameAtTheBuild() {
    static bool done = false;
    if (done) return;
    done = true;
    PointTheGameAt(FYQ_BUILD_DIR, MakeScratchFolder("in-process"));
}

// The process id keeps test programs running side by side apart. Within one process the same name
// gives the same folder, and its earlier contents are deleted.
std::string MakeScratchFolder(const std::string& name) {
    const char* root = std::getenv("FYQ_TEST_TMP");
    const std::filesystem::path base = root && *root ? root : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("app-" + name + "-" + std::to_string(plat::ProcessId()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directories(folder / "cfg");
    return folder.string();
}

ChildRun RunGame(const std::string& scratch, const std::vector<std::string>& args) {
    std::string command = "XDG_DATA_HOME=" + Quoted(scratch + "/data") + " XDG_CONFIG_HOME=" +
                          Quoted(scratch + "/cfg") + " SDL_AUDIODRIVER=dummy " +
                          Quoted(std::string(FYQ_BUILD_DIR) + "/quorvane") + " --data " + Quoted(FYQ_BUILD_DIR);
    for (const std::string& arg : args) command += " " + Quoted(arg);
    command += " >" + Quoted(scratch + "/out.txt") + " 2>" + Quoted(scratch + "/err.txt");
    ChildRun run;
    const int status = std::system(command.c_str());
    // -1 stands for a shell that could not be started or did not exit normally.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(scratch + "/out.txt");
    run.err = ReadAll(scratch + "/err.txt");
    return run;
}

Ghost FlyFirstLevel(int32_t maxSteps, uint32_t seed) {
    PointTheGameAtTheBuild();
    SetWorldSoundOutput(nullptr);
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(u"rock-garden");
    Ghost ghost;
    if (!level || !LoadLevelForFlight(level) || !BuildLevelCollisionField(&catalogue.level, LevelMask())) return ghost;
    RunSeed = seed;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    PilotInput input;
    input.pilot.ship = g_RunRoster.LocalShip();
    input.pilot.drum = g_RunRoster.LocalTowedObject();
    input.pilot.ship->SetInputSource(&input);
    g_World.ResetClock();
    for (int32_t step = 0; step < maxSteps && g_RunRoster.FinishStep() < 0; ++step) {
        g_World.Advance(kStepMs, &catalogue, LevelMask());
    }
    ghost = g_GhostRecorder.ghost;
    ghost.finish = g_RunRoster.FinishStep();
    // A step lasts 8 ms and the time is in tenths of a second, rounded down: a finish at step 1249
    // means 1250 steps, 10000 ms, stored as 100.
    ghost.time = ghost.finish >= 0 ? static_cast<uint32_t>((ghost.finish + 1) * 8 / 100) : 0;
    ghost.name = u"Tester";
    // The input source lives on this function's stack, so the ship must let go of it before the
    // return.
    input.pilot.ship->SetInputSource(nullptr);
    g_World.SetStepListener(nullptr);
    g_GhostRecorder.Unhook();
    g_RunRoster.Clear();
    g_World.Clear();
    BuildLevelCollisionField(nullptr, nullptr);
    return ghost;
}

bool WriteGhost(const Ghost& ghost, const std::string& path) {
    std::vector<uint8_t> bytes;
    ghost.ToArchiveBytes(bytes);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace fyqtest
