// The built game started and quit as a player does, with its settings, score table and online
// identity each a device, a named pipe or a socket (at the file's name, or where a link of the
// player's leads): it reads none, moves none aside and writes none at its quit, and says why in
// words. And the compiled programs it keeps in the cache folder: a link at a program's file stays
// a link, and the file it leads to is written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/ChildProgram.h"
#include "support/DeviceNode.h"
#include "support/StartedGame.h"

namespace {

namespace fs = std::filesystem;

struct PlayerFileAtNode {
    fs::path file;   // where the game looks for it
    std::string told;  // what the game says of it, with the words of the node put in at %
};

std::string WithWords(std::string told, const char* words) { return told.replace(told.find('%'), 1, words); }

// Every name in a folder and those under it, for a check that nothing was added beside the nodes.
std::vector<std::string> NamesUnder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(NoFileInPlace, TheGameStartsAndQuitsLeavingSettingsScoresAndIdentityThatAreNoFilesAsTheyAreAndSaysWhy) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    for (const fyqtest::NodeKind kind : fyqtest::NodeKindsHere()) {
        for (const bool linked : {true, false}) {
            const std::string what = fyqtest::NodeMade(kind) + (linked ? " a link leads to" : " at the name");
            SCOPED_TRACE(what);
            const fs::path scratch = fyqtest::MakeScratchFolder("no-file-in-place");
            const fs::path home = scratch / "home";
            const fs::path nodes = scratch / "nodes";
            for (const fs::path& folder : {home / "cfg/FYQ", home / "data/FYQ", home / "cache", nodes})
                fs::create_directories(folder);
            const PlayerFileAtNode files[] = {
                {home / "cfg/FYQ/settings.json",
                 "Your settings could not be read, nor moved aside (%); they are left as they are, and changes are "
                 "not saved."},
                {home / "data/FYQ/scores.json",
                 "Your score table could not be read, nor moved aside (%); it is left as it is, and new scores are "
                 "not saved."},
                {home / "data/FYQ/identity.json", "Your online identity could not be read (%), and was left as it is."},
            };
            for (const PlayerFileAtNode& file : files) {
                const fs::path node = linked ? nodes / file.file.filename() : file.file;
                ASSERT_TRUE(fyqtest::MakeNode(kind, node)) << node;
                if (linked) fs::create_symlink(node, file.file);
            }
            const std::vector<std::string> homeBefore = NamesUnder(home / "cfg");
            const std::vector<std::string> dataBefore = NamesUnder(home / "data");
            const fs::path mark = scratch / "mark.txt";
            const fs::path log = scratch / "err.txt";

            const fyqtest::Started run =
                fyqtest::StartTheGame({"HOME=" + home.string(), "XDG_CACHE_HOME=" + (home / "cache").string(),
                                       "XDG_CONFIG_HOME=" + (home / "cfg").string(),
                                       "XDG_DATA_HOME=" + (home / "data").string(), "SDL_AUDIODRIVER=dummy",
                                       "FYQ_STARTUP_MARK=" + mark.string()},
                                      mark, log);
            const std::string said = fyqtest::ReadAll(log.string());
            ASSERT_TRUE(run.drew) << "the game " << fyqtest::HowItEnded(run.status)
                                  << " before its first menu; it said:\n"
                                  << said;
            EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << fyqtest::HowItEnded(run.status);

            for (const PlayerFileAtNode& file : files) {
                SCOPED_TRACE(file.file.filename().string());
                const fs::path node = linked ? nodes / file.file.filename() : file.file;
                EXPECT_EQ(fyqtest::NodeAt(node), fyqtest::NodeMade(kind)) << "the node was moved or replaced";
                if (linked) {
                    EXPECT_EQ(fyqtest::NodeAt(file.file), "link");
                    EXPECT_EQ(fs::read_symlink(file.file), node);
                }
                const std::string told = WithWords(file.told, fyqtest::NodeInWords(kind));
                EXPECT_NE(said.find(told), std::string::npos) << "not said: " << told << "\nit said:\n" << said;
            }
            // Nothing kept aside, no part file left, nothing beside the nodes.
            EXPECT_EQ(NamesUnder(home / "cfg"), homeBefore);
            EXPECT_EQ(NamesUnder(nodes), (linked ? std::vector<std::string>{"identity.json", "scores.json",
                                                                              "settings.json"}
                                                 : std::vector<std::string>{}));
            for (const std::string& name : NamesUnder(home / "data"))
                EXPECT_EQ(name.find(".unreadable"), std::string::npos) << name;
            fs::remove_all(scratch);
        }
    }
    if (!fyqtest::CanMakeDevices()) GTEST_SKIP() << "the device cases need root, to make a device node of the test's own";
}

// The compiled programs are kept in the player's cache folder; one whose file there is a link (a
// cache kept on another disk) is written through the link, which stays a link.
TEST(NoFileInPlace, AKeptProgramsFileThatIsALinkStaysALinkAndTheFileItLeadsToIsWritten) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("kept-program-links");
    const fs::path cache = scratch / "cache";
    const fyqtest::ScopedEnv caches("XDG_CACHE_HOME", cache.c_str());
    const fs::path picture = scratch / "picture.ppm";
    const std::vector<std::string> request{"--capture", picture.string(), "--screen", "main"};
    const fyqtest::ChildRun first = fyqtest::RunProgram(fyqtest::BuiltGame(), scratch.string(), request);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const fs::path kept = cache / "quorvane";
    std::vector<fs::path> programs;
    for (const auto& entry : fs::directory_iterator(kept))
        if (entry.path().extension() == ".bin") programs.push_back(entry.path());
    ASSERT_FALSE(programs.empty()) << "the game kept no program to link";

    // Each moved to another folder, cut to its mark alone (so that the game compiles it again and
    // keeps it anew), and linked from where it was.
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directories(elsewhere);
    for (const fs::path& program : programs) {
        const fs::path moved = elsewhere / program.filename();
        fs::rename(program, moved);
        fs::resize_file(moved, 8);
        fs::create_symlink(moved, program);
    }
    const fyqtest::ChildRun second = fyqtest::RunProgram(fyqtest::BuiltGame(), scratch.string(), request);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    for (const fs::path& program : programs) {
        SCOPED_TRACE(program.filename().string());
        EXPECT_EQ(fyqtest::NodeAt(program), "link") << "the link was replaced";
        const fs::path moved = elsewhere / program.filename();
        EXPECT_GT(fs::file_size(moved), 8u) << "the program was not kept again where the link leads";
        EXPECT_EQ(fyqtest::ReadAll(moved.string()).substr(0, 8), "FYQPROG1");
    }
    for (const auto& entry : fs::directory_iterator(kept))
        EXPECT_EQ(entry.path().extension(), ".bin") << "left in the cache: " << entry.path();
    fs::remove_all(scratch);
}

}  // namespace
