// Ghost files: what is written, what is read back, and every way a hostile file is refused
// without leaving half a ghost behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "content/PackArchive.h"
#include "foundation/JsonLayer.h"
#include "platform/Text.h"
#include "support/NamedPipe.h"
#include "support/ScratchRoot.h"

#include "support/TestText.h"
namespace {


// Builds ghosts with known contents, turns them into archive members or files, and checks what
// comes back. MakeGhost gives the valid starting point; the hostile cases take its members, spoil
// some part of them with the small helpers, and pack them again for ReadGhost to refuse. Later
// tests cover the record's own arithmetic, such as truncation and finish time, and then paths,
// saves and loads on disk under a scratch root that the GhostFolders fixture removes.
Ghost MakeGhost(int32_t steps, int32_t seats = 1) {
    Ghost ghost;
    ghost.level = u"cave";
    ghost.name = u"Ann";
    ghost.seed = 0xDEADBEEFu;
    ghost.time = 123;
    ghost.date = 1790000000u;
    ghost.finish = steps - 1;
    ghost.pack = u"p";
    ghost.revision = std::string(64, 'e');
    ghost.levelEdition.Set(2, 3);
    ghost.tilesetEdition.Set(1, 0);
    ghost.physics = 2;
    ghost.lowDetail = true;
    ghost.build = "1.2.3.4";
    for (int32_t i = 0; i < steps; ++i) ghost.inputs.push_back(static_cast<uint8_t>(i % 16));
    // Runs one past the inputs, as there is a pose before the first step too: 8 steps give 9
    // poses. Multiples of 0.37 and 0.11 mostly fall between sixty-fourths, so the file's rounding
    // has something to do.
    for (int32_t i = 0; i <= steps; ++i) {
        Pose pose;
        pose.shipX = 100.0 + i * 0.37;
        pose.shipY = 200.0 - i * 0.11;
        pose.shipHeading = (i * 3) % 256 + 0.25;
        pose.towX = pose.shipX + 40.015625;
        pose.towY = pose.shipY - 3.0;
        pose.towHeading = 255.5;
        pose.flags = static_cast<uint8_t>(i % 3);
        ghost.poses.push_back(pose);
    }
    // One hash per full 32 steps: 31 steps give none, 64 give two, 100 give three.
    for (int32_t k = 0; k < steps / 32; ++k) ghost.hashes.push_back(0x01020304u * static_cast<uint32_t>(k + 1));
    if (seats > 1) {
        for (int32_t s = 0; s < seats; ++s) {
            // Seat 1 is the ghost's own, so its track must equal inputs; the other seats hold a
            // constant 7, which sets them apart from it.
            ghost.seatTracks.push_back(s == 1 ? ghost.inputs : std::vector<uint8_t>(static_cast<size_t>(steps), 7));
            ghost.team.push_back(CTString(s == 0 ? u"Kit" : s == 1 ? u"Ann" : u"Joan"));
        }
        ghost.seat = 1;
    }
    return ghost;
}

// The tests rely on the order of the members: poses.bin is third, and with fewer than 32 steps a
// team's seats.bin is last.
std::vector<PackEntry> Members(const Ghost& ghost) {
    std::vector<PackEntry> entries;
    BuildGhostMembers(ghost, entries);
    return entries;
}

std::vector<uint8_t> Archive(const std::vector<PackEntry>& entries) {
    std::vector<uint8_t> bytes;
    WritePack(entries, bytes, false);
    return bytes;
}

void SetMember(std::vector<PackEntry>& entries, const WCHAR* name, const std::string& bytes) {
    AddPackEntry(entries, name, bytes.data(), bytes.size());
}

JsonDocument Meta(const std::vector<PackEntry>& entries) {
    const PackEntry* meta = FindPackEntry(entries, u"meta.json");
    JsonDocument document;
    std::string message;
    ParseJsonText(std::string(meta->bytes.begin(), meta->bytes.end()), document, message);
    return document;
}

// The change is made on the parsed document, which is then dumped again, so the member stays valid
// JSON and a refusal comes from the value that was touched.
void SetMeta(std::vector<PackEntry>& entries, const std::function<void(JsonDocument&)>& change) {
    JsonDocument document = Meta(entries);
    change(document);
    SetMember(entries, u"meta.json", DumpJsonText(document));
}

// The size is made signed before delta is added, so a negative delta shortens the member; growth
// adds zero bytes. delta must not take off more than there is, and storedSize has to follow or the
// entry would give two different sizes.
void Resize(std::vector<PackEntry>& entries, const WCHAR* name, int64_t delta) {
    PackEntry* entry = FindPackEntry(entries, name);
    entry->bytes.resize(static_cast<size_t>(static_cast<int64_t>(entry->bytes.size()) + delta));
    entry->storedSize = entry->bytes.size();
}

// steps and seats go to MakeGhost, make spoils the members and returns the packed bytes, and
// message is the start of the expected refusal. A null message asks just for some text.
struct HostileCase {
    const char* what;
    int32_t steps;
    int32_t seats;
    std::function<std::vector<uint8_t>(std::vector<PackEntry>&)> make;
    const char* message;
};

TEST(GhostFile, RefusesHostileFilesWithAMessageAndNoPartialGhost) {
    const auto archive = [](std::vector<PackEntry>& e) { return Archive(e); };
    const std::vector<HostileCase> cases = {
        {"a damaged archive checksum", 64, 1,
         [](std::vector<PackEntry>& e) {
             std::vector<uint8_t> bytes;
             WritePack(e, bytes, true);
             // Flips one byte in the middle of the archive, wherever that falls; the wording of
             // the refusal is left open, so message is null.
             bytes[bytes.size() / 2] ^= 0xFF;
             return bytes;
         },
         nullptr},
        {"no poses member", 8, 1,
         [](std::vector<PackEntry>& e) {
             e.erase(e.begin() + 2);
             return Archive(e);
         },
         "not a ghost: it lacks meta.json, inputs.bin or poses.bin"},
        {"meta.json that is not JSON", 8, 1,
         [&](std::vector<PackEntry>& e) {
             SetMember(e, u"meta.json", "{ \"format\": ");
             return archive(e);
         },
         "meta.json: "},
        {"meta.json that is an array", 8, 1,
         [&](std::vector<PackEntry>& e) {
             SetMember(e, u"meta.json", "[\"fyq-ghost\"]");
             return archive(e);
         },
         "not a ghost: meta.json does not say fyq-ghost"},
        {"the wrong format", 8, 1,
         [&](std::vector<PackEntry>& e) {
             SetMeta(e, [](JsonDocument& d) { d["format"] = "fyq-level"; });
             return archive(e);
         },
         "not a ghost: meta.json does not say fyq-ghost"},
        {"format version 3", 8, 1,
         [&](std::vector<PackEntry>& e) {
             SetMeta(e, [](JsonDocument& d) { d["version"] = 3; });
             return archive(e);
         },
         "ghost format 3, and this build reads formats 1 and 2"},
        {"a negative countdown", 8, 1,
         [&](std::vector<PackEntry>& e) {
             SetMeta(e, [](JsonDocument& d) { d["countdown"] = -4; });
             return archive(e);
         },
         "the ghost says a countdown of -4 steps"},
        {"inputs one short of the steps", 8, 1,
         [&](std::vector<PackEntry>& e) {
             // A pose takes 21 bytes in the file, so 8 steps carry 9 * 21 = 189 bytes. The next
             // case takes off one whole record and leaves 168.
             Resize(e, u"inputs.bin", -1);
             return archive(e);
         },
         "the ghost says 8 steps but carries 7 inputs and 189 bytes of poses"},
        {"poses one record short", 8, 1,
         [&](std::vector<PackEntry>& e) {
             Resize(e, u"poses.bin", -21);
             return archive(e);
         },
         "the ghost says 8 steps but carries 8 inputs and 168 bytes of poses"},
        {"an empty poses member", 8, 1,
         [&](std::vector<PackEntry>& e) {
             SetMember(e, u"poses.bin", "");
             return archive(e);
         },
         "the ghost says 8 steps but carries 8 inputs and 0 bytes of poses"},
        {"a header claiming a huge step count", 8, 1,
         [&](std::vector<PackEntry>& e) {
             // 2147483647 is the largest int32_t, so the pose count, one more than the steps, does
             // not fit in that type. The refusal reports the claimed figure beside the sizes
             // really present.
             SetMeta(e, [](JsonDocument& d) { d["steps"] = 2147483647; });
             return archive(e);
         },
         "the ghost says 2147483647 steps but carries 8 inputs and 189 bytes of poses"},
        {"no step count", 8, 1,
         [&](std::vector<PackEntry>& e) {
             SetMeta(e, [](JsonDocument& d) { d.erase("steps"); });
             return archive(e);
         },
         "the ghost says -1 steps but carries 8 inputs and 189 bytes of poses"},
        {"hashes for 31 steps", 31, 1,
         [&](std::vector<PackEntry>& e) {
             // 31 steps are one short of the first hash, so even a single hash of 4 bytes is too
             // many.
             SetMember(e, u"hashes.bin", std::string(4, '\x01'));
             return archive(e);
         },
         "the ghost has 4 bytes of world hashes, and 31 steps want 0"},
        {"a hash too many for 64 steps", 64, 1,
         [&](std::vector<PackEntry>& e) {
             Resize(e, u"hashes.bin", 4);
             return archive(e);
         },
         "the ghost has 12 bytes of world hashes, and 64 steps want 8"},
        {"a world hash that is not eight hex digits", 8, 1,
         [&](std::vector<PackEntry>& e) {
             // Eight characters long, so the length is right and the G alone is wrong.
             SetMeta(e, [](JsonDocument& d) { d["world"] = "12345G78"; });
             return archive(e);
         },
         "the ghost's world hash is not eight hexadecimal digits"},
        {"a world hash given as a number", 8, 1,
         [&](std::vector<PackEntry>& e) {
             // 305419896 is 0x12345678, eight hexadecimal digits as a number, yet the value has to
             // be text.
             SetMeta(e, [](JsonDocument& d) { d["world"] = 305419896; });
             return archive(e);
         },
         "the ghost's world hash is not eight hexadecimal digits"},
        {"a team whose count differs from its seats", 8, 3,
         [&](std::vector<PackEntry>& e) {
             // The last of three names goes while seats.bin keeps its three tracks of 8 bytes, 24
             // in all.
             SetMeta(e, [](JsonDocument& d) { d["team"].erase(2); });
             return archive(e);
         },
         "the ghost's team is 2 seats, its own seat 1, and 24 bytes of their inputs for 8 steps"},
        {"a team of one", 8, 3,
         [&](std::vector<PackEntry>& e) {
             SetMeta(e, [](JsonDocument& d) { d["team"] = JsonDocument::array({"Ann"}); });
             return archive(e);
         },
         "the ghost's team is 1 seats, its own seat 1, and 24 bytes of their inputs for 8 steps"},
        {"seat tracks one byte short", 8, 3,
         [&](std::vector<PackEntry>& e) {
             Resize(e, u"seats.bin", -1);
             return archive(e);
         },
         "the ghost's team is 3 seats, its own seat 1, and 23 bytes of their inputs for 8 steps"},
        {"an own seat past the team", 8, 3,
         [&](std::vector<PackEntry>& e) {
             SetMeta(e, [](JsonDocument& d) { d["seat"] = 3; });
             return archive(e);
         },
         "the ghost's team is 3 seats, its own seat 3, and 24 bytes of their inputs for 8 steps"},
        {"a team without its seats", 8, 3,
         [&](std::vector<PackEntry>& e) {
             // Eight steps are too few for a hash, so the last member is seats.bin.
             e.pop_back();
             return archive(e);
         },
         "a team's ghost without its team or its seats"},
        {"inputs that are not the own seat's track", 8, 3,
         [&](std::vector<PackEntry>& e) {
             // Seat 0's track is all 7 while inputs begin with 0, so the two differ at the first
             // byte.
             SetMeta(e, [](JsonDocument& d) { d["seat"] = 0; });
             return archive(e);
         },
         "the ghost's inputs are not seat 0's track"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PackEntry> entries = Members(MakeGhost(c.steps, c.seats));
        const std::vector<uint8_t> bytes = c.make(entries);
        Ghost ghost = MakeGhost(4);  // a read must clear what was there
        CTString message;
        EXPECT_FALSE(ReadGhost(ghost, bytes.data(), bytes.size(), message));
        EXPECT_FALSE(message.IsEmpty());
        if (c.message) {
            // rfind at position 0 tests for a prefix, so a message may go on with detail after the
            // expected words, such as what the JSON parser found.
            EXPECT_EQ(Narrow(message).rfind(c.message, 0), 0u) << Narrow(message);
        }
        EXPECT_TRUE(ghost.level.IsEmpty());
        EXPECT_TRUE(ghost.inputs.empty());
        EXPECT_TRUE(ghost.poses.empty());
        EXPECT_TRUE(ghost.hashes.empty());
        EXPECT_TRUE(ghost.seatTracks.empty());
        EXPECT_EQ(ghost.finish, -1);
    }
}

TEST(GhostFile, ReadsBackWhatWasWrittenWithPosesToASixtyFourth) {
    for (int32_t seats : {1, 3}) {
        SCOPED_TRACE(seats);
        const Ghost ghost = MakeGhost(100, seats);
        std::vector<uint8_t> bytes;
        ghost.ToArchiveBytes(bytes);
        Ghost back;
        CTString message;
        ASSERT_TRUE(ReadGhost(back, bytes.data(), bytes.size(), message)) << Narrow(message);
        EXPECT_TRUE(back.level == ghost.level);
        EXPECT_TRUE(back.name == ghost.name);
        EXPECT_TRUE(back.pack == ghost.pack);
        EXPECT_EQ(back.seed, ghost.seed);
        EXPECT_EQ(back.time, 123u);
        EXPECT_EQ(back.date, 1790000000u);
        EXPECT_EQ(back.finish, 99);
        EXPECT_EQ(back.revision, ghost.revision);
        EXPECT_EQ(back.levelEdition.ToText(), "2.3");
        EXPECT_EQ(back.tilesetEdition.ToText(), "1.0");
        EXPECT_EQ(back.physics, 2);
        EXPECT_TRUE(back.lowDetail);
        EXPECT_EQ(back.build, "1.2.3.4");
        EXPECT_EQ(back.inputs, ghost.inputs);
        EXPECT_EQ(back.hashes, ghost.hashes);
        EXPECT_EQ(back.seatTracks, ghost.seatTracks);
        EXPECT_EQ(back.seat, ghost.seat);
        EXPECT_TRUE(NameListsEqual(back.team, ghost.team));
        ASSERT_EQ(back.poses.size(), ghost.poses.size());
        for (size_t i = 0; i < ghost.poses.size(); ++i) {
            EXPECT_TRUE(back.poses[i].Matches(ghost.poses[i])) << i;
            // Rounding to the nearest 1/64 is off by at most half of that, 1/128; the 1e-12 allows
            // for error in the doubles themselves.
            EXPECT_LE(std::abs(back.poses[i].shipX - ghost.poses[i].shipX), 1.0 / 128 + 1e-12);
        }
    }
}

// Writing does not refuse the mismatch. poses.bin is written even when empty, while hashes.bin and
// seats.bin are left out when there is nothing for them. Reading then refuses, as 5 steps want 6 *
// 21 = 126 bytes of poses.
TEST(GhostFile, WithoutPosesIsWrittenButRefusedOnReading) {
    Ghost ghost = MakeGhost(5);
    ghost.poses.clear();
    const std::vector<PackEntry> entries = Members(ghost);
    ASSERT_NE(FindPackEntry(entries, u"poses.bin"), nullptr);
    EXPECT_TRUE(FindPackEntry(entries, u"poses.bin")->bytes.empty());
    EXPECT_EQ(FindPackEntry(entries, u"hashes.bin"), nullptr);
    EXPECT_EQ(FindPackEntry(entries, u"seats.bin"), nullptr);
    std::vector<uint8_t> bytes;
    ghost.ToArchiveBytes(bytes);
    Ghost back;
    CTString message;
    EXPECT_FALSE(ReadGhost(back, bytes.data(), bytes.size(), message));
}

// The team is turned into text, which is no list of names, while seats.bin stays in the archive
// and the meta data still says seat 1. At version 1 none of this is used, so the read succeeds
// with no team and seat 0.
TEST(GhostFile, AVersionOneFileIgnoresATeamItCarries) {
    std::vector<PackEntry> entries = Members(MakeGhost(8, 3));
    SetMeta(entries, [](JsonDocument& d) {
        d["version"] = 1;
        d["team"] = "not a list";
    });
    const std::vector<uint8_t> bytes = Archive(entries);
    Ghost back;
    CTString message;
    ASSERT_TRUE(ReadGhost(back, bytes.data(), bytes.size(), message)) << Narrow(message);
    EXPECT_TRUE(back.seatTracks.empty());
    EXPECT_TRUE(back.team.empty());
    EXPECT_EQ(back.seat, 0);
}

TEST(GhostRecord, FinishTruncateAndPoseAtFollowTheSteps) {
    Ghost ghost = MakeGhost(100, 3);
    ghost.finish = 99;
    // Steps 0 to 99 are 100 steps of 8 ms. An unfinished ghost gives 0, and so does a finish at
    // step 10 inside a countdown of 20, where a plain subtraction would go below zero.
    EXPECT_EQ(ghost.FinishMs(), 800u);
    ghost.finish = -1;
    EXPECT_EQ(ghost.FinishMs(), 0u);
    ghost.finish = 10;
    ghost.countdown = 20;
    EXPECT_EQ(ghost.FinishMs(), 0u);

    // The index is held within the poses at both ends, so -5 gives the start and 150 the last
    // pose, 100; a ghost without poses gives a pose at 0.
    EXPECT_EQ(ghost.PoseAt(-5).shipX, ghost.poses[0].shipX);
    EXPECT_EQ(ghost.PoseAt(150).shipX, ghost.poses[100].shipX);
    EXPECT_EQ(Ghost().PoseAt(3).shipX, 0.0);

    Ghost same = ghost;
    // Cutting to the present length keeps all the steps. A cut to 64 leaves 65 poses and 2 hashes
    // and shortens the seat tracks with them; a cut to 0 still keeps the starting pose.
    same.Truncate(100);
    EXPECT_EQ(same.StepCount(), 100);
    same.Truncate(64);
    EXPECT_EQ(same.StepCount(), 64);
    EXPECT_EQ(same.poses.size(), 65u);
    EXPECT_EQ(same.hashes.size(), 2u);
    for (const auto& track : same.seatTracks) EXPECT_EQ(track.size(), 64u);
    same.Truncate(0);
    EXPECT_TRUE(same.inputs.empty());
    EXPECT_EQ(same.poses.size(), 1u);
    EXPECT_TRUE(same.hashes.empty());
    for (const auto& track : same.seatTracks) EXPECT_TRUE(track.empty());
    EXPECT_EQ(ghost.StepCount(), 100);  // the copy was deep
}

// The world after the last step goes with the recording as eight hexadecimal digits; a cut
// recording claims the world at its new end when the step hashes are known, else nothing.
TEST(GhostRecord, TheWorldAfterTheLastStepIsKeptAndFollowsACut) {
    Ghost ghost = MakeGhost(40);
    // Entry i is the world after step i, counted from 0, so the last is 0xA0000027, as 39 is 0x27.
    // After the cut to 33 steps the world is entry 32, 0xA0000020.
    for (int32_t i = 0; i < 40; ++i) ghost.stepWorlds.push_back(0xA0000000u + static_cast<uint32_t>(i));
    ghost.world = ghost.stepWorlds.back();
    ghost.hasWorld = true;
    EXPECT_EQ(Meta(Members(ghost))["world"], "A0000027");
    std::vector<uint8_t> bytes;
    ghost.ToArchiveBytes(bytes);
    Ghost back;
    CTString message;
    ASSERT_TRUE(ReadGhost(back, bytes.data(), bytes.size(), message)) << Narrow(message);
    EXPECT_TRUE(back.hasWorld);
    EXPECT_EQ(back.world, 0xA0000027u);

    Ghost cut = ghost;
    cut.Truncate(33);
    EXPECT_TRUE(cut.hasWorld);
    EXPECT_EQ(cut.world, 0xA0000020u);
    back.Truncate(33);  // read from a file: the step hashes are not known
    EXPECT_FALSE(back.hasWorld);
    EXPECT_FALSE(Meta(Members(back)).contains("world"));
    Ghost none = MakeGhost(8);
    EXPECT_FALSE(Meta(Members(none)).contains("world"));
}

class GhostFolders : public ::testing::Test {
protected:
    std::filesystem::path root = test_support::MakeScratchRoot("fyq-ghosts");
    // The folder override outlasts a test, so it is reset here, where that happens even after a
    // failed assertion; a later test would otherwise look in the wrong place.
    ~GhostFolders() override {
        SetGhostFolderOverride(CTString());
        test_support::RemoveScratchRoot(root);
    }
};

// An id becomes one folder name: in these cases letters, digits, dots and hyphens stay and other
// characters turn into an underscore. A name of . or .. would mean the folder itself or its
// parent, so those dots are replaced too, and an empty id becomes level.
TEST_F(GhostFolders, LevelIdsStayOneFolderBelowTheGhostRoot) {
    const struct {
        const char16_t* id;
        const char* folder;
    } cases[] = {
        {u"Ice/Cave 2", "Ice_Cave_2"}, {u"", "level"},          {u"..", "__"},       {u".", "_"},
        {u"..\\..\\etc", ".._.._etc"},   {u"c:\\x", "c__x"},       {u"a..b", "a..b"},   {u"caf\u00e9", "caf_"},
        {u"the-original-and-best-2", "the-original-and-best-2"},
    };
    const std::filesystem::path ghosts = root / "data" / "FYQ" / "ghosts";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::filesystem::path path(Narrow(GhostFilePath(CTString(c.id), 123, 456)));
        EXPECT_EQ(path.filename().string(), "123-456.fyqghost");
        EXPECT_EQ(path.parent_path().filename().string(), c.folder);
        EXPECT_EQ(path.parent_path().parent_path(), ghosts);
        // With a folder named .. the check above would still pass, since parent_path works on the
        // text alone. Normalising first resolves the dots and would show the file outside the
        // ghost root.
        EXPECT_EQ(path.lexically_normal().parent_path().parent_path(), ghosts);
    }
    // The override takes the place of the whole root; the level's folder and the time-date name
    // are still added below it.
    SetGhostFolderOverride(CTString(u"/somewhere/else"));
    EXPECT_EQ(Narrow(GhostFilePath(CTString(u"x"), 1, 2)), "/somewhere/else/x/1-2.fyqghost");
}

TEST_F(GhostFolders, SavesLoadsAndNamesTheFileInAMessage) {
    const Ghost ghost = MakeGhost(40);
    const CTString path = GhostFilePath(ghost.level, ghost.time, ghost.date);
    CTString message;
    ASSERT_TRUE(ghost.SaveFile(path, message)) << Narrow(message);
    EXPECT_TRUE(GhostFileExists(ghost.level, ghost.time, ghost.date));
    EXPECT_FALSE(GhostFileExists(ghost.level, ghost.time, ghost.date + 1));
    Ghost back;
    ASSERT_TRUE(back.LoadFile(path, message)) << Narrow(message);
    EXPECT_EQ(back.inputs, ghost.inputs);

    const std::string bad = Narrow(path) + ".bad";
    std::filesystem::copy_file(Narrow(path), bad);
    // Cut to ten bytes, the copy no longer loads, and the message starts with that file's path.
    // back held a good ghost until then and must come out empty.
    std::filesystem::resize_file(bad, 10);
    EXPECT_FALSE(back.LoadFile(CTString(std::u16string_view(plat::Utf8ToUtf16(bad))), message));
    EXPECT_EQ(Narrow(message).rfind(bad + ": ", 0), 0u) << Narrow(message);
    EXPECT_TRUE(back.inputs.empty());
}

// A named pipe where the best run's ghost should be: read without waiting for a writer, refused
// in words, and, not being a file, neither replaced nor written by a save, which says why.
TEST_F(GhostFolders, APipeAtTheGhostsPathIsRefusedAndLeftAsItIsByASave) {
    const Ghost ghost = MakeGhost(40);
    const CTString path = GhostFilePath(ghost.level, ghost.time, ghost.date);
    const std::filesystem::path native(Narrow(path));
    std::filesystem::create_directories(native.parent_path());
    ASSERT_TRUE(fyqtest::MakeNamedPipe(native));
    // back begins with three steps and loaded with true, so the checks below fail if the load
    // never finished or left old contents behind.
    Ghost back = MakeGhost(3);
    CTString message;
    bool loaded = true;
    EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(native, [&] { loaded = back.LoadFile(path, message); }))
        << "the load waited for a writer";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(Narrow(message), native.string() + " is not a regular file");
    EXPECT_TRUE(back.inputs.empty());
    EXPECT_FALSE(ghost.SaveFile(path, message));
    EXPECT_EQ(Narrow(message), native.string() + " could not be replaced: a named pipe stands in its place");
    EXPECT_EQ(std::filesystem::symlink_status(native).type(), std::filesystem::file_type::fifo);
    // Counts the folder's entries: the pipe alone, with no temporary file from the refused save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(native.parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "something was left beside it";
}

