// The outbox: one file per run named by its id, one run flown alone per table (the fastest, a tie to
// the one waiting), team runs beside solo ones, files that are not runs passed over, and no queued
// run lost when the program is killed in the middle of queueing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "diagnostics/ScoreFixtures.h"
#include "online/Hashing.h"
#include "online/Outbox.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"

#include "support/TestText.h"
namespace {


class Outbox : public ::testing::Test {
protected:
    void SetUp() override {
        root = CTString(std::u16string_view(scratch.Join16("box")));
        SetOutboxRoot(root);
    }
    void TearDown() override { SetOutboxRoot(CTString()); }
    Ghost Run(int32_t finish, uint32_t salt, const char16_t* level = u"tiny") {
        Ghost ghost;
        MakeTestGhost(ghost, level, kTestScorePack, RepeatedId('b'), finish, finish + 10, salt);
        return ghost;
    }
    bool Queued(const std::string& id) { return plat::fs::Exists(scratch.Join16("box/" + id + ".fyqghost")); }
    void Put(const std::string& name, const std::string& bytes) {
        std::string message;
        ASSERT_TRUE(plat::fs::WriteFileReplacing(scratch.Join16("box/" + name), bytes, message));
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const CTString& path : ListOutbox()) names.push_back(Narrow(path).substr(scratch.Join("box/").size()));
        return names;
    }
    fyqtest::Scratch scratch;
    CTString root;
};

TEST_F(Outbox, ARunIsOneFileNamedByItsCanonicalBytes) {
    EXPECT_FALSE(plat::fs::Exists(root.View()));
    EXPECT_EQ(CountQueuedRuns(), 0u);
    EXPECT_TRUE(plat::fs::GetAttributes(root.View()).isDir);
    const Ghost run = Run(150, 0);
    std::string id;
    CTString message;
    int32_t waiting = -1;
    ASSERT_TRUE(QueueRunInOutbox(run, &id, &message, &waiting)) << Narrow(message);
    EXPECT_EQ(waiting, 0);
    std::vector<uint8_t> canonical;
    run.ToCanonicalBytes(canonical);
    EXPECT_EQ(id, Sha256Hex(canonical.data(), canonical.size()));
    std::string bytes, reason;
    ASSERT_TRUE(plat::fs::ReadFile(scratch.Join16("box/" + id + ".fyqghost"), 1 << 24, bytes, reason));
    EXPECT_EQ(bytes, std::string(canonical.begin(), canonical.end()));
    // The same run again is still one file, with no waiting time.
    waiting = -1;
    ASSERT_TRUE(QueueRunInOutbox(run, nullptr, nullptr, &waiting));
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(Names(), std::vector<std::string>{id + ".fyqghost"});
}

TEST_F(Outbox, HalfWrittenAndForeignFilesAreNotRuns) {
    const Ghost run = Run(150, 0);
    std::string id;
    ASSERT_TRUE(QueueRunInOutbox(run, &id, nullptr, nullptr));
    std::vector<uint8_t> canonical;
    Run(100, 3).ToCanonicalBytes(canonical);
    // A crash while writing leaves a .part; a faster run of the same table cut short is no run.
    Put(RepeatedId('0') + ".fyqghost.part", std::string(canonical.begin(), canonical.begin() + 40));
    Put("notes.txt", "hello");
    Put(RepeatedId('1') + ".fyqghost", "not a ghost at all");
    Put(RepeatedId('2') + ".fyqghost", "");
    ASSERT_TRUE(plat::fs::CreateDir(scratch.Join16("box/" + RepeatedId('3') + ".fyqghost")));
    EXPECT_EQ(Names(), (std::vector<std::string>{RepeatedId('1') + ".fyqghost", RepeatedId('2') + ".fyqghost",
                                                 id + ".fyqghost"}));
    // None of them blocks a slower run's refusal or a faster run's place.
    int32_t waiting = -1;
    ASSERT_TRUE(QueueRunInOutbox(Run(160, 1), nullptr, nullptr, &waiting));
    EXPECT_EQ(waiting, 1208);
    std::string faster;
    ASSERT_TRUE(QueueRunInOutbox(Run(140, 2), &faster, nullptr, &waiting));
    EXPECT_EQ(waiting, 0);
    EXPECT_TRUE(Queued(faster));
    EXPECT_FALSE(Queued(id));
    EXPECT_TRUE(Queued(RepeatedId('1')));
    EXPECT_TRUE(Queued(RepeatedId('2')));
}

