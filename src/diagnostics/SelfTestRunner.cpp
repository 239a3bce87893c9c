#include "diagnostics/BackdropTests.h"
#include "diagnostics/SelfTestRunner.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "diagnostics/AudioTests.h"
#include "diagnostics/BreakTests.h"
#include "diagnostics/BuildVersionTests.h"
#include "diagnostics/CollisionFieldTests.h"
#include "diagnostics/CoopTests.h"
#include "diagnostics/CurrentTests.h"
#include "diagnostics/DrumTests.h"
#include "diagnostics/DuplicateIdTests.h"
#include "diagnostics/GenerationTests.h"
#include "diagnostics/IdentityTests.h"
#include "diagnostics/GhostTests.h"
#include "diagnostics/ParticleTests.h"
#include "diagnostics/PictureTests.h"
#include "diagnostics/PlayersTests.h"
#include "diagnostics/PlayersToldApartTests.h"
#include "diagnostics/RealArtworkTests.h"
#include "diagnostics/RepositoryTests.h"
#include "diagnostics/RoomTests.h"
#include "diagnostics/RunTests.h"
#include "diagnostics/SceneryTests.h"
#include "diagnostics/ScreensBuiltTests.h"
#include "diagnostics/ScreensTests.h"
#include "diagnostics/ScoreTableTests.h"
#include "diagnostics/ScoresTests.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "diagnostics/SheetTests.h"
#include "diagnostics/ShipTests.h"
#include "diagnostics/SilhouetteTests.h"
#include "diagnostics/SoundTests.h"
#include "diagnostics/InputTests.h"
#include "diagnostics/KitTests.h"
#include "diagnostics/LevelIdentityTests.h"
#include "diagnostics/LockstepTestMachines.h"
#include "diagnostics/MenusTests.h"
#include "diagnostics/TextTests.h"
#include "diagnostics/WidgetsTests.h"
#include "diagnostics/StringFormatTests.h"
#include "diagnostics/UpdaterTests.h"
#include "diagnostics/VentTests.h"
#include "diagnostics/WideTileIdTests.h"
#include "diagnostics/WindowFitTests.h"
#include "diagnostics/WorldTests.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/QuitCutsShort.h"
#include "platform/Text.h"
#include "world/AtlasPlane.h"
#include "world/RunState.h"
#include "world/World.h"

std::vector<uint8_t> MakeTestSheetMask() {
    std::vector<uint8_t> mask(static_cast<size_t>(kTestSheetWidth) * kTestSheetHeight, 255);
    auto cell = [&](int tile, int c, int r) -> uint8_t& {
        const int x = (tile % 10) * 64 + c;
        const int y = (tile / 10) * 64 + r;
        return mask[static_cast<size_t>(y) * kTestSheetWidth + x];
    };
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 64; ++c) {
            cell(1, c, r) = 254;
            if (c < r) cell(2, c, r) = 254;
        }
    }
    return mask;
}

int SelfTestExitCode(int32_t result) {
    if (result < 0) return 255;
    return result > 255 ? 255 : static_cast<int>(result);
}

namespace {

// Over the report's opening and closing, so that a run cut short from another thread writes its
// line only into a report that is open.
std::mutex g_reportOpen;

// A quit signal came: the report says so where the run stood, instead of a summary, and the
// run's files go. The process ends after this, on the signal watcher's thread.
void SayCutShort(const char* signalName) {
    g_reportOpen.lock();  // held to the end: nothing more is written
    if (std::FILE* stream = g_SelfTestReport.stream) {
        // Another thread's line is written whole first; this one starts on a line of its own.
        flockfile(stream);
        std::fprintf(stream, "\nCUT SHORT: asked to quit by %s; the tests after this point did not run\n", signalName);
        std::fflush(stream);
    }
    RemoveSelfTestTempFolder();
    plat::LogLine(u"the self-test was cut short: asked to quit by " + plat::Utf8ToUtf16(signalName));
}

}  // namespace

