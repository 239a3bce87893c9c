// The capture mode run as the built program in a child process: the same request twice writes the
// same bytes, frames do not follow the wall clock, untrusted requests end with their codes and no
// picture, and the player's files are read and never written. The hashes of the pictures are kept
// in the test folder so that another build's pictures can be compared with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "foundation/JsonLayer.h"
#include "online/Hashing.h"
#include "platform/Text.h"
#include "screens/ScreenLook.h"
#include "support/ChildProgram.h"
#include "support/DeviceNode.h"
#include "support/FileBytes.h"
#include "support/RefusedContent.h"
#include "support/ScratchPack.h"
#include "support/ScratchRoot.h"
#include "ui/UIKit.h"
#include "ui/UIKitScreen.h"

namespace {

namespace fs = std::filesystem;

std::string BuiltGame() { return std::string(FYQ_BUILD_DIR) + "/quorvane"; }

// Every file under a folder with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = fyqtest::ReadAll(entry.path().string());
    return files;
}

struct CaptureMode : ::testing::Test {
    fs::path root;
    int runs = 0;
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        ASSERT_TRUE(fs::exists(BuiltGame())) << "the game is built beside the tests: " << BuiltGame();
        root = test_support::MakeScratchRoot("capture");
        // The player has settings of their own: the capture reads them and leaves them as they are.
        fs::create_directories(root / "cfg/FYQ");
        std::ofstream(root / "cfg/FYQ/settings.json") << R"({"userName": "Idrel", "windowWidth": 700})" << "\n";
    }
    void TearDown() override { test_support::RemoveScratchRoot(root); }

    // Runs a capture into a fresh file; the picture's bytes, empty when none was written.
    std::string Capture(const std::vector<std::string>& args, int expectedCode = 0) {
        const fs::path picture = root / ("picture-" + std::to_string(++runs) + ".ppm");
        std::vector<std::string> words{"--capture", picture.string()};
        words.insert(words.end(), args.begin(), args.end());
        last = fyqtest::RunProgram(BuiltGame(), root.string(), words);
        EXPECT_EQ(last.exitCode, expectedCode) << Joined(args) << "\n" << last.err;
        return fs::exists(picture) ? fyqtest::ReadAll(picture.string()) : std::string();
    }
    static std::string Joined(const std::vector<std::string>& args) {
        std::string text;
        for (const std::string& a : args) text += a + " ";
        return text;
    }
    // The hash of a picture, kept under its name for the comparison of builds.
    static void Keep(const std::string& name, const std::string& picture) {
        const char* tmp = std::getenv("FYQ_TEST_TMP");
        if (tmp == nullptr || *tmp == 0) return;
        fs::create_directories(tmp);
        std::ofstream(fs::path(tmp) / ("capture-" + name + ".txt"))
            << Sha256Hex(picture.data(), picture.size()) << "\n";
    }
    fyqtest::ChildRun last;
};

bool IsPicture(const std::string& bytes, int width, int height) {
    const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    return bytes.compare(0, head.size(), head) == 0 && bytes.size() == head.size() + size_t(width) * height * 3;
}

// More than one colour: something was drawn.
bool HasDrawing(const std::string& bytes) {
    const size_t start = bytes.size() - bytes.size() / 2;
    for (size_t i = start + 3; i + 3 <= bytes.size(); i += 3)
        if (bytes.compare(i, 3, bytes, start, 3) != 0) return true;
    return false;
}

TEST_F(CaptureMode, AScreenIsTheSameBytesEveryTimeAndAnUnknownNameIsTheMainMenu) {
    const std::string main = Capture({"--screen", "main"});
    ASSERT_TRUE(IsPicture(main, 960, 640)) << main.substr(0, 20);
    EXPECT_TRUE(HasDrawing(main));
    EXPECT_EQ(Capture({"--screen", "main"}), main) << "the same request, the same bytes";
    EXPECT_EQ(Capture({"--screen", "no-such-screen"}), main) << "an unknown name is the main menu";
    Keep("main", main);

    const std::string records = Capture({"--screen", "records", "--size", "1280x720"});
    ASSERT_TRUE(IsPicture(records, 1280, 720));
    EXPECT_NE(records.substr(100), std::string(records.size() - 100, records[100]));
    EXPECT_EQ(Capture({"--screen", "records", "--size", "1280x720"}), records);
    Keep("records", records);
    Keep("worldscores", Capture({"--screen", "worldscores"}));
}

