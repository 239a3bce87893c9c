// The built game started as a player starts it, with a pack in the player's packs folder whose
// entries inflate to 768 MiB from a file of about 3 MB, or one of 100,000 entries named as long as
// an index allows: the pack is opened and its levels listed, and the game holds about what it
// holds without it when its main menu is first drawn. The first pack's entries are inflated when
// they are used, one at a time, and let go; the three large ones no level, tileset or sound names
// are never inflated at all. The second's names are read from the file when they are wanted.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "support/AppTestSupport.h"
#include "support/CostlyPacks.h"
#include "support/InflatingPack.h"
#include "support/ProcessMemory.h"
#include "support/StartedGame.h"

namespace {

namespace fs = std::filesystem;

// Half of one of the large entries: a game that inflated any of them, even for a moment, passes it.
constexpr int64_t kMostAddedKb = int64_t(fyqtest::kInflatingEntryBytes / 2 / 1024);

struct MenuMemory {
    fyqtest::Started run;
    std::string said;        // its standard error
    std::string debugLines;  // its debugger output
};

// The game started in a home folder of its own (the player's packs folder made, holding the pack
// at pack when it is given) until its first main menu frame.
MenuMemory StartToTheMainMenu(const fs::path& home, const fs::path& pack) {
    const fs::path packs = home / "data" / "FYQ" / "packs";
    fs::create_directories(packs);
    if (!pack.empty()) fs::copy_file(pack, packs / pack.filename());
    const fs::path mark = home / "first-menu-mark.txt";
    const fs::path log = home / "err.txt";
    const fs::path debug = home / "debug.txt";
    MenuMemory memory;
    memory.run = fyqtest::StartTheGame(
        {"HOME=" + home.string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
         "XDG_CONFIG_HOME=" + (home / "cfg").string(), "XDG_DATA_HOME=" + (home / "data").string(),
         "SDL_AUDIODRIVER=dummy", "FYQ_STARTUP_MARK=" + mark.string(), "FYQ_DEBUG_OUTPUT=" + debug.string(),
         fyqtest::MeasuredMemoryAsanOptions()},
        mark, log);
    memory.said = fyqtest::ReadAll(log.string());
    memory.debugLines = fyqtest::ReadAll(debug.string());
    return memory;
}

TEST(PackMemory, APackWhoseEntriesInflateToGigabytesCostsTheMainMenuLittle) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("pack-memory");
    const fs::path pack = scratch / "inflating.fyqpack";
    ASSERT_TRUE(fyqtest::WriteInflatingPack(pack.string(), "inflating-one"));
    ASSERT_LT(fs::file_size(pack), uint64_t(16) << 20) << "the pack is a small file";

    const MenuMemory without = StartToTheMainMenu(scratch / "without", {});
    const MenuMemory with = StartToTheMainMenu(scratch / "with", pack);
    for (const MenuMemory* game : {&without, &with}) {
        ASSERT_TRUE(game->run.drew) << "the game " << fyqtest::HowItEnded(game->run.status)
                                    << " before its first menu; it said:\n"
                                    << game->said;
        EXPECT_TRUE(WIFEXITED(game->run.status) && WEXITSTATUS(game->run.status) == 0)
            << "the game " << fyqtest::HowItEnded(game->run.status) << " when closed; it said:\n"
            << game->said;
        ASSERT_GT(game->run.peakKb, 0);
        ASSERT_GT(game->run.residentKb, 0);
    }

    // The pack was opened and its levels read: its second listing of one level id is refused.
    const std::string installed = (scratch / "with" / "data" / "FYQ" / "packs" / "inflating.fyqpack").string();
    const std::string refused = "FYQ: not listing \"Inflated canyon\" from " + installed +
                                ": its id inflating-one-canyon is already used by " + installed + "\n";
    EXPECT_NE(with.debugLines.find(refused), std::string::npos) << "not said: " << refused << "\nit said:\n"
                                                                 << with.debugLines;

    EXPECT_LT(with.run.peakKb - without.run.peakKb, kMostAddedKb)
        << "at most " << with.run.peakKb << " KiB held on the way to the main menu with the pack, "
        << without.run.peakKb << " KiB without";
    EXPECT_LT(with.run.residentKb - without.run.residentKb, kMostAddedKb)
        << with.run.residentKb << " KiB held on the main menu with the pack, " << without.run.residentKb
        << " KiB without";
    fs::remove_all(scratch);
}

// A pack at the index's limits, 100,000 entries each named with 1,024 bytes (a file of 105 MB), is
// opened and its level listed, and costs the main menu by its entries, not by their names: the
// index holds none of them (the names held as text, three times over, took 670 MB).
TEST(PackMemory, APackOfAHundredThousandLongNamesCostsTheMainMenuByItsEntries) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("pack-names-memory");
    const fs::path pack = scratch / "names.fyqpack";
    ASSERT_TRUE(fyqtest::WriteLongNamesPack(pack.string(), "names"));
    ASSERT_GT(fs::file_size(pack), uint64_t(100000000)) << "the pack holds names as long as an index may";

    const MenuMemory without = StartToTheMainMenu(scratch / "without", {});
    const MenuMemory with = StartToTheMainMenu(scratch / "with", pack);
    for (const MenuMemory* game : {&without, &with}) {
        ASSERT_TRUE(game->run.drew) << "the game " << fyqtest::HowItEnded(game->run.status)
                                    << " before its first menu; it said:\n"
                                    << game->said;
        ASSERT_GT(game->run.peakKb, 0);
    }
    // The pack was opened and its level listed: its second listing of the level's id is refused.
    const std::string installed = (scratch / "with" / "data" / "FYQ" / "packs" / "names.fyqpack").string();
    const std::string refused = "FYQ: not listing \"Costly corridor\" from " + installed +
                                ": its id names-corridor is already used by " + installed + "\n";
    EXPECT_NE(with.debugLines.find(refused), std::string::npos) << "not said: " << refused << "\nit said:\n"
                                                                 << with.debugLines;
    // A few MB for the index of 100,000 entries; the names alone are 100 MB.
    constexpr int64_t kMostAddedForNamesKb = 32 * 1024;
    EXPECT_LT(with.run.peakKb - without.run.peakKb, kMostAddedForNamesKb)
        << "at most " << with.run.peakKb << " KiB held on the way to the main menu with the pack, "
        << without.run.peakKb << " KiB without";
    EXPECT_LT(with.run.residentKb - without.run.residentKb, kMostAddedForNamesKb)
        << with.run.residentKb << " KiB held on the main menu with the pack, " << without.run.residentKb
        << " KiB without";
    fs::remove_all(scratch);
}

}  // namespace
