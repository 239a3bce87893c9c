/*
 * Tests how a sound id becomes a playing voice: which sound it stands for, at what rate and
 * volume, and what takes its place when there is none. Sounds come from three sources, which are
 * the built-in set, a folder whose files replace built-in ones by name, and a level's pack, whose
 * lists take the ids from 32 up. Load has to come first, since pack sounds are ignored by a set
 * that was never loaded. The tests read the set's own records, such as lastId, lastRate and the
 * pack cache's counts, and give their wave files different lengths so that FrameCount tells which
 * one was taken.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "audio/SoundSet.h"
#include "audio/WaveBytes.h"
#include "content/OpenPacks.h"
#include "platform/Scratch.h"
#include "support/DamagedArchive.h"
#include "support/FileBytes.h"
#include "world/WorldSound.h"

namespace {

class SoundSetTest : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so the tests may use the mixer
    // and the sounds without checking the load again.
    void SetUp() override { ASSERT_TRUE(set.Load(nullptr, false)); }
    SoundSet set;
};

TEST_F(SoundSetTest, IdTwoPlaysTheThrustAndUnknownIdsPlayNothing) {
    ASSERT_NE(set.SoundFor(1), nullptr);
    // Id 2 has no sound of its own but shares the one of id 1, pointer and all.
    EXPECT_EQ(set.SoundFor(2), set.SoundFor(1));
    EXPECT_EQ(set.Play(2, 0, 0, 0, 0, 0) >= 0, true);
    EXPECT_EQ(set.lastRate, set.SoundFor(1)->sampleRate);
    // These lie below, in the gaps between and just past the ids in use; 31 and 48 enclose the
    // range of the pack ids.
    for (int32_t id : {0, 20, 25, 31, 48, 100, -1}) {
        EXPECT_EQ(set.Play(id, 0, 0, 0, 0, 0), -1) << id;
        EXPECT_EQ(set.SoundFor(id), nullptr) << id;
    }
    // Only the one accepted play is counted, not the seven refused.
    EXPECT_EQ(set.totalPlays, 1);
}

TEST_F(SoundSetTest, EmptyPackListsFallBackToSmashOrKnock) {
    // From 32 up the ids go in pairs, an even one for an entry's knocks and the odd one after it
    // for its breaks. With no pack loaded, 33 falls back to smash (7) and 46 to knock (4).
    set.Play(33, 0, 0, 0, 0, 0);
    EXPECT_EQ(set.lastId, 7);
    set.Play(46, 0, 0, 0, 0, 0);
    EXPECT_EQ(set.lastId, 4);
    // The play is recorded under the id that took over, not under the one asked for.
    EXPECT_EQ(set.plays[33] + set.plays[46], 0);
}

TEST_F(SoundSetTest, VariesKnocksWithinSixPercentAndLeavesOthersAlone) {
    const int32_t own = set.SoundFor(4)->sampleRate;
    // The variation differs from play to play, so many plays are needed to try its bounds. The
    // extra 1 allows for rounding to a whole rate.
    for (int i = 0; i < 200; ++i) {
        set.Play(4, 0, 0, 0, 0, 0);
        EXPECT_LE(std::abs(set.lastRate - own), own * 0.06 + 1);
        // A rate given by the caller is varied in the same way, around that rate and not around
        // the sound's own.
        set.Play(4, 0, 0, 30000, 0, 0);
        EXPECT_LE(std::abs(set.lastRate - 30000), 30000 * 0.06 + 1);
    }
    // Sounds that are not varied play at exactly the rate given, or at their own when it is 0.
    set.Play(3, 0, 0, 12345, 0, 0);
    EXPECT_EQ(set.lastRate, 12345);
    set.Play(16, 0, 0, 0, 0, 0);
    EXPECT_EQ(set.lastRate, set.SoundFor(16)->sampleRate);
    // The menu sounds are quieter than asked.
    const int32_t v = set.Play(18, 0, 0, 0, 0, 0);
    ASSERT_GE(v, 0);
    // Asked for at 0, the menu sound starts 9 dB lower.
    EXPECT_EQ(set.mixer->voices[v].volume, -900);
}

TEST_F(SoundSetTest, MasterVolumeIsTheSquareOfTheFraction) {
    // The fraction is squared, so 50 gives 0.25. A value outside 0 to 100 means full volume on
    // either side: -5 gives 1.0, not silence.
    struct Case {
        int32_t volume;
        float gain;
    } cases[] = {{100, 1.0f}, {50, 0.25f}, {0, 0.0f}, {150, 1.0f}, {-5, 1.0f}};
    for (const Case& c : cases) {
        set.SetMasterVolume(c.volume);
        EXPECT_FLOAT_EQ(set.mixer->masterGain, c.gain) << c.volume;
    }
}

TEST_F(SoundSetTest, GroupedPlaysGoToTheThrustGroup) {
    // The last argument sends the play to the reserved group. Such a play returns -1 even though
    // it sounds, so its voice has to be looked up: the group holds the mixer's last voices, and
    // this play takes the first of them.
    EXPECT_EQ(set.Play(1, 0, 0, 0, 0, 1), -1);
    EXPECT_EQ(set.mixer->IsVoiceActive(kMixerVoices - kThrustGroupVoices), 1);
    EXPECT_EQ(set.mixer->ActiveVoiceCount(), 1);
}

TEST(SoundSetFolder, CountsOnlyTheGoodOverrideFiles) {
    fyqtest::Scratch scratch;
    ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("knock.wav"), fyqtest::MonoWave(8000, 1234)));
    // These bytes are no wave file, so smash keeps its built-in sound and the file is not counted.
    ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("smash.wav"), std::vector<uint8_t>(100, 'x')));
    SoundSet set;
    ASSERT_TRUE(set.Load(scratch.Path16().c_str(), false));
    EXPECT_EQ(set.folderCount, 1);
    EXPECT_EQ(set.SoundFor(4)->FrameCount(), 1234u);
    EXPECT_GT(set.SoundFor(7)->FrameCount(), 0u);
    EXPECT_EQ(std::u16string(set.Describe().c_str()), u"Enabled, 1 sound from the sounds folder");

    ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("win.wav"), fyqtest::MonoWave(8000, 10)));
    // Loading again starts the count afresh: knock and win make 2, where adding to the earlier
    // count would give 3.
    ASSERT_TRUE(set.Load(scratch.Path16().c_str(), false));
    EXPECT_EQ(std::u16string(set.Describe().c_str()), u"Enabled, 2 sounds from the sounds folder");
    set.Close();
    EXPECT_EQ(std::u16string(set.Describe().c_str()), u"Disabled");
}

// Sounds read ahead (while the window is made) are what the next load of that folder takes, once;
// a load of any other folder reads it as it is.
TEST(SoundSetFolder, SoundsReadAheadAreTakenOnceForTheirFolderOnly) {
    fyqtest::Scratch scratch;
    ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("knock.wav"), fyqtest::MonoWave(8000, 1234)));
    SoundSet set;
    set.ReadAhead(scratch.Path16().c_str());
    // Changed on disk after the read ahead, so the length tells the source: 1234 frames come from
    // memory, 99 from the folder.
    ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("knock.wav"), fyqtest::MonoWave(8000, 99)));
    ASSERT_TRUE(set.Load(scratch.Path16().c_str(), false));
    EXPECT_EQ(set.SoundFor(4)->FrameCount(), 1234u) << "the folder was read again";
    EXPECT_EQ(set.folderCount, 1);
    ASSERT_TRUE(set.Load(scratch.Path16().c_str(), false));
    EXPECT_EQ(set.SoundFor(4)->FrameCount(), 99u) << "what was read ahead was taken twice";

    // Reads ahead for no folder at all; the load below names one, so it must not take these
    // sounds.
    set.ReadAhead(nullptr);
    ASSERT_TRUE(set.Load(scratch.Path16().c_str(), false));
    EXPECT_EQ(set.SoundFor(4)->FrameCount(), 99u) << "another folder's sounds were taken";
    EXPECT_EQ(set.folderCount, 1);
}

TEST(SoundSetNames, FindsBuiltInIdsIgnoringCase) {
    EXPECT_EQ(SoundIdByName(u"MENU-Select"), 19);
    EXPECT_EQ(SoundIdByName(u"thrust"), 1);
    EXPECT_EQ(SoundIdByName(u"squeak"), 0);
    EXPECT_EQ(SoundIdByName(nullptr), 0);
}

TEST(SoundSetPlacing, FollowsDistanceAndSide) {
    // Sound carries 1400 units: at 1400 it is still heard, at 1401 it is refused. A distance of
    // 160 costs no volume, and a source straight above or below has no pan.
    struct Case {
        double dx, dy;
        bool heard;
        int32_t volume, pan;
    } cases[] = {{160, 0, true, 0, 666}, {0, 1400, true, -3297, 0}, {0, 1401, false, 0, 0}, {960, 0, true, -2723, 2000}};
    for (const Case& c : cases) {
        // Both start at 1, so an expected 0 has to have been written by the call.
        int32_t volume = 1;
        int32_t pan = 1;
        EXPECT_EQ(PositionalGainPan(c.dx, c.dy, volume, pan), c.heard) << c.dx << "," << c.dy;
        // For a sound out of range only the answer counts, not what volume and pan hold.
        if (!c.heard) continue;
        EXPECT_EQ(volume, c.volume) << c.dx << "," << c.dy;
        EXPECT_EQ(pan, c.pan) << c.dx << "," << c.dy;
    }
}

// Sets up an open folder pack beside a loaded set. The two good files differ in length, 100 and
// 200 frames, so a test can tell which one an id resolved to; the third has a wave's name but not
// its content.
class PackSounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("a.wav"), fyqtest::MonoWave(22050, 100)));
        ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("b.wav"), fyqtest::MonoWave(11025, 200)));
        ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("bad.wav"), std::vector<uint8_t>(60, 'x')));
        CTString message;
        ASSERT_TRUE(OpenPackPath(pack, scratch.Path16().c_str(), message));
        ASSERT_TRUE(set.Load(nullptr, false));
    }
    static SoundRecord Record(std::vector<CTString> knock, std::vector<CTString> breaks) {
        SoundRecord r;
        r.name = u"x";
        r.knock = std::move(knock);
        r.breaks = std::move(breaks);
        return r;
    }
    // Declared first and so destroyed last, after the pack that is open on this folder.
    fyqtest::Scratch scratch;
    PackContext pack;
    SoundSet set;
};

TEST_F(PackSounds, DecodeEachFileOncePerPackSizeAndHash) {
    // The first entry takes ids 32 for knocks and 33 for breaks, the second 34 and 35.
    const std::vector<SoundRecord> entries = {Record({u"a.wav", u"b.wav"}, {u"a.wav"}), Record({u"b.wav"}, {})};
    set.LoadPackSounds(entries, &pack, u"p");
    // Every place in a list counts here, a and b, then a, then b, while the cache holds each of
    // the two files once.
    EXPECT_EQ(set.PackSoundCount(), 4);
    EXPECT_EQ(set.PackCacheCount(), 2);
    EXPECT_EQ(set.packSounds->decoded, 2);
    EXPECT_EQ(set.SoundFor(32), set.SoundFor(33)) << "the same file is one sound in both lists";
    EXPECT_EQ(set.SoundFor(34)->FrameCount(), 200u);
    const Sound* first = set.SoundFor(32);
    set.LoadPackSounds(entries, &pack, u"p");
    EXPECT_EQ(set.PackCacheCount(), 2);
    EXPECT_EQ(set.packSounds->decoded, 2);
    EXPECT_EQ(set.SoundFor(32), first) << "a second level of the same pack decodes nothing";
    set.LoadPackSounds(entries, &pack, u"q");
    EXPECT_EQ(set.PackCacheCount(), 4) << "another pack's file of the same name is its own sound";
    EXPECT_EQ(set.packSounds->decoded, 4);
    // One frame more changes both the size and the content, so the old cache entry no longer
    // matches.
    ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("a.wav"), fyqtest::MonoWave(22050, 101)));
    set.LoadPackSounds(entries, &pack, u"p");
    // Only a.wav is decoded anew: the four entries so far stay, the outdated one among them, and
    // one is added.
    EXPECT_EQ(set.PackCacheCount(), 5) << "a changed file is decoded again";
    EXPECT_EQ(set.packSounds->decoded, 5);
}

TEST_F(PackSounds, MissingOrBadFilesAreSkippedAndTheRestStillPlays) {
    const std::vector<SoundRecord> entries = {Record({u"missing.wav", u"bad.wav", u"b.wav"}, {u"missing.wav"})};
    set.LoadPackSounds(entries, &pack, u"p");
    EXPECT_EQ(set.PackSoundCount(), 1);
    EXPECT_EQ(set.SoundFor(32)->FrameCount(), 200u);
    EXPECT_GE(set.Play(32, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(set.lastId, 32);
    // The breaks list named only a missing file and so stayed empty, and the play falls back to
    // smash.
    set.Play(33, 0, 0, 0, 0, 0);
    EXPECT_EQ(set.lastId, 7);
}

TEST_F(PackSounds, ANewPackReplacesTheListsAndAClosedPackGivesNothing) {
    set.LoadPackSounds({Record({u"a.wav"}, {})}, &pack, u"p");
    ASSERT_EQ(set.PackSoundCount(), 1);
    PackContext closed;
    set.LoadPackSounds({Record({u"a.wav"}, {})}, &closed, u"p");
    // A closed pack still clears the lists of the level before, but the decoded sound stays in the
    // cache.
    EXPECT_EQ(set.PackSoundCount(), 0);
    EXPECT_EQ(set.PackCacheCount(), 1);
    // This set was never loaded, so the call leaves it without any pack state.
    SoundSet off;
    off.LoadPackSounds({Record({u"a.wav"}, {})}, &pack, u"p");
    EXPECT_EQ(off.packSounds, nullptr);
}

// An archive's sound is inflated and checked when the level's sounds are loaded, not when the
// pack is opened: a damaged one is left out as a sound that fails its check is, with its cause in
// words, and the rest play.
TEST_F(PackSounds, ASoundDamagedInItsArchiveIsLeftOutAndToldInWords) {
    std::vector<PackEntry> entries;
    const std::vector<uint8_t> a = fyqtest::MonoWave(22050, 100);
    const std::vector<uint8_t> b = fyqtest::MonoWave(11025, 4000);
    ASSERT_TRUE(AddPackEntry(entries, u"a.wav", a.data(), a.size()));
    ASSERT_TRUE(AddPackEntry(entries, u"b.wav", b.data(), b.size()));
    // Filled in by DamagedArchive with the way b.wav is stored. The test needs it compressed,
    // since the damage then goes unnoticed until the sound is read.
    uint32_t method = 0;
    const std::string file = scratch.Join("sounds.fyqpack");
    ASSERT_TRUE(fyqtest::WriteBytes(file, fyqtest::DamagedArchive(entries, "b.wav", fyqtest::Damage::kChecksum, method)));
    ASSERT_EQ(method, 1u) << "the sound is compressed: only reading it finds the damage";
    PackContext archive;
    CTString message;
    // Opening has to succeed despite the damage, or the load below would have nothing to show.
    ASSERT_TRUE(OpenPackPath(archive, scratch.Join16("sounds.fyqpack").c_str(), message))
        << plat::Utf16ToUtf8(message.View());
    // The variable is set only around the load, so the file holds what the load reports and
    // nothing else; the comparison below is with the whole text.
    const std::string debug = scratch.Join("debug.txt");
    ::setenv("FYQ_DEBUG_OUTPUT", debug.c_str(), 1);
    set.LoadPackSounds({Record({u"a.wav", u"b.wav"}, {})}, &archive, u"p");
    ::unsetenv("FYQ_DEBUG_OUTPUT");
    EXPECT_EQ(set.PackSoundCount(), 1);
    EXPECT_EQ(set.SoundFor(32)->FrameCount(), 100u);
    EXPECT_EQ(fyqtest::ReadAll(debug),
              "FYQ: the pack's sound b.wav could not be read: " + file + ": \"b.wav\" fails its checksum\n");
}

// A pack's sound larger than a sound may be (512 KiB) is not read at all, from an archive or a
// folder: it is left out, told in words, and the rest play. Read, a damaged one would say it
// fails its checksum; a pack could hold one of 256 MiB.
TEST_F(PackSounds, ASoundLargerThanASoundMayBeIsNotReadAndIsToldInWords) {
    const std::vector<uint8_t> a = fyqtest::MonoWave(22050, 100);
    // 300000 frames of 2 bytes and a 44-byte header, against a limit of 524,288 bytes.
    const std::vector<uint8_t> big = fyqtest::MonoWave(22050, 300000);  // 600,044 bytes
    ASSERT_TRUE(fyqtest::WriteBytes(scratch.Join("big.wav"), big));
    std::vector<PackEntry> entries;
    ASSERT_TRUE(AddPackEntry(entries, u"a.wav", a.data(), a.size()));
    ASSERT_TRUE(AddPackEntry(entries, u"big.wav", big.data(), big.size()));
    uint32_t method = 0;
    const std::string file = scratch.Join("sounds.fyqpack");
    ASSERT_TRUE(fyqtest::WriteBytes(file, fyqtest::DamagedArchive(entries, "big.wav", fyqtest::Damage::kChecksum, method)));
    PackContext archive;
    CTString message;
    ASSERT_TRUE(OpenPackPath(archive, scratch.Join16("sounds.fyqpack").c_str(), message))
        << plat::Utf16ToUtf8(message.View());
    // Opened again, because big.wav was written after SetUp had opened this folder.
    ASSERT_TRUE(OpenPackPath(pack, scratch.Path16().c_str(), message)) << plat::Utf16ToUtf8(message.View());
    // The message names an archive's sound by its entry name, but a folder's by its full path.
    const struct {
        const PackContext* pack;
        std::string shown;
    } cases[] = {{&archive, "big.wav"}, {&pack, scratch.Join("big.wav")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::string debug = scratch.Join("debug.txt");
        // Each case starts without the file, so the second is not compared with the first one's
        // text. Removing a file that does not exist is no error.
        std::filesystem::remove(debug);
        ::setenv("FYQ_DEBUG_OUTPUT", debug.c_str(), 1);
        set.LoadPackSounds({Record({u"a.wav", u"big.wav"}, {})}, c.pack, u"p");
        ::unsetenv("FYQ_DEBUG_OUTPUT");
        EXPECT_EQ(set.PackSoundCount(), 1);
        EXPECT_EQ(set.SoundFor(32)->FrameCount(), 100u);
        EXPECT_EQ(fyqtest::ReadAll(debug), "FYQ: the pack's sound big.wav could not be read: " + c.shown +
                                               " is larger than 512 KiB, the most a sound may be\n");
    }
}

TEST_F(PackSounds, PackRatesAreRelativeToTheBuiltInKnock) {
    set.LoadPackSounds({Record({u"b.wav"}, {})}, &pack, u"p");
    const int32_t knock = set.SoundFor(4)->sampleRate;
    for (int i = 0; i < 50; ++i) {
        // A rate asked of a pack sound is taken as a ratio to the built-in knock's rate. Here the
        // ratio is 1, so b.wav plays around its own 11025, between 10363 and 11687 with the
        // variation and rounding.
        set.Play(32, 0, 0, knock, 0, 0);
        EXPECT_LE(std::abs(set.lastRate - 11025), 11025 * 0.06 + 1);
    }
}

}  // namespace