TEST_F(CaptureMode, UntrustedRequestsEndWithTheirCodesAndNoPicture) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* said;
    } cases[] = {
        {{"--screen", "about", "--level", "rock-garden"}, 2, "only the kit board, the main menu"},
        {{"--screen", "records", "--level", "rock-garden"}, 2, "only the kit board, the main menu"},
        {{"--screen", "main", "--level", "rock-garden", "--ghost", "/no/such/ghost.fyqghost"}, 2, "ghost"},
        {{"--screen", "main", "--level", "no-such-level"}, 3, "capture: no such level"},
        {{"--level", "no-such-level"}, 3, "capture: no such level"},
        {{"--screen", "main", "--preload", "no-such-level"}, 3, "capture: no such preload level"},
        // Larger than the display (2560x1440 here), or than the level needs: not a smaller picture.
        {{"--screen", "about", "--size", "4000x3000"}, 2, "a 4000x3000 picture cannot be made here"},
        {{"--screen", "levels", "--level", "rock-garden", "--size", "4000x3000"}, 2, "cannot be made here"},
        {{"--level", "rock-garden", "--size", "2400x1400"}, 2, "the window could only be 1920x1152"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Capture(c.args, c.code), "") << Joined(c.args) << "writes no picture";
        EXPECT_NE(last.err.find(c.said), std::string::npos) << Joined(c.args) << "\n" << last.err;
    }
}

