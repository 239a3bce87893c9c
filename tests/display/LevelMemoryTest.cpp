// A level whose document is filled to the brim (57 MiB may be) with a member no reader knows costs
// what its world costs, not what its text would make: the built game captures it as a player's
// --capture does, and holds at its most about what it holds for the same level without the member.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/AppTestSupport.h"
#include "support/CostlyPacks.h"
#include "support/GameChild.h"
#include "support/PeakOfRun.h"
#include "support/ProcessMemory.h"
#include "support/StartedGame.h"

namespace level_memory {

namespace fs = std::filesystem;

// Two and a half million objects: 19 MiB of text, which a parser building all it reads makes into
// hundreds of MB.
constexpr size_t kNotes = 2500000;
// Well below what building the member would take, well above the text itself.
constexpr int64_t kMostAddedKb = 64 * 1024;

fyqtest::PeakRun Capture(const fs::path& scratch, const fs::path& data, const std::string& level) {
    const fs::path home = scratch / ("home-" + level);
    fs::create_directories(home);
    return fyqtest::RunForPeak({fyqtest::BuiltGame(), "--data", data.string(), "--capture",
                                (scratch / (level + ".ppm")).string(), "--level", level, "--steps", "40"},
                               {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                "XDG_CONFIG_HOME=" + (home / "cfg").string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
                                "SDL_AUDIODRIVER=dummy", fyqtest::MeasuredMemoryAsanOptions()},
                               (home / "err.txt").string());
}

TEST(LevelMemory, ALevelFilledWithAMemberNoReaderKnowsCostsACaptureWhatItsWorldCosts) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("level-memory");
    const fs::path data = scratch / "game-data";
    fs::create_directories(data / "packs");
    ASSERT_TRUE(fyqtest::WriteNotesPack((data / "packs" / "notes.fyqpack").string(), "notes", kNotes));
    ASSERT_TRUE(fyqtest::WriteNotesPack((data / "packs" / "plain.fyqpack").string(), "plain", 0));

    const fyqtest::PeakRun plain = Capture(scratch, data, "plain-corridor");
    const fyqtest::PeakRun notes = Capture(scratch, data, "notes-corridor");
    for (const fyqtest::PeakRun* run : {&plain, &notes}) {
        ASSERT_TRUE(run->started);
        ASSERT_FALSE(run->killedAtGuard);
        ASSERT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0)
            << fyqtest::HowItEnded(run->status) << "; it said:\n" << run->err;
        ASSERT_GT(run->peakKb, 0);
    }
    EXPECT_TRUE(fs::file_size(scratch / "notes-corridor.ppm") > 0) << "the level was not pictured";
    EXPECT_LT(notes.peakKb - plain.peakKb, kMostAddedKb)
        << "at most " << notes.peakKb << " KiB held capturing the level with the member, " << plain.peakKb
        << " KiB without it";
    fs::remove_all(scratch);
}

}  // namespace level_memory
