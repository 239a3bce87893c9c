// The level select tells of every pack in the player's packs folder: one that does not open
// (damaged where a listing reads, holding more levels, or more to list, than a pack may, or titled
// longer than a pack may be) is listed under its file's name with its cause in words; one damaged
// in an entry nothing uses is listed, and its level flies, be the entry compressed or stored as it
// is; and one holding levels larger than a document may be, or with a description longer than a
// level's may be, lists only the levels a player can fly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/FrontEndHook.h"
#include "app/Ghost.h"
#include "content/Catalogue.h"
#include "frontend/AppFrontEnd.h"
#include "frontend/FrontEndStateMachine.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "screens/LevelSelectScreen.h"
#include "support/AppTestSupport.h"
#include "support/ChildProgram.h"
#include "support/ClosedPort.h"
#include "support/CostlyPacks.h"
#include "support/ForwardingFrontEnd.h"
#include "support/GameChild.h"
#include "support/HookedGameChild.h"
#include "support/JsonFile.h"
#include "support/RawArchive.h"
#include "support/RefusedContent.h"
#include "support/ScratchPack.h"

namespace pack_words {

namespace fs = std::filesystem;

// The real front end: Enter on the main menu ("Play"); on the level select, a line for each pack
// (its title, the levels it offers, what it says in place of levels), then the level of the pack
// named FYQ_WORDS_FLY focused and Enter; once its run starts, its id, and quit.
class Reader : public fyqtest::ForwardingFrontEnd {
public:
    explicit Reader(IFrontEnd& real) : ForwardingFrontEnd(real) {}
    void Tick() override {
        real_.Tick();
        if (FrontEndState == kStateMainMenu && !played_) {
            played_ = true;
            plat::PostKeyDown(13);
        }
        if (FrontEndState == kStateLevelSelect && !read_) {
            read_ = true;
            const std::u16string fly = plat::Utf8ToUtf16(std::getenv("FYQ_WORDS_FLY"));
            std::printf("NOTICE %s\n", plat::Utf16ToUtf8(LevelSelectScreen.notice).c_str());
            for (size_t g = 0; g < LevelSelectScreen.groups.size(); ++g) {
                const LevelSelectGroup& group = LevelSelectScreen.groups[g];
                int playable = 0;
                for (const LevelSelectItem& item : group.items) {
                    playable += item.playable ? 1 : 0;
                    if (!item.playable)
                        std::printf("REFUSED %s | %s | %s\n", plat::Utf16ToUtf8(group.title).c_str(),
                                    plat::Utf16ToUtf8(item.title).c_str(), plat::Utf16ToUtf8(item.modeLine).c_str());
                }
                std::printf("GROUP %s | %d | %s\n", plat::Utf16ToUtf8(group.title).c_str(), playable,
                            plat::Utf16ToUtf8(group.note).c_str());
                if (group.title == fly && LevelSelectScreen.FocusGroupLevel(static_cast<int32_t>(g))) {
                    plat::PostKeyDown(13);
                    flying_ = true;
                }
            }
            if (!flying_) plat::PostQuit(0);
        }
    }
    // The level chosen has loaded and its run starts.
    void LeaveForRun() override {
        real_.LeaveForRun();
        if (!flying_) return;
        flying_ = false;
        std::printf("FLOWN %s\n", plat::Utf16ToUtf8(TheCatalogue().levelId.View()).c_str());
        plat::PostQuit(0);
    }

private:
    bool played_ = false;
    bool read_ = false;
    bool flying_ = false;
};

// The game in a child process, its data folder the one FYQ_WORDS_DATA names, asked on its command
// line for the level FYQ_WORDS_LEVEL names, when it names one.
TEST(PackWordsChild, DISABLED_ReadsTheLevelSelect) {
    const char* level = std::getenv("FYQ_WORDS_LEVEL");
    fyqtest::RunTheGameWith<Reader>("FYQ_WORDS_DATA",
                                    level ? std::vector<std::string>{"--level", level} : std::vector<std::string>{});
}

// The lines of the child's output that start with head, each without it.
std::vector<std::string> LinesStarting(const std::string& out, const std::string& head) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (out.compare(at, head.size(), head) == 0) lines.push_back(out.substr(at + head.size(), end - at - head.size()));
        at = end + 1;
    }
    return lines;
}