// A level larger than its collision map can be (129 x 128 cells) is there: the capture says why it
// cannot be flown, naming its file and the largest a level may be, whether flown or behind a
// screen, and never that there is no such level.
TEST_F(CaptureMode, ALevelTooLargeForItsCollisionMapIsSaidSoAndNotMissing) {
    const fs::path data = root / "game-data";
    ASSERT_TRUE(fyqtest::MakeScratchPack(
        data / "packs" / "huge", fs::path(FYQ_BUILD_DIR) / "packs" / "deepfield", "3c8e1f52-9a4d-4b7e-8f60-5d2c7a9e1b34",
        {{"huge-room", fyqtest::RoomLevel("huge-room", 129, 128, {},
                                           R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [700, 480]})")}}));
    const std::string said = "could not be loaded: " + (data / "packs" / "huge" / "huge-room.fyq.json").string() +
                             " is 129 x 128 cells, more than a level may have: its collision map holds at most 16384 "
                             "cells, such as 128 x 128";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--level", "huge-room"}, std::vector<std::string>{"--screen", "main", "--level", "huge-room"}}) {
        const fs::path picture = root / "huge.ppm";
        std::vector<std::string> words{"--capture", picture.string()};
        words.insert(words.end(), args.begin(), args.end());
        const fyqtest::ChildRun run =
            fyqtest::RunProgram(BuiltGame(), root.string(), words, fyqtest::kChildGuardSeconds, data.string());
        EXPECT_EQ(run.exitCode, 3) << Joined(args) << "\n" << run.err;
        EXPECT_FALSE(fs::exists(picture)) << Joined(args);
        EXPECT_NE(run.err.find(said), std::string::npos) << Joined(args) << "\n" << run.err;
        EXPECT_EQ(run.err.find("no such level"), std::string::npos) << Joined(args) << "\n" << run.err;
    }
}

TEST_F(CaptureMode, AFlownLevelDoesNotFollowTheWallClock) {
    const std::vector<std::string> first{"--level", "rock-garden", "--steps", "0"};
    const std::string start = Capture(first);
    ASSERT_TRUE(IsPicture(start, 960, 640));
    EXPECT_TRUE(HasDrawing(start));
    std::vector<std::string> third = first;
    third.insert(third.end(), {"--frames", "3"});
    EXPECT_EQ(Capture(third), start) << "the third frame of a still world is the first";

    const std::vector<std::string> flown{"--level", "rock-garden", "--steps", "300", "--input-script", "7"};
    const std::string later = Capture(flown);
    ASSERT_TRUE(IsPicture(later, 960, 640));
    EXPECT_NE(later, start) << "300 steps of flying move the ship";
    EXPECT_EQ(Capture(flown), later);
    Keep("flown", later);

    const std::string behind = Capture({"--screen", "main", "--level", "rock-garden", "--steps", "40"});
    ASSERT_TRUE(IsPicture(behind, 960, 640));
    EXPECT_NE(behind, Capture({"--screen", "main"})) << "the level stands behind the menu";
    EXPECT_EQ(Capture({"--screen", "main", "--level", "rock-garden", "--steps", "40"}), behind);
    Keep("main-behind", behind);
}

TEST_F(CaptureMode, ThePauseAndTheKitBoardAreDrawnOverAFlownLevel) {
    const std::vector<std::string> flown{"--level", "rock-garden", "--steps", "20"};
    const std::string plain = Capture(flown);
    ASSERT_TRUE(IsPicture(plain, 960, 640));
    for (const char* over : {"--pause", "--overlay"}) {
        std::vector<std::string> args = flown;
        args.push_back(over);
        if (std::string(over) == "--overlay") args.push_back("kit");
        const std::string picture = Capture(args);
        EXPECT_TRUE(IsPicture(picture, 960, 640)) << over;
        EXPECT_NE(picture, plain) << over << " draws over the game";
        EXPECT_EQ(Capture(args), picture) << over;
    }
}

// As in the game, the pause hides the HUD: the hint under the menu neither shows through it nor
// sits under its prompts, so a player who has learnt the keys sees the same paused picture.
TEST_F(CaptureMode, ThePauseHidesTheHud) {
    const std::vector<std::string> flying{"--level", "rock-garden", "--steps", "20"};
    std::vector<std::string> paused = flying;
    paused.push_back("--pause");
    const std::string flownWithHints = Capture(flying);
    const std::string pausedWithHints = Capture(paused);
    ASSERT_TRUE(IsPicture(pausedWithHints, 960, 640));
    std::ofstream(root / "cfg/FYQ/settings.json") << R"({"Hint_Grapple": 0, "Hint_Tow": 0})" << "\n";
    ASSERT_NE(Capture(flying), flownWithHints) << "the settings did not take the hint away";
    EXPECT_TRUE(Capture(paused) == pausedWithHints) << "the reach hint is drawn with the pause menu";
}

// The flown run kept where asked, and flown again behind the main menu from that ghost.
TEST_F(CaptureMode, AFlownRunIsRecordedAndFliesBehindTheMenu) {
    const fs::path ghost = root / "run.fyqghost";
    Capture({"--level", "rock-garden", "--steps", "120", "--input-script", "7", "--record", ghost.string()});
    Ghost recorded;
    CTString message;
    ASSERT_TRUE(recorded.LoadFile(CTString(plat::Utf8ToUtf16(ghost.string())), message)) << plat::Utf16ToUtf8(message.View());
    EXPECT_EQ(recorded.inputs.size(), 120u);
    EXPECT_EQ(recorded.poses.size(), 121u);
    const std::vector<std::string> behind{"--screen", "main", "--level", "rock-garden", "--steps", "120"};
    std::vector<std::string> withGhost = behind;
    withGhost.insert(withGhost.end(), {"--ghost", ghost.string()});
    const std::string flownBehind = Capture(withGhost);
    ASSERT_TRUE(IsPicture(flownBehind, 960, 640));
    EXPECT_NE(flownBehind, Capture(behind)) << "the ghost flies the ship behind the menu";
}

// A recording asked for where a device, a named pipe or a socket stands (at the name, or where a
// link leads) is refused in words, with the capture's code for a bad request and no picture; the
// node is left as it was, and nothing is written beside it.
TEST_F(CaptureMode, ARecordingOntoADevicePipeOrSocketIsRefusedInWordsAndLeavesItAsItIs) {
    for (const fyqtest::NodeKind kind : fyqtest::NodeKindsHere()) {
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(fyqtest::NodeMade(kind) + (linked ? " a link leads to" : " at the name"));
            const fs::path folder = root / "records";
            fs::remove_all(folder);
            fs::create_directories(folder);
            const fs::path node = folder / "node";
            ASSERT_TRUE(fyqtest::MakeNode(kind, node));
            const fs::path asked = linked ? folder / "run.fyqghost" : node;
            if (linked) fs::create_symlink(node, asked);
            EXPECT_EQ(Capture({"--level", "rock-garden", "--steps", "40", "--record", asked.string()}, 2), "")
                << "a picture was written for a request not done";
            EXPECT_NE(last.err.find("capture: the run could not be recorded: " + asked.string() +
                                    " could not be replaced: " + fyqtest::NodeInWords(kind)),
                      std::string::npos)
                << last.err;
            EXPECT_EQ(fyqtest::NodeAt(node), fyqtest::NodeMade(kind)) << "the node was moved or replaced";
            if (linked) {
                EXPECT_EQ(fyqtest::NodeAt(asked), "link");
            }
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
            std::sort(names.begin(), names.end());
            const std::vector<std::string> expected =
                linked ? std::vector<std::string>{"node", "run.fyqghost"} : std::vector<std::string>{"node"};
            EXPECT_EQ(names, expected);
        }
    }
    if (!fyqtest::CanMakeDevices()) GTEST_SKIP() << "the device cases need root, to make a device node of the test's own";
}

// A link at the name the recording is written under before it takes its own (a leftover of the
// player's, or planted) leads nothing astray: the file it leads to keeps its bytes and mode, and
// the run is recorded.
TEST_F(CaptureMode, ALinkAtTheRecordingsTemporaryNameIsLeftAloneAndTheRunRecorded) {
    const fs::path ghost = root / "run.fyqghost";
    const fs::path mine = root / "mine.txt";
    std::ofstream(mine) << "the player's own";
    fs::permissions(mine, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(mine, ghost.string() + ".tmp");
    Capture({"--level", "rock-garden", "--steps", "120", "--input-script", "7", "--record", ghost.string()});
    EXPECT_EQ(fyqtest::ReadAll(mine.string()), "the player's own");
    EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fyqtest::NodeAt(ghost.string() + ".tmp"), "link");
    EXPECT_EQ(fyqtest::NodeAt(ghost), "file");
    Ghost recorded;
    CTString message;
    ASSERT_TRUE(recorded.LoadFile(CTString(plat::Utf8ToUtf16(ghost.string())), message))
        << plat::Utf16ToUtf8(message.View());
    EXPECT_EQ(recorded.inputs.size(), 120u);
}

// A flight captured with --low-detail is flown and recorded with low detail: it throws no
// exhaust (its picture is not the full-detail one) and the verify mode re-flies it to the end.
TEST_F(CaptureMode, ALowDetailFlightIsRecordedAsFlownAndVerifies) {
    std::map<bool, std::string> pictures;
    for (const bool low : {true, false}) {
        SCOPED_TRACE(low ? "low detail" : "full detail");
        const fs::path ghost = root / (low ? "low.fyqghost" : "full.fyqghost");
        std::vector<std::string> words{"--level", "rock-garden", "--steps", "120", "--input", "W", "--record",
                                       ghost.string()};
        if (low) words.push_back("--low-detail");
        pictures[low] = Capture(words);
        ASSERT_TRUE(IsPicture(pictures[low], 960, 640));
        Ghost recorded;
        CTString message;
        ASSERT_TRUE(recorded.LoadFile(CTString(plat::Utf8ToUtf16(ghost.string())), message))
            << plat::Utf16ToUtf8(message.View());
        EXPECT_EQ(recorded.lowDetail, low);
        const fyqtest::ChildRun verify = fyqtest::RunProgram(BuiltGame(), root.string(), {"--verify", ghost.string()});
        EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
        EXPECT_NE(verify.out.find("\"result\":\"matched\""), std::string::npos) << verify.out;
    }
    EXPECT_TRUE(pictures[true] != pictures[false]) << "the plume is drawn with low detail too";
    Keep("flown-low-detail", pictures[true]);
}

// The pixel (0xRRGGBB) at x, y of a picture of the given width.
uint32_t PixelAt(const std::string& picture, int width, int height, int x, int y) {
    const size_t head = ("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n").size();
    const size_t at = head + (size_t(y) * size_t(width) + size_t(x)) * 3;
    return uint32_t(uint8_t(picture[at])) << 16 | uint32_t(uint8_t(picture[at + 1])) << 8 | uint8_t(picture[at + 2]);
}

// Pixels of a colour (give or take a little) in a box of the picture.
int CountColour(const std::string& picture, int width, int height, uint32_t rgb, int left, int top, int right,
                int bottom) {
    const auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 6; };
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
            const uint32_t p = PixelAt(picture, width, height, x, y);
            n += near(p >> 16, rgb >> 16) && near((p >> 8) & 0xFF, (rgb >> 8) & 0xFF) && near(p & 0xFF, rgb & 0xFF);
        }
    return n;
}

