// The program's entry: the built-in self-test suite when FYQ_SELFTEST is set, else the game.
#include <string>

#include "content/Catalogue.h"
#include "diagnostics/SelfTestRunner.h"
#include "frontend/KitBoardWindow.h"
#include "online/LocalRepository.h"
#include "platform/Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/TurnedTileTable.h"

// 1: draw through the GPU; 0: the software renderer.
int UseDirect3D = 1;

int main(int argc, char** argv) {
    // Before anything can move the running file (an update renames it).
    plat::CacheProgramPath();
    plat::SetArgs(argc, argv);
    plat::InitTextLocale();
    ConnectRepositoryToCatalogue();
    ConnectAtlasToCatalogue();

    // The maths the world uses is our own and has no fused multiply-add paths to switch off.

    std::u16string renderer;
    UseDirect3D = (plat::GetEnv("FYQ_RENDERER", renderer) &&
                   plat::CmpNoCaseAscii16(renderer.c_str(), u"software") == 0)
                      ? 0
                      : 1;

    std::string reportPath;
    if (plat::GetEnvA("FYQ_SELFTEST", reportPath)) {
        BuildTrigTables();
        const int32_t result = RunPhysicsSelfTest(reportPath.c_str());
        // Pieces hand their blocks back to the atlas plane when they go: empty the world while
        // the plane still exists rather than in whatever order the globals are destroyed.
        g_World.Clear();
        return SelfTestExitCode(result);
    }

    for (const std::u16string& arg : plat::Args())
        if (arg == u"--ui-kit") return RunKitBoardWindow();

    // The data folder and the packs: the built-in packs are installed on the way.
    TheCatalogue();

    plat::LogLine(u"this build has no window yet: set FYQ_SELFTEST to a report file to run the built-in self-tests");
    return 1;
}