// A pack of its manifest, its corridor and one more entry, "noise.bin", each stored as it is
// (noise.bin compressed when packNoise is set); the one named damaged carries a checksum its bytes
// do not have.
bool WriteStoredPack(const fs::path& path, const std::string& packId, const std::string& damaged,
                     bool packNoise = false) {
    const std::string manifest = fyqtest::CostlyManifest(packId);
    const std::string corridor = fyqtest::CostlyCorridor(packId);
    const std::string noise = "\x89PNG not compressible";
    const std::string quiet(4000, 'q');
    const fyqtest::PackedBytes packed = fyqtest::PackBytes(reinterpret_cast<const uint8_t*>(quiet.data()), quiet.size());
    std::vector<fyqtest::RawMember> members = {fyqtest::StoredMember("pack.json", manifest),
                                               fyqtest::StoredMember("corridor.fyq.json", corridor),
                                               packNoise ? fyqtest::PackedMember("noise.bin", packed)
                                                         : fyqtest::StoredMember("noise.bin", noise)};
    std::vector<std::string> art;
    if (!packed.Made() || !fyqtest::AddArt(std::string(FYQ_BUILD_DIR) + "/levels", art, members)) return false;
    for (fyqtest::RawMember& member : members) {
        if (member.name == damaged) member.adler ^= 1;
    }
    return fyqtest::WriteRawArchive(path.string(), members);
}

// A scratch folder's data folder, its packs folder made for the test's packs; the game's own packs
// are not installed (a file stands where the player's packs folder goes).
fs::path MakeWordsData(const fs::path& scratch) {
    const fs::path data = scratch / "game-data";
    fs::create_directories(data / "packs");
    fs::create_directories(scratch / "data" / "FYQ");
    std::ofstream(scratch / "data" / "FYQ" / "packs") << "not a folder\n";
    return data;
}

// The child's run of the game on the data folder: the level select read, the level of the pack
// titled fly flown, and level (when given) asked for on the command line.
fyqtest::ChildRun ReadTheLevelSelect(const fs::path& scratch, const fs::path& data, const char* fly,
                                     const char* level = nullptr) {
    ::setenv("FYQ_WORDS_DATA", data.c_str(), 1);
    ::setenv("FYQ_WORDS_FLY", fly, 1);
    if (level) ::setenv("FYQ_WORDS_LEVEL", level, 1);
    const fyqtest::ChildRun run = fyqtest::RunProgram(
        fyqtest::ThisTestProgram(), scratch.string(),
        fyqtest::OneDisabledTest("PackWordsChild.DISABLED_ReadsTheLevelSelect"));
    ::unsetenv("FYQ_WORDS_DATA");
    ::unsetenv("FYQ_WORDS_FLY");
    ::unsetenv("FYQ_WORDS_LEVEL");
    return run;
}