// The result's table and the name typed for the run are the sample's: the picture does not
// change with the player's name or table.
TEST_F(CaptureMode, TheResultShowsItsSampleWhateverThePlayersFiles) {
    const std::vector<std::string> request{"--screen", "result", "--level", "rock-garden", "--steps", "10"};
    const std::string idrel = Capture(request);
    ASSERT_TRUE(IsPicture(idrel, 960, 640));
    std::ofstream(root / "cfg/FYQ/settings.json") << R"({"User_Name": "Someone Else Entirely"})" << "\n";
    EXPECT_TRUE(Capture(request) == idrel) << "the player's own name is in the picture";
    Keep("result-behind", idrel);
}

// Alone, the result shows its sample as what it is: a run that finished first on the sample's own
// table. The run's time stands large in amber at the top right and its line, the first, is marked;
// a run out of time would have neither.
TEST_F(CaptureMode, TheResultAloneShowsItsSampleRunFinishedFirstOnItsTable) {
    const std::string result = Capture({"--screen", "result"});
    ASSERT_TRUE(IsPicture(result, 960, 640));
    const double scale = UILayoutScale(960, 640);
    const auto px = [&](double design) { return UIRound(design * scale); };
    // The time, right-aligned at 588 and centred on 96.
    EXPECT_GT(CountColour(result, 960, 640, kUIAmber & 0xFFFFFF, px(400), px(70), px(592), px(122)), 100)
        << "no time of the run";
    // The run's own line, from 196 for 64, left of its place.
    const int band = CountColour(result, 960, 640, kUIBandMine & 0xFFFFFF, 0, px(200), px(24), px(256));
    EXPECT_GT(band, px(24) * (px(256) - px(200)) * 3 / 4) << "the run's line is not marked";
    Keep("result", result);
}