int32_t RunSelfTestChecks(const char* reportPath, bool (*checks)()) {
    std::FILE* stream = std::fopen(reportPath ? reportPath : "", "w");
    if (!stream) return -1;
    // Unbuffered, so the report is complete up to any crash.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    {
        const std::lock_guard<std::mutex> open(g_reportOpen);
        g_SelfTestReport.stream = stream;
    }
    g_SelfTestReport.failures = 0;
    g_SelfTestReport.atLineStart = true;
    TakeReportWriteError();

    const bool finished = checks();

    int error = 0;
    int32_t failures = 0;
    {
        std::unique_lock<std::mutex> open(g_reportOpen);
        if (plat::QuitCutsShort::SignalCame() != 0) {
            // A run a quit signal cut short gets no summary: the signal's watcher says so where
            // the run stood and ends the process.
            open.unlock();
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        // The count is the report's own: one for every [FAIL] line written.
        failures = g_SelfTestReport.failures;
        if (finished) ReportPrintf("\n%s: %d failure(s)\n", failures == 0 ? "ALL PASSED" : "FAILED", failures);
        error = TakeReportWriteError();
        if (error == 0 && std::ferror(stream)) error = EIO;
        errno = 0;
        if (std::fclose(stream) != 0 && error == 0) error = errno != 0 ? errno : EIO;
        g_SelfTestReport.stream = nullptr;
    }
    // A report cut short (a full disk, a device that takes nothing) holds no verdict, whatever the
    // checks said: the run fails as one whose report cannot be opened does, and says why.
    if (error != 0) {
        plat::LogLine(u"the self-test report " + plat::Utf8ToUtf16(reportPath) + u" could not be written whole (" +
                      plat::fs::ErrorInWords(static_cast<uint32_t>(error)) + u"): the run counts as failed");
        return -1;
    }
    return failures;
}

namespace {

// Every test in its fixed order; false when the suite stops early without a summary.
bool RunWholeSuite() {
    // Every file a test makes goes in a folder of this run's own, gone when the run ends.
    const SelfTestTempFolder temp;
    {
        // Tests 1 to 12 share this fixture; it is freed before the text sprites.
        SetSheetSize(kTestSheetWidth, kTestSheetHeight);
        const std::vector<uint8_t> testSheetMask = MakeTestSheetMask();
        RunCollisionFieldTests(testSheetMask.data());
        RunSilhouetteTests(testSheetMask.data());
        RunPictureLandingTest();
        RunSoftEdgeTest();
        RunSheetEquivalenceTests();
        // Without the built-in sheet the rest of test 8 and everything before test 13 is skipped
        // (its loading check has failed and says so).
        if (RunRealArtworkTest()) {
            RunCollisionMapTest();
            RunRotatedTilesTest();
            RunTowRodTest();
            // No rock in the classic tileset (a failed check): the suite ends here, without a summary.
            if (!RunRockAndDrumTest()) return false;
            RunHeadlessUpdateTest();
            RunRotationAntialiasingTest();
            RunFrameRateTest();
            RunSimulationCostTest();
            RunParticleArtworkTest();
        }
        RunSpinDecayTest();
        RunCartToVectTest();
        RunImpactVolumeTest();
        RunSoundResourcesTest();
    }
    RunTextSpritesTest();
    // A front-end script writes through its own report and hands its count back.
    g_SelfTestReport.failures += TestFrontEndText(g_SelfTestReport.stream);
    g_SelfTestReport.failures += TestFrontEndMenus(g_SelfTestReport.stream);
    g_SelfTestReport.failures += TestFrontEndKit(g_SelfTestReport.stream);
    g_SelfTestReport.failures += TestFrontEndInput(g_SelfTestReport.stream);
    g_SelfTestReport.failures += TestFrontEndWidgets(g_SelfTestReport.stream);
    g_SelfTestReport.failures += TestScreens(g_SelfTestReport.stream);
    g_SelfTestReport.failures += TestFrontEndScreens(g_SelfTestReport.stream, CTString());

    RunScoreTableTest();
    RunStringFormatTest();
    RunSceneryTest();
    RunCrackingTest();
    RunDrumWriteOffTest();
    RunBreakBurstTest();
    RunGhostTest();
    RunDuplicateIdTest();
    RunLevelIdentityTest();
    RunDrumRegrowthTest();
    RunSeveralPlayersTest();
    RunLockstepTest();
    RunCooperativeLevelTest();
    RunKinematicSceneryTest();
    RunBuildVersionTest();
    RunUpdaterTest();
    RunRoomSelfTest();
    TestPlayerIdentity();
    RunPhysicsGenerationSelfTest();
    TestLevelRepository();
    TestScores();
    TestWideTileIds();
    TestVents();
    TestWindowFit();
    TestPlayersToldApart();
    TestCurrents();
    TestSounds();
    TestAudio();
    // Last of all: it loads levels into the one world the tests above share.
    g_SelfTestReport.failures += TestBackdrop(g_SelfTestReport.stream);
    return true;
}

}  // namespace

int32_t RunPhysicsSelfTest(const char* reportPath) {
    // The suite flies its worlds in a run of its own. Pieces hand their blocks back to the run's
    // plane when they go: the world is emptied while that plane still exists.
    FreshRun run;
    // A quit signal ends the suite wherever it stands, saying so.
    const plat::QuitCutsShort quit(SayCutShort);
    const int32_t failures = RunSelfTestChecks(reportPath, RunWholeSuite);
    g_World.Clear();
    return failures;
}