TEST(PackWords, ThePacksThatDoNotOpenAreToldAndTheRestOfferWhatFlies) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("pack-words");
    const fs::path data = MakeWordsData(scratch);
    const fs::path packs = data / "packs";
    ASSERT_TRUE(WriteStoredPack(packs / "damaged.fyqpack", "damaged", "corridor.fyq.json"));
    // A damaged entry nothing uses, stored as it is or compressed: the pack is listed either way.
    ASSERT_TRUE(WriteStoredPack(packs / "junk.fyqpack", "junk", "noise.bin"));
    ASSERT_TRUE(WriteStoredPack(packs / "junk-packed.fyqpack", "junk-packed", "noise.bin", true));
    ASSERT_TRUE(fyqtest::WriteOversizedLevelsPack((packs / "big.fyqpack").string(), "big", 2, size_t(65) << 20,
                                                 std::string(FYQ_BUILD_DIR) + "/levels"));
    std::ofstream(packs / "broken.fyqpack") << "FYQPACK and nothing of a pack\n";
    // A level whose description is longer than a level's may be is not listed beside the corridor;
    // a manifest whose title is longer than a pack's may be refuses its pack.
    const std::string corridor = fyqtest::CostlyCorridor("wordy");
    const std::string wordy = fyqtest::LevelOfText("wordy-long", 6000, false);
    const std::string wordyManifest = fyqtest::CostlyManifest("wordy");
    ASSERT_TRUE(fyqtest::WriteRawArchive((packs / "wordy.fyqpack").string(),
                                         {fyqtest::StoredMember("pack.json", wordyManifest),
                                          fyqtest::StoredMember("corridor.fyq.json", corridor),
                                          fyqtest::StoredMember("long.fyq.json", wordy)}));
    const std::string titled = "{\"format\": \"fyq-pack\", \"id\": \"titled\", \"title\": \"" + std::string(300, 't') + "\"}";
    ASSERT_TRUE(fyqtest::WriteRawArchive((packs / "titled.fyqpack").string(),
                                         {fyqtest::StoredMember("pack.json", titled),
                                          fyqtest::StoredMember("corridor.fyq.json", corridor)}));
    // More levels than a pack may list, and more to list than a pack may hold.
    ASSERT_TRUE(fyqtest::WriteManyLevelsPack((packs / "many.fyqpack").string(), "many", 1004));
    ASSERT_TRUE(fyqtest::WriteOverListedPack((packs / "heavy.fyqpack").string(), "heavy"));

    const fyqtest::ChildRun run = ReadTheLevelSelect(scratch, data, "Costly junk");
    ASSERT_FALSE(run.killedAtGuard) << run.out << run.err;
    const std::vector<std::string> groups = LinesStarting(run.out, "GROUP ");
    const std::vector<std::string> expected = {
        "Costly big | 1 | ",
        "Costly junk-packed | 1 | ",
        "Costly junk | 1 | ",
        "Costly wordy | 1 | ",
        "broken.fyqpack | 0 | This pack could not be opened: " + (packs / "broken.fyqpack").string() +
            ": not a pack: the file does not start with FYQPACK",
        "damaged.fyqpack | 0 | This pack could not be opened: " + (packs / "damaged.fyqpack").string() +
            ": \"corridor.fyq.json\" fails its checksum",
        "heavy.fyqpack | 0 | This pack could not be opened: " + (packs / "heavy.fyqpack").string() +
            " holds more than 64 MiB of levels, the most a pack may hold",
        "many.fyqpack | 0 | This pack could not be opened: " + (packs / "many.fyqpack").string() +
            " holds more than 1000 levels, the most a pack may hold",
        "titled.fyqpack | 0 | This pack could not be opened: " + (packs / "titled.fyqpack").string() +
            " has a manifest whose \"title\" is longer than 256 bytes",
    };
    EXPECT_EQ(groups, expected) << run.out << run.err;
    EXPECT_EQ(fyqtest::LineStarting(run.out, "FLOWN "), "junk-corridor") << run.out << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    fs::remove_all(scratch);
}