TEST_F(Outbox, OneRunFlownAlonePerTable) {
    struct Step {
        const char* what;
        Ghost run;
        int32_t waiting;  // -1: written
    };
    Ghost newTileset = Run(500, 15);
    newTileset.tilesetEdition.Set(2, 0);
    Ghost newLevelMajor = Run(510, 16);
    newLevelMajor.levelEdition.Set(3, 1);
    Ghost minor = Run(520, 17);
    minor.levelEdition.Set(1, 4);
    Ghost countdown = Run(374, 18, u"count");
    Ghost otherPhysics = Run(530, 19);
    otherPhysics.physics = 3;
    const Step steps[] = {
        {"first", Run(300, 10), -1},
        {"slower", Run(320, 11), 2408},
        {"tie", Run(300, 12), 2408},
        {"faster", Run(250, 13), -1},
        {"another level", Run(400, 14, u"other"), -1},
        {"new tileset major", newTileset, -1},
        {"new level major", newLevelMajor, -1},
        {"a minor edition is the same table", minor, 2008},
        {"another physics", otherPhysics, -1},
        {"countdown 0", countdown, -1},
        {"slower than finish 374", Run(375, 20, u"count"), 3000},
    };
    std::vector<std::string> written;
    for (const Step& step : steps) {
        std::string id;
        int32_t waiting = -1;
        CTString message;
        ASSERT_TRUE(QueueRunInOutbox(step.run, &id, &message, &waiting)) << step.what << Narrow(message);
        if (step.waiting < 0) {
            EXPECT_EQ(waiting, 0) << step.what;
            EXPECT_TRUE(Queued(id)) << step.what;
            written.push_back(id);
        } else {
            EXPECT_EQ(waiting, step.waiting) << step.what;
            EXPECT_FALSE(Queued(id)) << step.what;
        }
    }
    EXPECT_FALSE(Queued(written[0]));  // the faster run took its place
    EXPECT_EQ(CountQueuedRuns(), written.size() - 1);
}

TEST_F(Outbox, TeamRunsWaitBesideSoloRuns) {
    Ghost solo = Run(300, 1);
    Ghost team = Run(200, 2);
    team.seatTracks = {team.inputs, team.inputs};
    team.team = {u"00000000000000aa", u"00000000000000bb"};
    Ghost slowTeam = Run(400, 3);
    slowTeam.seatTracks = {slowTeam.inputs, slowTeam.inputs};
    slowTeam.team = team.team;
    std::string soloId, teamId, slowTeamId, slowerSoloId;
    ASSERT_TRUE(QueueRunInOutbox(solo, &soloId, nullptr, nullptr));
    ASSERT_TRUE(QueueRunInOutbox(team, &teamId, nullptr, nullptr));
    ASSERT_TRUE(QueueRunInOutbox(slowTeam, &slowTeamId, nullptr, nullptr));
    int32_t waiting = -1;
    ASSERT_TRUE(QueueRunInOutbox(Run(350, 4), &slowerSoloId, nullptr, &waiting));
    EXPECT_EQ(waiting, 2408);  // measured against the solo run, not the faster team
    EXPECT_TRUE(Queued(soloId));
    EXPECT_TRUE(Queued(teamId));
    EXPECT_TRUE(Queued(slowTeamId));
    EXPECT_FALSE(Queued(slowerSoloId));
    EXPECT_EQ(CountQueuedRuns(), 3u);
}

TEST_F(Outbox, AWriteThatFailsSaysSoAndKeepsTheWaitingRun) {
    std::string first;
    ASSERT_TRUE(QueueRunInOutbox(Run(300, 1), &first, nullptr, nullptr));
    Ghost faster = Run(200, 2);
    std::vector<uint8_t> bytes;
    faster.ToCanonicalBytes(bytes);
    const std::string id = Sha256Hex(bytes.data(), bytes.size());
    CTString message;
    {
        // The run cannot be written whole, as on a disk with less room than it needs.
        const fyqtest::FileSizeLimit nearlyFull(bytes.size() / 2);
        ASSERT_TRUE(nearlyFull.Set());
        EXPECT_FALSE(QueueRunInOutbox(faster, nullptr, &message, nullptr));
    }
    EXPECT_EQ(Narrow(message), scratch.Join("box/" + id + ".fyqghost") + " could not be written");
    // The slower run it would have replaced stays until a faster one is safely written.
    EXPECT_TRUE(Queued(first));
    EXPECT_FALSE(Queued(id));
    EXPECT_EQ(Names(), std::vector<std::string>{first + ".fyqghost"});
    EXPECT_EQ(plat::fs::List(root.View()).size(), 1u) << "a part file was left behind";
}

