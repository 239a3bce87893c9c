// The verify mode run as the server runs it: the built game with --verify on a ghost file, read
// from its standard output and exit code. Every hostile file gives one well-formed verdict line
// and an exit code of 0, 1 or 2.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/AppTestSupport.h"
#include "support/NamedPipe.h"
#include "support/RefusedContent.h"
#include "support/ScratchPack.h"
#include "app/Ghost.h"
#include "content/PackArchive.h"
#include "platform/Text.h"

namespace {

using nlohmann::ordered_json;

constexpr uint32_t kFinishedRunSeed = 0x2545F491u;

// The pilot's run of the first level to its finish, flown once for all cases.
const Ghost& FinishedRun() {
    static const Ghost ghost = fyqtest::FlyFirstLevel(7500, kFinishedRunSeed);
    return ghost;
}

struct Verdict {
    int exitCode = -1;
    bool killedAtGuard = false;
    ordered_json json;
    std::vector<std::string> traceLines;
    std::string err;
};

Verdict Verify(const std::string& scratch, const std::string& ghostPath, const std::vector<std::string>& extra = {},
               const std::string& dataFolder = FYQ_BUILD_DIR) {
    std::vector<std::string> args{"--verify", ghostPath};
    args.insert(args.end(), extra.begin(), extra.end());
    // A verify that waits on its file would hold a server's queue: two minutes is far past any
    // verdict and only guards the test run.
    const fyqtest::ChildRun run = fyqtest::RunGame(scratch, args, 120, dataFolder);
    Verdict v;
    v.exitCode = run.exitCode;
    v.killedAtGuard = run.killedAtGuard;
    v.err = run.err;
    const size_t end = run.out.find('\n');
    v.json = ordered_json::parse(run.out.substr(0, end), nullptr, false);
    for (size_t at = end; at != std::string::npos && at + 1 < run.out.size();) {
        const size_t next = run.out.find('\n', at + 1);
        v.traceLines.push_back(run.out.substr(at + 1, next - at - 1));
        at = next;
    }
    return v;
}

std::string Path(const std::string& scratch) { return scratch + "/run.fyqghost"; }

// The ghost's archive with its meta.json edited.
std::vector<uint8_t> WithMeta(const Ghost& ghost, const std::function<void(ordered_json&)>& edit) {
    std::vector<PackEntry> entries;
    BuildGhostMembers(ghost, entries);
    PackEntry* meta = FindPackEntry(entries, u"meta.json");
    ordered_json doc = ordered_json::parse(meta->bytes.begin(), meta->bytes.end());
    edit(doc);
    const std::string text = doc.dump();
    meta->bytes.assign(text.begin(), text.end());
    std::vector<uint8_t> bytes;
    WritePack(entries, bytes, false);
    return bytes;
}

struct VerifyCase {
    const char* name;
    // Writes the file to verify at the path (nothing for a missing file).
    std::function<void(const std::string& path)> make;
    int exitCode;
    // The verdict's "result"; null: anything but "matched".
    const char* result;
    std::function<void(const Verdict&)> check;
};

// The last step of the recording that carries a world hash.
int32_t LastHashedStep(const Ghost& g) { return static_cast<int32_t>(g.hashes.size()) * kGhostHashInterval; }

// A verdict refusing a file that is no regular file, saying so.
void ExpectRefusedAsNoRegularFile(const Verdict& v) {
    EXPECT_FALSE(v.killedAtGuard) << "the verify waited on its file until it was killed";
    const std::string why = v.json.value("why", "");
    EXPECT_NE(why.find("run.fyqghost is not a regular file"), std::string::npos) << why;
}

const VerifyCase kVerifyCases[] = {
    {"ANamedPipeIsRefusedWithoutWaitingForAWriter",
     [](const std::string& path) { ASSERT_TRUE(fyqtest::MakeNamedPipe(path)); }, 2, "refused",
     ExpectRefusedAsNoRegularFile},
    {"ADeviceIsRefused",
     [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }, 2, "refused",
     ExpectRefusedAsNoRegularFile},
    {"AFolderIsRefused", [](const std::string& path) { std::filesystem::create_directory(path); }, 2, "refused",
     [](const Verdict& v) { EXPECT_NE(v.json.value("why", "").find("could not be opened"), std::string::npos); }},
    {"AMissingFileIsRefused", [](const std::string&) {}, 2, "refused",
     [](const Verdict& v) {
         ASSERT_TRUE(v.json.is_object());
         for (const char* key : {"build", "physicsHere", "maths", "result", "why"}) EXPECT_TRUE(v.json.contains(key)) << key;
         EXPECT_EQ(v.json["result"], "refused");
         EXPECT_EQ(v.json.size(), 5u);
     }},
    {"ADamagedArchiveIsRefused",
     [](const std::string& path) {
         std::vector<uint8_t> bytes;
         FinishedRun().ToArchiveBytes(bytes);
         bytes.resize(bytes.size() / 2);
         for (size_t i = 16; i < bytes.size(); i += 7) bytes[i] ^= 0x5A;
         fyqtest::WriteBytes(path, bytes);
     },
     2, "refused", [](const Verdict& v) { EXPECT_EQ(v.json["result"], "refused"); }},
    {"AGhostOfAnUnknownLevelIsRefused",
     [](const std::string& path) {
         Ghost ghost = FinishedRun();
         ghost.level = u"no-such-level";
         fyqtest::WriteGhost(ghost, path);
     },
     2, "refused",
     [](const Verdict& v) {
         EXPECT_EQ(v.json["why"], "the pack has no level no-such-level");
         EXPECT_EQ(v.json["level"], "no-such-level");
     }},
    {"AHeaderClaimingAHugeStepCountIsRefused",
     [](const std::string& path) {
         fyqtest::WriteBytes(path, WithMeta(FinishedRun(), [](ordered_json& m) { m["steps"] = 2147483647; }));
     },
     2, "refused",
     [](const Verdict& v) { EXPECT_EQ(v.json["result"], "refused"); }},
    {"TheRunItselfMatches", [](const std::string& path) { fyqtest::WriteGhost(FinishedRun(), path); }, 0, "matched",
     [](const Verdict& v) {
         const Ghost& g = FinishedRun();
         EXPECT_EQ(v.json["result"], "matched");
         EXPECT_EQ(v.json["diverged"], -1);
         EXPECT_EQ(v.json["replayed"], g.StepCount());
         EXPECT_EQ(v.json["steps"], g.StepCount());
         EXPECT_EQ(v.json["finish"], g.finish);
         EXPECT_EQ(v.json["claimedFinish"], g.finish);
         EXPECT_EQ(v.json["timeMs"], (g.finish + 1) * 8);
         EXPECT_EQ(v.json["worldChecks"], static_cast<int>(g.hashes.size()));
         // A race places no items: its drum is the seat's own, and the finish tells it came home.
         EXPECT_EQ(v.json["mode"], "race");
         EXPECT_EQ(v.json["drums"], 0);
         EXPECT_EQ(v.json["drumsHome"], 0);
         EXPECT_FALSE(v.json.contains("why"));
         EXPECT_EQ(v.traceLines.size(), static_cast<size_t>(g.StepCount() / 32));
         ASSERT_FALSE(v.traceLines.empty());
         char first[32];
         std::snprintf(first, sizeof first, "32 %08X", g.hashes[0]);
         EXPECT_EQ(v.traceLines[0], first);
     }},
    // The three drums of a co-operative level are its items, none of them home in this short run.
    {"ACoOperativeRunCountsTheDrumsItPlaced",
     [](const std::string& path) { fyqtest::WriteGhost(fyqtest::FlyLevel(u"fuel-recovery", 64, kFinishedRunSeed), path); },
     0, "matched",
     [](const Verdict& v) {
         EXPECT_EQ(v.json["level"], "fuel-recovery");
         EXPECT_EQ(v.json["mode"], "coop");
         EXPECT_EQ(v.json["drums"], 3);
         EXPECT_EQ(v.json["drumsHome"], 0);
         EXPECT_EQ(v.json["finish"], -1);
     }},
    {"OneInputChangedDivergesAtOrAfterIt",
     [](const std::string& path) {
         Ghost ghost = FinishedRun();
         ghost.inputs[200] ^= 4;
         fyqtest::WriteGhost(ghost, path);
     },
     1, "diverged",
     [](const Verdict& v) {
         EXPECT_EQ(v.json["result"], "diverged");
         EXPECT_GE(v.json["diverged"].get<int>(), 200);
         EXPECT_EQ(v.json["replayed"].get<int>(), v.json["diverged"].get<int>() + 1);
         EXPECT_TRUE(v.json.contains("why"));
     }},
    {"AThirtyOneStepGhostHasTheBareChain",
     [](const std::string& path) {
         Ghost ghost = FinishedRun();
         ghost.Truncate(31);
         ghost.finish = -1;
         fyqtest::WriteGhost(ghost, path);
     },
     0, "matched",
     [](const Verdict& v) {
         EXPECT_EQ(v.json["result"], "matched");
         EXPECT_EQ(v.json["chain"], "811C9DC5");
         EXPECT_EQ(v.json["worldChecks"], 0);
         EXPECT_EQ(v.json["finish"], -1);
         EXPECT_TRUE(v.traceLines.empty());
     }},
    {"AStartPoseElsewhereDivergesAtZero",
     [](const std::string& path) {
         Ghost ghost = FinishedRun();
         ghost.poses[0].shipX += 3.0;
         fyqtest::WriteGhost(ghost, path);
     },
     1, "diverged",
     [](const Verdict& v) {
         EXPECT_EQ(v.json["diverged"], 0);
         EXPECT_EQ(v.json["replayed"], 0);
         EXPECT_EQ(v.json["why"], "the ship does not start where the recording's did");
     }},
    {"ATwoSeatGhostOnAOneShipLevelGivesAVerdict",
     [](const std::string& path) {
         Ghost ghost = FinishedRun();
         ghost.seatTracks = {ghost.inputs, std::vector<uint8_t>(ghost.inputs.size(), 0)};
         ghost.team = {u"Tester", u"Kit"};
         ghost.seat = 0;
         fyqtest::WriteGhost(ghost, path);
     },
     -1, nullptr,  // the level places a second ship beside the first: the flight parts from the recording
     [](const Verdict& v) {
         EXPECT_EQ(v.json["seats"], 2);
         EXPECT_NE(v.json["result"], "matched");
         EXPECT_TRUE(v.exitCode == 1 || v.exitCode == 2) << v.exitCode;
     }},
    {"AGhostWithoutWorldHashesIsRefused",
     [](const std::string& path) {
         Ghost ghost = FinishedRun();
         ghost.hashes.clear();
         fyqtest::WriteGhost(ghost, path);
     },
     2, "refused",
     [](const Verdict& v) {
         EXPECT_NE(v.json["why"].get<std::string>().find("world hash"), std::string::npos) << v.json["why"];
         EXPECT_FALSE(v.json.contains("replayed"));
     }},
    {"OnlyTheFirstRecordedHashChangedDiverges",
     [](const std::string& path) {
         Ghost ghost = FinishedRun();
         ghost.hashes.front() ^= 0x00010000u;
         fyqtest::WriteGhost(ghost, path);
     },
     1, "diverged",
     [](const Verdict& v) {
         EXPECT_EQ(v.json["diverged"], kGhostHashInterval - 1);
         EXPECT_NE(v.json["why"].get<std::string>().find("the rest of the world was not"), std::string::npos);
     }},
    {"OnlyTheLastRecordedHashChangedDiverges",
     [](const std::string& path) {
         Ghost ghost = FinishedRun();
         ghost.hashes.back() ^= 0x80000000u;
         fyqtest::WriteGhost(ghost, path);
     },
     1, "diverged",
     [](const Verdict& v) {
         EXPECT_EQ(v.json["diverged"], LastHashedStep(FinishedRun()) - 1);
         EXPECT_NE(v.json["why"].get<std::string>().find("the rest of the world was not"), std::string::npos);
     }},
    // The last step's thrust moves the ship only from the next step on: the world after it judges it.
    {"OnlyTheLastInputChangedDiverges",
     [](const std::string& path) {
         Ghost ghost = FinishedRun();
         ghost.inputs.back() ^= 4;
         fyqtest::WriteGhost(ghost, path);
     },
     1, "diverged",
     [](const Verdict& v) {
         EXPECT_EQ(v.json["diverged"], FinishedRun().StepCount() - 1);
         EXPECT_EQ(v.json["replayed"], FinishedRun().StepCount());
     }},
    {"AWrongFinalWorldClaimDiverges",
     [](const std::string& path) {
         fyqtest::WriteBytes(path, WithMeta(FinishedRun(), [](ordered_json& m) { m["world"] = "0BADC0DE"; }));
     },
     1, "diverged",
     [](const Verdict& v) {
         EXPECT_EQ(v.json["diverged"], FinishedRun().StepCount() - 1);
         EXPECT_NE(v.json["why"].get<std::string>().find("0BADC0DE"), std::string::npos);
     }},
    {"AGhostWithoutItsFinalWorldIsRefused",
     [](const std::string& path) {
         // Cut off a hash step, so that no recorded hash covers the last steps either.
         Ghost ghost = FinishedRun();
         if (ghost.StepCount() % kGhostHashInterval == 0) ghost.Truncate(ghost.StepCount() - 1);
         fyqtest::WriteBytes(path, WithMeta(ghost, [](ordered_json& m) { m.erase("world"); }));
     },
     2, "refused",
     [](const Verdict& v) { EXPECT_NE(v.json["why"].get<std::string>().find("last"), std::string::npos); }},
};

class VerifyMode : public testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyMode, GivesOneWellFormedVerdict) {
    ASSERT_GE(FinishedRun().finish, 0) << "the pilot's run did not finish, so there is no ghost to verify";
    const std::string scratch = fyqtest::MakeScratchFolder(std::string("verify-") + GetParam().name);
    const std::string path = Path(scratch);
    GetParam().make(path);
    const Verdict v = Verify(scratch, path, {"--trace"});
    ASSERT_TRUE(v.json.is_object()) << "stdout is not one JSON object; stderr: " << v.err;
    for (const char* key : {"build", "physicsHere", "maths"}) EXPECT_TRUE(v.json.contains(key)) << key;
    if (GetParam().exitCode >= 0) { EXPECT_EQ(v.exitCode, GetParam().exitCode); }
    if (GetParam().result != nullptr) {
        EXPECT_EQ(v.json["result"], GetParam().result);
    } else {
        EXPECT_NE(v.json["result"], "matched");
    }
    GetParam().check(v);
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifyMode, testing::ValuesIn(kVerifyCases),
                         [](const testing::TestParamInfo<VerifyCase>& info) { return info.param.name; });