// A pack whose tileset is refused (over a count limit, or not JSON) is told as a pack that does
// not open is, with its document and the cause: its levels would fly with the built-in things. A
// level refused for a text longer than a level's may be is told where it would be listed, with its
// file and cause, a pack whose only level is such among them; and asked for on the command line,
// it is told why it is not flown, not that there is no such level.
TEST(PackWords, RefusedTilesetsAndLevelsAreToldWithTheirCauses) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("refused-words");
    const fs::path data = MakeWordsData(scratch);
    const fs::path packs = data / "packs";
    const auto packOf = [&](const std::string& file, const std::string& packId, const std::string& tileset,
                            const std::vector<std::pair<std::string, std::string>>& levels) {
        const std::string manifest = fyqtest::CostlyManifest(packId);
        std::vector<fyqtest::RawMember> members = {fyqtest::StoredMember("pack.json", manifest)};
        if (!tileset.empty()) members.push_back(fyqtest::StoredMember("classic.tiles.json", tileset));
        for (const auto& [name, text] : levels) members.push_back(fyqtest::StoredMember(name, text));
        return fyqtest::WriteRawArchive((packs / file).string(), members);
    };
    const std::string corridor = fyqtest::CostlyCorridor("wordy");
    const std::string start = R"({"type": "ship", "pos": [96, 96]}, {"type": "drum", "pos": [160, 160]})";
    const std::string d4097 = fyqtest::WithLongText(fyqtest::RoomLevel("d4097", 6, 4, {}, start), "description", 4097);
    const std::string n257 = fyqtest::WithLongText(fyqtest::RoomLevel("n257", 6, 4, {}, start), "name", 257);
    const std::string alone = fyqtest::WithLongText(fyqtest::RoomLevel("alone", 6, 4, {}, start), "description", 4097);
    ASSERT_TRUE(packOf("objects.fyqpack", "objects", fyqtest::TilesetOfMany(true, 1025), {{"corridor.fyq.json", corridor}}));
    ASSERT_TRUE(packOf("tiles.fyqpack", "tiles", fyqtest::TilesetOfMany(false, 4097), {{"corridor.fyq.json", corridor}}));
    ASSERT_TRUE(packOf("unread.fyqpack", "unread", R"({"format": "fyq-tileset", "tiles": [)",
                       {{"corridor.fyq.json", corridor}}));
    ASSERT_TRUE(packOf("wordy.fyqpack", "wordy", "",
                       {{"corridor.fyq.json", corridor}, {"d4097.fyq.json", d4097}, {"n257.fyq.json", n257}}));
    ASSERT_TRUE(packOf("lonely.fyqpack", "lonely", "", {{"alone.fyq.json", alone}}));

    const fyqtest::ChildRun run = ReadTheLevelSelect(scratch, data, "none", "d4097");
    ASSERT_FALSE(run.killedAtGuard) << run.out << run.err;
    const std::string unopened = "This pack could not be opened: ";
    const std::vector<std::string> groups = {
        "Costly wordy | 1 | ",
        "Costly lonely | 0 | ",
        "objects.fyqpack | 0 | " + unopened + (packs / "objects.fyqpack").string() +
            ": classic.tiles.json defines more than 1024 objects",
        "tiles.fyqpack | 0 | " + unopened + (packs / "tiles.fyqpack").string() +
            ": classic.tiles.json defines more than 4096 tiles",
    };
    const std::vector<std::string> shown = LinesStarting(run.out, "GROUP ");
    for (const std::string& group : groups)
        EXPECT_NE(std::find(shown.begin(), shown.end(), group), shown.end()) << group << "\n" << run.out << run.err;
    const std::string unread = fyqtest::LineStarting(run.out, "GROUP unread.fyqpack | 0 | ");
    EXPECT_EQ(unread.rfind(unopened + (packs / "unread.fyqpack").string() + ": classic.tiles.json: ", 0), 0u)
        << run.out;
    const std::vector<std::string> refused = {
        "Costly wordy | d4097 | Refused: d4097.fyq.json has a \"description\" longer than 4096 bytes",
        "Costly wordy | n257.fyq.json | Refused: n257.fyq.json has a \"name\" longer than 256 bytes",
        "Costly lonely | alone | Refused: alone.fyq.json has a \"description\" longer than 4096 bytes",
    };
    EXPECT_EQ(LinesStarting(run.out, "REFUSED "), refused) << run.out << run.err;
    EXPECT_EQ(fyqtest::LineStarting(run.out, "NOTICE "),
              "\"d4097\" is refused: d4097.fyq.json has a \"description\" longer than 4096 bytes")
        << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    fs::remove_all(scratch);
}

