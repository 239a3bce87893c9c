// The program's entry: the platform's start, the subsystems that connect themselves, then the
// game's own start-up.
#include "app/Entry.h"
#include "diagnostics/SelfTestRunner.h"
#include "frontend/AppFrontEnd.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "world/World.h"

namespace {

int RunSelfTests(const char* reportPath) {
    const int32_t result = RunPhysicsSelfTest(reportPath);
    // Pieces hand their blocks back to the atlas plane when they go: empty the world while
    // the plane still exists rather than in whatever order the globals are destroyed.
    g_World.Clear();
    return SelfTestExitCode(result);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can move the running file (an update renames it).
    plat::CacheProgramPath();
    plat::SetArgs(argc, argv);
    plat::InitTextLocale();
    ConnectTheGame();
    return wWinMain(RunSelfTests);
}