// A level that is listed but whose document does not load is not "no such level": the capture
// says it is there and could not be loaded, and why, whichever way it was asked for.
TEST_F(CaptureMode, AListedLevelThatDoesNotLoadIsSaidSoWithItsCause) {
    const fs::path pack = root / "broken";
    fs::copy(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal", pack, fs::copy_options::recursive);
    // The listing reads the level's head; its grid, read when it is opened, is not there.
    std::ofstream(pack / "tiny.fyq.json", std::ios::trunc)
        << R"({"format": "fyq-level", "version": 1, "id": "tiny", "name": "Tiny", "tileset": "classic",)"
        << R"( "size": [6, 4], "entities": [{"type": "ship", "pos": [96, 96]}, {"type": "drum", "pos": [160, 160]}]})";
    const std::vector<std::string> requests[] = {
        {"--level", "tiny"}, {"--screen", "main", "--level", "tiny"}, {"--screen", "levels", "--preload", "tiny"}};
    for (std::vector<std::string> args : requests) {
        args.insert(args.end(), {"--pack", pack.string()});
        EXPECT_EQ(Capture(args, 3), "") << Joined(args) << "writes no picture";
        EXPECT_NE(last.err.find("capture: the level tiny could not be loaded: "), std::string::npos)
            << Joined(args) << "\n" << last.err;
        EXPECT_NE(last.err.find("tiny.fyq.json has no tile grid"), std::string::npos) << Joined(args) << "\n" << last.err;
        EXPECT_EQ(last.err.find("no such"), std::string::npos) << Joined(args) << "\n" << last.err;
    }
}

// A level its pack refuses for a text longer than a level's may be is there: the capture says
// why, whichever way it was asked for, and never that there is no such level. A pack whose
// tileset is refused is told with its document and the cause, as a pack that does not open is,
// and so is its level, asked for.
TEST_F(CaptureMode, ARefusedLevelOrTilesetIsSaidSoWithItsCause) {
    const fs::path pack = root / "wordy";
    fs::copy(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal", pack, fs::copy_options::recursive);
    const std::string start = R"({"type": "ship", "pos": [96, 96]}, {"type": "drum", "pos": [160, 160]})";
    ASSERT_TRUE(fyqtest::WriteBytes((pack / "d4097.fyq.json").string(),
                                    fyqtest::WithLongText(fyqtest::RoomLevel("d4097", 6, 4, {}, start), "description", 4097)));
    ASSERT_TRUE(fyqtest::WriteBytes((pack / "n257.fyq.json").string(),
                                    fyqtest::WithLongText(fyqtest::RoomLevel("n257", 6, 4, {}, start), "name", 257)));
    const std::string described = "capture: \"d4097\" is refused: " + (pack / "d4097.fyq.json").string() +
                                  " has a \"description\" longer than 4096 bytes";
    const std::string named =
        "capture: \"n257\" is refused: " + (pack / "n257.fyq.json").string() + " has a \"name\" longer than 256 bytes";
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--level", "d4097"}, described},
        {{"--screen", "main", "--level", "d4097"}, described},
        {{"--screen", "levels", "--preload", "d4097"}, described},
        {{"--level", "n257"}, named},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--pack", pack.string()});
        EXPECT_EQ(Capture(args, 3), "") << Joined(args) << "writes no picture";
        EXPECT_NE(last.err.find(c.said), std::string::npos) << Joined(args) << "\n" << last.err;
        EXPECT_EQ(last.err.find("no such"), std::string::npos) << Joined(args) << "\n" << last.err;
    }

    // The minimal pack's tileset with its drum bursting into smoke wider than a particle row may ask.
    JsonDocument puffs;
    std::string message;
    ASSERT_TRUE(ParseJsonText(fyqtest::ReadAll(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal/classic.tiles.json"),
                              puffs, message))
        << message;
    for (JsonDocument& object : puffs["objects"])
        if (object["name"].get<std::string>() == "drum") object["burst"]["smoke"]["size"] = 5000.0;
    const struct {
        const char* folder;
        std::string tileset;
        std::string said;
    } tilesets[] = {
        {"tiles", fyqtest::TilesetOfMany(false, 4097), "classic.tiles.json defines more than 4096 tiles"},
        {"puffs", DumpJsonText(puffs),
         "classic.tiles.json gives object drum burst smoke the size 5000; a particle row's size is at most 4096 px "
         "either way"},
    };
    for (const auto& t : tilesets) {
        const fs::path tiles = root / t.folder;
        fs::copy(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal", tiles, fs::copy_options::recursive);
        ASSERT_TRUE(fyqtest::WriteBytes((tiles / "classic.tiles.json").string(), t.tileset));
        const std::vector<std::string> args{"--level", "tiny", "--pack", tiles.string()};
        EXPECT_EQ(Capture(args, 3), "") << Joined(args) << "writes no picture";
        // Refused as it is listed, it is told as a --pack that does not open is, and not flown.
        EXPECT_NE(last.err.find(tiles.string() + ": " + t.said + "\n\nThe levels in "), std::string::npos) << last.err;
        // Its level, asked for, is told to be in that pack, with why the pack did not open.
        EXPECT_NE(last.err.find("capture: \"tiny\" is in " + std::string(t.folder) +
                                ". This pack could not be opened: " + tiles.string() + ": " + t.said + "\n"),
                  std::string::npos)
            << last.err;
        EXPECT_EQ(last.err.find("no such"), std::string::npos) << last.err;
    }
}

// Where two pictures of one size differ: how many pixels and the box round them.
struct Changed {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Changed Differences(const std::string& a, const std::string& b, int width) {
    Changed c;
    const size_t start = a.find("255\n") + 4;
    for (size_t i = start; i + 3 <= a.size() && i + 3 <= b.size(); i += 3) {
        if (a.compare(i, 3, b, i, 3) == 0) continue;
        const int pixel = int((i - start) / 3);
        ++c.count;
        c.left = std::min(c.left, pixel % width);
        c.right = std::max(c.right, pixel % width);
        c.top = std::min(c.top, pixel / width);
        c.bottom = std::max(c.bottom, pixel / width);
    }
    return c;
}

// The level behind a screen flies on the capture's own clock. A run that reaches for the drum to
// its last step is over at step 200 and lingers there, standing still; what the clock moves (the
// grapple's beam shimmers with time) is all that differs between pictures taken 90 steps apart.
// The same request draws the same bytes again: a picture that changed of itself would pass for
// the clock having moved, whatever ran before.
TEST_F(CaptureMode, TheLevelBehindAScreenIsDrawnAtTheTimeOfTheCapturesOwnSteps) {
    const fs::path ghost = root / "reaching.fyqghost";
    Capture({"--level", "rock-garden", "--steps", "200", "--input", "S", "--record", ghost.string()});
    ASSERT_TRUE(fs::exists(ghost));
    for (const char* screen : {"main", "levels", "result", "kit"}) {
        SCOPED_TRACE(screen);
        std::vector<std::string> words{"--screen", screen, "--level", "rock-garden", "--ghost", ghost.string(),
                                       "--steps", "210"};
        const std::string early = Capture(words);
        ASSERT_TRUE(IsPicture(early, 960, 640));
        EXPECT_TRUE(Capture(words) == early) << "the same request drew another picture";
        words.back() = "300";
        const std::string late = Capture(words);
        ASSERT_TRUE(IsPicture(late, 960, 640));
        const Changed changed = Differences(early, late, 960);
        EXPECT_GT(changed.count, 20) << "90 steps on, the picture shows the same time";
        // The beam is short: anything further off moved, and the run did not stand still.
        EXPECT_LT(changed.right - changed.left, 80) << changed.left << ".." << changed.right;
        EXPECT_LT(changed.bottom - changed.top, 80) << changed.top << ".." << changed.bottom;
    }
}

// The level behind the main menu is the menus' own: the "Now showing" card in the lower right
// says which.
TEST_F(CaptureMode, TheLevelBehindTheMainMenuHasItsNowShowingCard) {
    const std::string behind = Capture({"--screen", "main", "--level", "rock-garden", "--steps", "10"});
    ASSERT_TRUE(IsPicture(behind, 960, 640));
    // The card: 300 x 92 design units, 32 from the right edge and 76 above the bottom, outlined.
    const double scale = UILayoutScale(960, 640);
    const int right = 960 - UIRound(32 * scale), left = 960 - UIRound(332 * scale);
    const int bottom = 640 - UIRound(76 * scale), top = 640 - UIRound(168 * scale);
    const int outline = CountColour(behind, 960, 640, kUILine & 0xFFFFFF, left - 1, top - 1, left + 2, bottom + 1);
    EXPECT_GT(outline, (bottom - top) * 3 / 4) << "no card's left edge";
    EXPECT_GT(CountColour(behind, 960, 640, kUILine & 0xFFFFFF, left, top - 1, right, top + 2), (right - left) * 3 / 4)
        << "no card's top edge";
}

// With a level behind it the kit board is built a second time, its second field being typed in:
// the amber border.
TEST_F(CaptureMode, TheKitBoardWithALevelBehindItShowsAFieldBeingTypedIn) {
    const std::string typing = Capture({"--screen", "kit", "--level", "rock-garden", "--steps", "10"});
    ASSERT_TRUE(IsPicture(typing, 960, 640));
    CUIKitScreen board;
    board.Build(true);
    const double scale = UILayoutScale(960, 640);
    const auto amberIn = [&](int32_t id) {
        const UIRect r = board.DisplayRect(*board.WidgetById(id));
        const int left = UIRound(r.x * scale), right = UIRound(r.Right() * scale);
        const int top = UIRound(r.y * scale);
        // The field's top edge.
        return std::pair{CountColour(typing, 960, 640, kUIAmber & 0xFFFFFF, left + 4, top - 1, right - 4, top + 3),
                         right - left - 8};
    };
    const auto [typed, width] = amberIn(14);
    EXPECT_GT(typed, width * 3 / 4) << "no amber border on the field being typed in";
    const auto [atRest, restWidth] = amberIn(13);
    EXPECT_LT(atRest, restWidth / 4) << "the field at rest is drawn as typed in";
    Keep("kit-typing", typing);
}

TEST_F(CaptureMode, ThePlayersFilesAreReadAndNeverWritten) {
    const auto before = FilesUnder(root / "cfg");
    const auto dataBefore = FilesUnder(root / "data");
    Capture({"--screen", "records"});
    Capture({"--level", "rock-garden", "--steps", "2000", "--input-script", "3"});
    EXPECT_EQ(FilesUnder(root / "cfg"), before) << "the settings and tables are not written";
    EXPECT_EQ(FilesUnder(root / "data"), dataBefore) << "no ghost, outbox or identity is written";
}

}  // namespace