// A pack of the built tileset and pictures, with no atlas, whose tileset gives one image more,
// "small", no size: its picture, small.png, is 192 x 64, and the crate's art lies in it at 0,0,
// artWidth wide and 64 high. Its one level is packId + "-corridor".
bool WriteSmallPictureArtPack(const fs::path& path, const std::string& packId, int artWidth) {
    const std::string built = std::string(FYQ_BUILD_DIR) + "/levels/";
    JsonDocument tileset = fyqtest::ReadJsonFile(built + "classic.tiles.json");
    tileset.erase("atlas");
    tileset["images"].push_back({{"name", "small"}, {"file", "small.png"}});
    for (JsonDocument& object : tileset["objects"]) {
        if (object["name"].get<std::string>() != "crate") continue;
        object["image"] = "small";
        object["src"] = {0, 0, artWidth, 64};
    }
    const std::string text = DumpJsonText(tileset);
    std::vector<std::string> held;
    for (const char* file : {"tiles.png", "tiles.mask.png", "objects.png", "objects.mask.png"})
        held.push_back(fyqtest::ReadAll(built + file));
    held.push_back(fyqtest::ReadAll(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal/tiles.png"));
    const std::string manifest = fyqtest::CostlyManifest(packId);
    const std::string corridor = fyqtest::CostlyCorridor(packId);
    return fyqtest::WriteRawArchive(
        path.string(),
        {fyqtest::StoredMember("pack.json", manifest), fyqtest::StoredMember("classic.tiles.json", text),
         fyqtest::StoredMember("tiles.png", held[0]), fyqtest::StoredMember("tiles.mask.png", held[1]),
         fyqtest::StoredMember("objects.png", held[2]), fyqtest::StoredMember("objects.mask.png", held[3]),
         fyqtest::StoredMember("small.png", held[4]), fyqtest::StoredMember("corridor.fyq.json", corridor)});
}

// A level of a pack refused as it is listed (its tileset over a limit, not JSON, or giving an
// object art past the picture it lies in) is known by its id and its name: asked for on the
// command line, the game, a capture and a verify each say the pack's file and why it did not
// open, in the level select's words. A pack that cannot be read names no level: asked for, its
// level is still no level there is. The pack whose art lies inside its picture is listed.
TEST(PackWords, ALevelOfAPackRefusedAtListingIsToldWithThePacksCause) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    const fs::path scratch = fyqtest::MakeScratchFolder("refused-pack-level");
    const fs::path data = MakeWordsData(scratch);
    const fs::path packs = data / "packs";
    const auto packOf = [&](const std::string& file, const std::string& packId, const std::string& tileset,
                            const std::string& levelName) {
        const std::string level =
            fyqtest::BuiltInLevelAs("corridor.fyq.json", "corridor", "Corridor", packId + "-corridor", levelName);
        return fyqtest::WriteRawArchive((packs / file).string(),
                                        {fyqtest::StoredMember("pack.json", fyqtest::CostlyManifest(packId)),
                                         fyqtest::StoredMember("classic.tiles.json", tileset),
                                         fyqtest::StoredMember("corridor.fyq.json", level)});
    };
    ASSERT_TRUE(packOf("objects.fyqpack", "objects", fyqtest::TilesetOfMany(true, 1025), "Crowded corridor"));
    ASSERT_TRUE(packOf("unread.fyqpack", "unread", R"({"format": "fyq-tileset", "tiles": [)", "Unread corridor"));
    ASSERT_TRUE(WriteSmallPictureArtPack(packs / "wide.fyqpack", "wide", 256));
    ASSERT_TRUE(WriteSmallPictureArtPack(packs / "fits.fyqpack", "fits", 192));
    ASSERT_TRUE(WriteStoredPack(packs / "damaged.fyqpack", "damaged", "corridor.fyq.json"));
    std::ofstream(packs / "broken.fyqpack") << "FYQPACK and nothing of a pack\n";

    const std::string wideCause =
        ": classic.tiles.json gives object crate artwork at 0,0 256x64 in image \"small\", which gives no size, and "
        "that is not inside its picture small.png (192x64)";
    const struct {
        std::string asked;
        std::string file;   // the pack it is told to be in; empty: no level there is
        std::string cause;  // what follows the pack's path (its start, for JSON that does not parse)
    } cases[] = {
        {"objects-corridor", "objects.fyqpack", ": classic.tiles.json defines more than 1024 objects"},
        {"Crowded corridor", "objects.fyqpack", ": classic.tiles.json defines more than 1024 objects"},
        {"Unread corridor", "unread.fyqpack", ": classic.tiles.json: "},
        {"wide-corridor", "wide.fyqpack", wideCause},
        {"damaged-corridor", "", ""},
        {"broken-corridor", "", ""},
    };
    bool listed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::string told = "\"" + c.asked + "\" is in " + c.file + ". This pack could not be opened: " +
                                 (packs / c.file).string() + c.cause;
        const fyqtest::ChildRun game = ReadTheLevelSelect(scratch, data, "none", c.asked.c_str());
        ASSERT_FALSE(game.killedAtGuard) << game.out << game.err;
        const std::string notice = fyqtest::LineStarting(game.out, "NOTICE ");
        if (c.file.empty()) EXPECT_EQ(notice, "No level called \"" + c.asked + "\"") << game.out;
        else EXPECT_EQ(notice.rfind(told, 0), 0u) << notice;
        if (!listed) {
            // The level select tells of the pack as it did, and lists the one whose art fits.
            listed = true;
            const std::vector<std::string> groups = LinesStarting(game.out, "GROUP ");
            for (const std::string& group :
                 {std::string("Costly fits | 1 | "), "wide.fyqpack | 0 | This pack could not be opened: " + (packs / "wide.fyqpack").string() + wideCause})
                EXPECT_NE(std::find(groups.begin(), groups.end(), group), groups.end()) << group << "\n" << game.out;
        }

        const fyqtest::ChildRun capture = fyqtest::RunProgram(
            std::string(FYQ_BUILD_DIR) + "/quorvane", scratch.string(),
            {"--capture", (scratch / "picture.ppm").string(), "--level", c.asked}, fyqtest::kChildGuardSeconds, data.string());
        EXPECT_EQ(capture.exitCode, 3) << capture.err;
        if (c.file.empty()) EXPECT_NE(capture.err.find("capture: no such level"), std::string::npos) << capture.err;
        else EXPECT_NE(capture.err.find("capture: " + told), std::string::npos) << capture.err;

        Ghost ghost;
        ghost.level = CTString(plat::Utf8ToUtf16(c.asked));
        ghost.inputs.assign(1, 0);  // one step, that the level is looked for
        ghost.poses.resize(2);
        ghost.hasWorld = true;
        const std::string ghostPath = (scratch / "run.fyqghost").string();
        ASSERT_TRUE(fyqtest::WriteGhost(ghost, ghostPath));
        const fyqtest::ChildRun verify = fyqtest::RunGame(scratch.string(), {"--verify", ghostPath}, fyqtest::kChildGuardSeconds, data.string());
        const JsonDocument verdict = JsonDocument::parse(verify.out.substr(0, verify.out.find('\n')), nullptr, false);
        ASSERT_TRUE(verdict.is_object()) << verify.out << verify.err;
        EXPECT_EQ(verdict.value("result", ""), "refused");
        const std::string why = verdict.value("why", "");
        if (c.file.empty()) EXPECT_EQ(why, "the pack has no level " + c.asked);
        else EXPECT_EQ(why.rfind(told, 0), 0u) << why;
    }
    fs::remove_all(scratch);
}

}  // namespace pack_words