// A save cut short part-way (here by the file size limit, as a full disk or a kill would) leaves
// the previous best whole and readable.
TEST_F(GhostFolders, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
    const Ghost old = MakeGhost(200);
    const CTString path = GhostFilePath(old.level, old.time, old.date);
    CTString message;
    ASSERT_TRUE(old.SaveFile(path, message));
    const uintmax_t oldSize = std::filesystem::file_size(Narrow(path));

    const Ghost bigger = MakeGhost(20000);
    std::vector<uint8_t> biggerBytes;
    bigger.ToArchiveBytes(biggerBytes);
    // Makes half of the new size, which is the limit set below, larger than the old file, so the
    // limit is reached part-way through the new bytes and not by the old ones.
    ASSERT_GT(biggerBytes.size(), oldSize * 2);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write returns an error instead, which SaveFile can report.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Just the soft limit is lowered; the hard one stays, so the old value can be set again
    // without privileges.
    limited.rlim_cur = static_cast<rlim_t>(biggerBytes.size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The result is stored and checked after the limit and the handler are back, so a failed
    // assertion cannot return early with them still changed.
    const bool saved2 = bigger.SaveFile(path, message);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved2);
    EXPECT_NE(Narrow(message).find("could not be written"), std::string::npos) << Narrow(message);
    Ghost back;
    ASSERT_TRUE(back.LoadFile(path, message)) << Narrow(message);
    EXPECT_EQ(back.StepCount(), 200);
    EXPECT_FALSE(std::filesystem::exists(Narrow(path) + ".tmp"));

    // The same save succeeds once the limit is lifted, so the failure came from the limit. Both
    // ghosts share level, time and date, so this one replaces the old file.
    ASSERT_TRUE(bigger.SaveFile(path, message));
    ASSERT_TRUE(back.LoadFile(path, message));
    EXPECT_EQ(back.StepCount(), 20000);
}

}  // namespace