TEST(VerifyMode, TheVerdictGoesToTheOutFileWhenOneIsNamed) {
    const std::string scratch = fyqtest::MakeScratchFolder("verify-out");
    const fyqtest::ChildRun run =
        fyqtest::RunGame(scratch, {"--verify", scratch + "/none.fyqghost", "--out", scratch + "/verdict.json"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty());
    std::ifstream in(scratch + "/verdict.json");
    std::string line;
    std::getline(in, line);
    const ordered_json json = ordered_json::parse(line, nullptr, false);
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json["result"], "refused");
}

// A run of a level of a pack the player has in their own packs folder (fetched, or put there),
// and the data folder has not: the verify looks where the game looks and judges it, leaving the
// player's folders as they were.
TEST(VerifyMode, JudgesARunOfALevelInThePlayersOwnPacks) {
    const std::string scratch = fyqtest::MakeScratchFolder("verify-own-pack");
    const std::filesystem::path data = std::filesystem::path(scratch) / "empty-data";
    const std::filesystem::path packs = std::filesystem::path(scratch) / "data" / "FYQ" / "packs";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(packs);
    std::filesystem::copy(std::filesystem::path(FYQ_BUILD_DIR) / "levels", packs / "levels",
                          std::filesystem::copy_options::recursive);
    fyqtest::WriteGhost(FinishedRun(), Path(scratch));
    const Verdict v = Verify(scratch, Path(scratch), {}, data.string());
    ASSERT_TRUE(v.json.is_object()) << "stdout is not one JSON object; stderr: " << v.err;
    EXPECT_EQ(v.json["result"], "matched") << v.json.dump();
    EXPECT_EQ(v.exitCode, 0);
    // Nothing installed or created in the player's folders.
    const auto names = [](const std::filesystem::path& folder) {
        std::vector<std::string> list;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) list.push_back(entry.path().filename().string());
        return list;
    };
    EXPECT_EQ(names(packs.parent_path()), std::vector<std::string>{"packs"});
    EXPECT_EQ(names(packs), std::vector<std::string>{"levels"});
}