// What stands at the name a run is written under before it takes its own (a link planted there, a
// folder) is not the game's: it is left as it is, and the run queued all the same.
TEST_F(Outbox, WhatStandsAtARunsPartFileNameIsLeftAloneAndTheRunQueued) {
    const Ghost run = Run(150, 0);
    std::vector<uint8_t> bytes;
    run.ToCanonicalBytes(bytes);
    const std::string id = Sha256Hex(bytes.data(), bytes.size());
    const std::string part = scratch.Join("box/" + id + ".fyqghost.part");
    const std::string mine = scratch.Join("mine.txt");
    ASSERT_TRUE(plat::fs::CreateDir(root.View()));
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a folder");
        for (const CTString& path : ListOutbox()) plat::fs::Delete(path.View());
        std::filesystem::remove_all(part);
        fyqtest::WriteBytes(mine, "the player's own");
        ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
        if (link) {
            ASSERT_EQ(::symlink(mine.c_str(), part.c_str()), 0);
        } else {
            ASSERT_TRUE(plat::fs::CreateDir(plat::Utf8ToUtf16(part)));
        }
        CTString message;
        ASSERT_TRUE(QueueRunInOutbox(run, nullptr, &message, nullptr)) << Narrow(message);
        std::vector<uint8_t> queued;
        ASSERT_TRUE(ReadQueuedRun(CTString(scratch.Join16("box/" + id + ".fyqghost")), queued));
        EXPECT_EQ(queued, bytes);
        EXPECT_EQ(fyqtest::ReadAll(mine), "the player's own");
        struct stat st;
        ASSERT_EQ(::stat(mine.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::lstat(part.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), link);
    }
}

TEST_F(Outbox, TheDefaultFolderIsInTheSettings) {
    fyqtest::EnvGuard data("XDG_DATA_HOME", scratch.Join("data").c_str());
    SetOutboxRoot(CTString());
    EXPECT_EQ(Narrow(OutboxFolder()), scratch.Join("data/FYQ/outbox"));
    EXPECT_TRUE(plat::fs::GetAttributes(scratch.Join16("data/FYQ/outbox")).isDir);
}

// A child keeps queueing (large team runs, and solo runs that replace the table's waiting one) and
// is killed at some moment; whatever moment it was, the table still has a whole run waiting and
// every listed file reads whole as the run it is named after.
TEST_F(Outbox, AKillAtAnyMomentLosesNoQueuedRun) {
    for (int attempt = 0; attempt < 24; ++attempt) {
        for (const CTString& path : ListOutbox()) plat::fs::Delete(path.View());
        ASSERT_TRUE(QueueRunInOutbox(Run(5000, 0), nullptr, nullptr, nullptr));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int32_t finish = 4999; finish > 0; --finish) {
                Ghost ghost;
                MakeTestGhost(ghost, u"tiny", kTestScorePack, RepeatedId('b'), finish, finish + 10, 7);
                QueueRunInOutbox(ghost, nullptr, nullptr, nullptr);
                MakeTestGhost(ghost, u"tiny", kTestScorePack, RepeatedId('b'), 30000, 30010,
                              static_cast<uint32_t>(finish));
                ghost.seatTracks = {ghost.inputs, ghost.inputs};
                ghost.team = {u"00000000000000aa", u"00000000000000bb"};
                QueueRunInOutbox(ghost, nullptr, nullptr, nullptr);
            }
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(3000 + attempt * 1700));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::vector<CTString> paths = ListOutbox();
        int solo = 0;
        for (const CTString& path : paths) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadQueuedRun(path, bytes));
            Ghost ghost;
            CTString reason;
            ASSERT_TRUE(ReadGhost(ghost, bytes.data(), bytes.size(), reason))
                << "attempt " << attempt << ": " << Narrow(path) << ": " << Narrow(reason);
            const std::string name = Narrow(path).substr(Narrow(path).size() - 73, 64);
            EXPECT_EQ(name, Sha256Hex(bytes.data(), bytes.size()));
            if (!ghost.IsTeam()) ++solo;
        }
        EXPECT_GE(solo, 1) << "attempt " << attempt;
    }
}

}  // namespace
