/*
 * Exercises opening and closing of the global sound set and the control of the menu music, reading
 * the results straight from g_SoundSet and g_MidiStream. Both globals outlive the call that makes
 * them, so the fixture tears them down after each test and none inherits another's state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio/GameAudio.h"
#include "audio/MidiStream.h"
#include "audio/SoundSet.h"
#include "platform/Clock.h"

namespace {

class GameAudio : public ::testing::Test {
protected:
    // The dummy device drains in real time like a real one and needs no sound card.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override {
        // Both calls run even where the test created nothing or has already closed the set, so
        // each has to accept having nothing to free.
        DestroyMenuMusic();
        CloseGameSound();
    }
};

TEST_F(GameAudio, TheSoundSetOpensWithItsOutputAndCloses) {
    OpenGameSound(true, true, 50);
    ASSERT_NE(g_SoundSet, nullptr);
    ASSERT_TRUE(g_SoundSet->enabled);
    // The gain is the square of the volume fraction: 50 gives 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(g_SoundSet->mixer->masterGain, 0.25f);
    // The device starts in its own time, and the description below needs it running, so wait up to
    // three seconds.
    const uint32_t since = plat::TimeMs();
    while (g_SoundSet->output->state != kAudioRunning && plat::TimeMs() - since < 3000) plat::SleepMs(5);
    EXPECT_EQ(std::u16string(g_SoundSet->Describe().c_str()), u"48000 Hz, 2 channels, 480-frame period, about 30 ms");
    EXPECT_GE(g_SoundSet->Play(4, 0, 0, 0, 0, 0), 0);
    CloseGameSound();
    EXPECT_EQ(g_SoundSet, nullptr);
}

TEST_F(GameAudio, SoundOffOrNotAllowedLeavesTheSetDisabled) {
    OpenGameSound(true, false, 100);
    EXPECT_EQ(std::u16string(g_SoundSet->Describe().c_str()), u"Disabled");
    EXPECT_EQ(g_SoundSet->Play(4, 0, 0, 0, 0, 0), -1);
    OpenGameSound(false, true, 100);
    EXPECT_FALSE(g_SoundSet->enabled);
}

TEST_F(GameAudio, MusicPausesForALevelAndCarriesOnAfter) {
    CreateMenuMusic(true, 150);
    ASSERT_NE(g_MidiStream, nullptr);
    // The 150 asked for is held to the maximum of 100.
    EXPECT_EQ(g_MidiStream->volume, 100);
    EXPECT_EQ(g_MidiStream->playing, 1);
    PauseMenuMusic();
    ResumeMenuMusic(true, 40);
    EXPECT_EQ(g_MidiStream->volume, 40);
    EXPECT_EQ(g_MidiStream->playing, 1);
    SwitchMenuMusic(false);
    EXPECT_EQ(g_MidiStream->playing, 0);
    EXPECT_EQ(g_MidiStream->stream, nullptr);
    SwitchMenuMusic(true);
    EXPECT_EQ(g_MidiStream->playing, 1);
}

TEST_F(GameAudio, MusicOffLoadsTheTuneButPlaysNothing) {
    CreateMenuMusic(false, 80);
    ASSERT_NE(g_MidiStream, nullptr);
    EXPECT_GT(g_MidiStream->blockCount, 0);
    EXPECT_EQ(g_MidiStream->playing, 0);
    ResumeMenuMusic(false, 80);
    EXPECT_EQ(g_MidiStream->playing, 0);
}

}  // namespace