// A run of a level whose pack's picture is broken: refused, with the picture and what is wrong
// with it in the verdict's words.
TEST(VerifyMode, APackWithABadPictureSaysWhichAndWhy) {
    const std::string scratch = fyqtest::MakeScratchFolder("verify-bad-picture");
    std::vector<PackEntry> entries;
    for (const char* name : {"pack.json", "classic.tiles.json", "escapement.fyq.json"}) {
        std::ifstream in(std::string(FYQ_SOURCE_DIR) + "/assets/packs/clockwork/" + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << name;
        AddPackEntry(entries, plat::Utf8ToUtf16(name).c_str(), text.data(), text.size());
    }
    const std::string notAPicture = "GIF89a";
    AddPackEntry(entries, u"tiles.png", notAPicture.data(), notAPicture.size());
    std::vector<uint8_t> packBytes;
    ASSERT_TRUE(WritePack(entries, packBytes, false));
    const std::string packPath = scratch + "/broken.fyqpack";
    fyqtest::WriteBytes(packPath, packBytes);

    Ghost ghost = FinishedRun();
    ghost.level = u"escapement";
    ASSERT_TRUE(fyqtest::WriteGhost(ghost, Path(scratch)));
    const Verdict v = Verify(scratch, Path(scratch), {"--pack", packPath});
    ASSERT_TRUE(v.json.is_object()) << "stdout is not one JSON object; stderr: " << v.err;
    EXPECT_EQ(v.exitCode, 2);
    EXPECT_EQ(v.json["result"], "refused");
    EXPECT_EQ(v.json["why"], "the level could not be loaded: The pictures of " + packPath +
                                 " could not be used: tiles.png: the picture is not a PNG");
}

// A run of a level its pack holds but refuses for a description longer than a level's may be is
// refused with that cause, not as a level the pack lacks; and a pack whose tileset is refused is
// told as a pack that does not open is, with its document and the cause.
TEST(VerifyMode, ARunOfARefusedLevelOrOfAPackWithARefusedTilesetSaysWhy) {
    const std::string scratch = fyqtest::MakeScratchFolder("verify-refused");
    const std::filesystem::path built = std::filesystem::path(FYQ_BUILD_DIR) / "levels";
    const std::string start = R"({"type": "ship", "pos": [96, 96]}, {"type": "drum", "pos": [160, 160]})";
    const std::string level = fyqtest::WithLongText(fyqtest::RoomLevel("d4097", 6, 4, {}, start), "description", 4097);
    const std::filesystem::path wordy = std::filesystem::path(scratch) / "wordy";
    ASSERT_TRUE(fyqtest::MakeScratchPack(wordy, built, "0f6b2d8e-3c1a-4e7f-9b52-6d8a1c4e7f20", {{"d4097", level}}));
    const std::filesystem::path objects = std::filesystem::path(scratch) / "objects";
    ASSERT_TRUE(fyqtest::MakeScratchPack(objects, built, "5e2a9c1d-7b4f-4a38-8e06-3f1d9b7c2a45", {{"d4097", level}}));
    ASSERT_TRUE(fyqtest::WriteBytes((objects / "classic.tiles.json").string(), fyqtest::TilesetOfMany(true, 1025)));

    Ghost ghost = FinishedRun();
    ghost.level = u"d4097";
    ASSERT_TRUE(fyqtest::WriteGhost(ghost, Path(scratch)));
    const Verdict refused = Verify(scratch, Path(scratch), {"--pack", wordy.string()});
    ASSERT_TRUE(refused.json.is_object()) << "stdout is not one JSON object; stderr: " << refused.err;
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.json["result"], "refused");
    EXPECT_EQ(refused.json["why"], "\"d4097\" is refused: " + (wordy / "d4097.fyq.json").string() +
                                       " has a \"description\" longer than 4096 bytes");

    const Verdict unopened = Verify(scratch, Path(scratch), {"--pack", objects.string()});
    ASSERT_TRUE(unopened.json.is_object()) << "stdout is not one JSON object; stderr: " << unopened.err;
    EXPECT_EQ(unopened.json["result"], "refused");
    EXPECT_NE(unopened.err.find(objects.string() + ": classic.tiles.json defines more than 1024 objects"),
              std::string::npos)
        << unopened.err;
    EXPECT_EQ(unopened.json["why"], "\"d4097\" is in objects. This pack could not be opened: " + objects.string() +
                                        ": classic.tiles.json defines more than 1024 objects");
}

// A data folder whose only pack holds the first built-in level with another time limit.
std::string DataWithTimeLimit(const std::string& scratch, double seconds) {
    const std::filesystem::path built = std::filesystem::path(FYQ_BUILD_DIR) / "levels";
    ordered_json level = ordered_json::parse(fyqtest::ReadAll((built / "rock-garden.fyq.json").string()));
    level["timeLimit"] = seconds;
    const std::filesystem::path data = std::filesystem::path(scratch) / "limited";
    EXPECT_TRUE(fyqtest::MakeScratchPack(data / "levels", built, "5b1f0c2e-6d3a-4e8b-9c71-2a4f8e0d6b13",
                                         {{"rock-garden", level.dump(2) + "\n"}}));
    return data.string();
}

// The time limit in seconds that the finished run's clock reaches exactly at its finish.
double LimitAtTheFinish(const Ghost& run) { return ((run.finish + 1) * 8 / 100) / 10.0; }

struct PastTheLimitCase {
    const char* name;
    // The recording and the limit of the level it is judged on.
    std::function<Ghost()> run;
    std::function<double(const Ghost&)> limitSeconds;
    int exitCode;
    std::function<void(const Verdict&, const Ghost&)> check;
};

const PastTheLimitCase kPastTheLimitCases[] = {
    // 5.0 s ends at the first step after which the clock shows 5.1 s: 638 steps of 8 ms.
    {"AnUnfinishedRunIsJudgedUpToTheStepItsTimeRanOut", [] { return fyqtest::FlyFirstLevel(700, kFinishedRunSeed); },
     [](const Ghost&) { return 5.0; }, 1,
     [](const Verdict& v, const Ghost& g) {
         ASSERT_EQ(g.finish, -1) << "the run was meant to be unfinished";
         EXPECT_EQ(v.json["limitTenths"], 50);
         EXPECT_EQ(v.json["steps"], 700);
         EXPECT_EQ(v.json["diverged"], 638);
         EXPECT_EQ(v.json["replayed"], 638);
         EXPECT_EQ(v.json["finish"], -1);
         EXPECT_EQ(v.json["why"], "the run was out of time after step 638, with the level's 5.0 seconds gone, and "
                                  "the recording goes on to step 700");
     }},
    // The recording ends with the step its time ran out on, as the game's own recording of a run
    // out of time does: nothing goes on past the limit, and the run is as recorded.
    {"AnUnfinishedRunEndingOnTheStepItsTimeRanOutMatches",
     [] { return fyqtest::FlyFirstLevel(638, kFinishedRunSeed); }, [](const Ghost&) { return 5.0; }, 0,
     [](const Verdict& v, const Ghost& g) {
         ASSERT_EQ(g.finish, -1) << "the run was meant to be unfinished";
         EXPECT_EQ(v.json["result"], "matched");
         EXPECT_EQ(v.json["steps"], 638);
         EXPECT_EQ(v.json["replayed"], 638);
         EXPECT_EQ(v.json["diverged"], -1);
         EXPECT_EQ(v.json["finish"], -1);
         EXPECT_FALSE(v.json.contains("why")) << v.json["why"];
     }},
    // One step more is one step past the limit.
    {"AnUnfinishedRunOneStepPastItsTimeIsJudgedUpToThatStep",
     [] { return fyqtest::FlyFirstLevel(639, kFinishedRunSeed); }, [](const Ghost&) { return 5.0; }, 1,
     [](const Verdict& v, const Ghost&) {
         EXPECT_EQ(v.json["diverged"], 638);
         EXPECT_EQ(v.json["why"], "the run was out of time after step 638, with the level's 5.0 seconds gone, and "
                                  "the recording goes on to step 639");
     }},
    // Recorded on for long after the drum went home: the flight stops near the limit.
    {"AFinishedRunRecordedOnLongAfterIsJudgedNoFurtherThanARunCanGo",
     [] { return fyqtest::FlyFirstLevel(7500, kFinishedRunSeed, 400); }, LimitAtTheFinish, 1,
     [](const Verdict& v, const Ghost& g) {
         EXPECT_EQ(v.json["steps"], g.StepCount());
         EXPECT_EQ(v.json["finish"], g.finish) << "the finish within the limit is judged";
         const int judged = v.json["replayed"].get<int>();
         EXPECT_EQ(v.json["diverged"], judged);
         EXPECT_GT(judged, g.finish + 1 + 88) << "the drum's glide home is part of a run";
         EXPECT_LT(judged, g.finish + 1 + 200) << "the flight went on far past the level's time";
         EXPECT_EQ(v.json["why"].get<std::string>().rfind("the recording goes on to step " +
                                                              std::to_string(g.StepCount()) + ", and a run of this level",
                                                          0),
                   0u)
             << v.json["why"];
     }},
    // As long as the game itself records a run: until the drum is home and the frame is over.
    {"AFinishedRunRecordedToItsEndRightAtTheLimitMatches",
     [] { return fyqtest::FlyFirstLevel(7500, kFinishedRunSeed, 92); }, LimitAtTheFinish, 0,
     [](const Verdict& v, const Ghost& g) {
         EXPECT_EQ(v.json["result"], "matched");
         EXPECT_EQ(v.json["replayed"], g.StepCount());
         EXPECT_EQ(v.json["finish"], g.finish);
     }},
};

class VerifyPastTheLimit : public testing::TestWithParam<PastTheLimitCase> {};

// A server judging uploads flies a recording no further than its level's time allows, whatever
// the file holds, and says why the rest is not a run of the level.
TEST_P(VerifyPastTheLimit, GivesAVerdictOnTheStepsTheLevelAllows) {
    const std::string scratch = fyqtest::MakeScratchFolder(std::string("verify-limit-") + GetParam().name);
    const Ghost run = GetParam().run();
    ASSERT_TRUE(fyqtest::WriteGhost(run, Path(scratch)));
    const std::string data = DataWithTimeLimit(scratch, GetParam().limitSeconds(run));
    const Verdict v = Verify(scratch, Path(scratch), {}, data);
    ASSERT_TRUE(v.json.is_object()) << "stdout is not one JSON object; stderr: " << v.err;
    EXPECT_EQ(v.exitCode, GetParam().exitCode);
    if (GetParam().exitCode == 1) {
        EXPECT_EQ(v.json["result"], "diverged");
    }
    GetParam().check(v, run);
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifyPastTheLimit, testing::ValuesIn(kPastTheLimitCases),
                         [](const testing::TestParamInfo<PastTheLimitCase>& info) { return info.param.name; });

}  // namespace
