// The sound options as a player uses them, from the pause menu of a flown level and from the
// menus: a pack's own sounds survive sound switched off and on, music switched on waits for the
// level's end, a level that cannot be started leaves the menu music playing, and the menu sounds
// are as quiet as the sound set makes them, once.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "FlowTestSupport.h"
#include "app/AppSound.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "audio/AppSoundOutput.h"
#include "audio/GameAudio.h"
#include "audio/MidiStream.h"
#include "audio/SoundSet.h"
#include "audio/WaveBytes.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/OptionsController.h"
#include "frontend/ScreenOutcomes.h"
#include "platform/Text.h"
#include "screens/LevelSelectScreen.h"
#include "screens/OptionsScreen.h"
#include "support/HangGuard.h"
#include "support/ScratchPack.h"
#include "world/World.h"

namespace {

using namespace flow_test;

// The pack's knock and break: lengths no built-in sound has.
constexpr uint32_t kKnockFrames = 1234;
constexpr uint32_t kBreakFrames = 2345;

void WriteWave(const std::filesystem::path& path, uint32_t frames) {
    fyqtest::WaveSpec spec;
    spec.data.assign(static_cast<size_t>(frames) * 2, 0x10);
    const std::vector<uint8_t> bytes = fyqtest::MakeWave(spec);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The minimal test pack with a sound entry of its own for one kind of thing.
std::filesystem::path WriteSoundedPack(const std::filesystem::path& folder) {
    std::filesystem::copy(FYQ_SOURCE_DIR "/assets/testdata/packs/minimal", folder,
                          std::filesystem::copy_options::recursive);
    std::ifstream in(folder / "classic.tiles.json");
    std::string tileset((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = tileset.find("\"tiles\":");
    tileset.insert(at, "\"sounds\": [{\"name\": \"glass\", \"knock\": [\"glass.wav\"], \"break\": [\"crash.wav\"]}],\n  ");
    WriteText(folder / "classic.tiles.json", tileset);
    WriteWave(folder / "glass.wav", kKnockFrames);
    WriteWave(folder / "crash.wav", kBreakFrames);
    return folder;
}

uint32_t FramesOf(int32_t id) {
    const Sound* sound = g_SoundSet ? g_SoundSet->SoundFor(id) : nullptr;
    return sound ? sound->FrameCount() : 0;
}

// The voice the mixer started last.
Voice LastVoice() {
    Mixer& mixer = *g_SoundSet->mixer;
    std::lock_guard<std::mutex> hold(mixer.lock);
    const Voice* last = &mixer.voices[0];
    for (const Voice& v : mixer.voices)
        if (v.sequence > last->sequence) last = &v;
    return *last;
}

// SDL's disk driver in place of a sound card: what the music's device plays, written to a file
// in real time as interleaved stereo floats at 48000 frames a second.
struct DiskCard {
    static constexpr size_t kFrameRate = 48000;
    std::filesystem::path file;
    size_t frames = 0;       // read so far
    int64_t lastHeard = -1;  // the last frame louder than a whisper

    void Read() {
        std::error_code error;
        const size_t whole = static_cast<size_t>(std::filesystem::file_size(file, error)) / (2 * sizeof(float));
        if (error || whole <= frames) return;
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(frames * 2 * sizeof(float)));
        std::vector<float> samples(2 * (whole - frames));
        const auto bytes = static_cast<std::streamsize>(samples.size() * sizeof(float));
        if (!in.read(reinterpret_cast<char*>(samples.data()), bytes)) return;
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > 0.01f) lastHeard = static_cast<int64_t>(frames + i / 2);
        frames = whole;
    }
    // Waits until the card has played something heard at or after the frame; false when a minute
    // of waiting brought nothing.
    bool HeardFrom(size_t frame) {
        const auto guard = fyqtest::HangGuardEnd();
        for (Read(); lastHeard < static_cast<int64_t>(frame); Read()) {
            if (std::chrono::steady_clock::now() > guard) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

struct SoundOptions : FlowTest {
    SettingsValues saved;
    void SetUp() override {
        FlowTest::SetUp();
        saved = g_Settings;
        // The dummy device drains in real time like a real one and needs no sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ResetFrontEndFlow();
        ConnectSoundToApp();
    }
    void TearDown() override {
        if (InPlay) CloseLevel(0);
        g_RunRoster.Clear();
        g_World.Clear();
        ResetFrontEndFlow();
        AppSound().Close();
        SetAppSound(nullptr);
        static_cast<SettingsValues&>(g_Settings) = saved;
        FlowTest::TearDown();
    }
    // The window opens the sound (and the music) with the player's settings.
    void OpenSound(bool soundOn, bool musicOn) {
        g_Settings.soundEnabled = soundOn ? 1 : 0;
        g_Settings.soundVolume = 100;
        g_Settings.musicEnabled = musicOn ? 1 : 0;
        g_Settings.musicVolume = 100;
        AppSound().Open(true);
        AppSound().OpenMusic();
    }
    void FlySoundedPack() {
        LoadPacks({WriteSoundedPack(root / "sounded")});
        CLevelObject* level = Level(u"tiny");
        ASSERT_NE(level, nullptr);
        // As the level select starts it.
        PlayChosenLevel(level->number);
        ASSERT_EQ(InPlay, 1);
    }
    // Esc, then Options on the pause menu.
    void OpenOptionsOverPause() {
        PauseRun();
        ASSERT_TRUE(PauseMenuScreen.Focus(17));
        HandleScreenOutcome(&PauseMenuScreen, PauseMenuScreen.Act(kActionAccept));
        ASSERT_EQ(CurrentScreen(), OptionsScreenObject());
    }
    // The option's switch flipped on the screen, as a player flips it.
    void Flip(int32_t option) {
        ASSERT_TRUE(OptionsScreen.Focus(option));
        HandleScreenOutcome(CurrentScreen(), CurrentScreen()->Act(kActionAccept));
    }
};

TEST_F(SoundOptions, APacksOwnSoundsPlayAgainAfterSoundIsSwitchedOffAndOnDuringItsLevel) {
    OpenSound(true, false);
    FlySoundedPack();
    ASSERT_EQ(FramesOf(32), kKnockFrames) << "the pack's knock is not loaded with its level";
    OpenOptionsOverPause();
    Flip(kOptionSound);
    ASSERT_EQ(g_Settings.soundEnabled, 0);
    Flip(kOptionSound);
    ASSERT_EQ(g_Settings.soundEnabled, 1);
    ASSERT_TRUE(g_SoundSet->enabled);
    EXPECT_EQ(FramesOf(32), kKnockFrames) << "the pack's knock was replaced by the built-in one";
    EXPECT_EQ(FramesOf(33), kBreakFrames) << "the pack's break was replaced by the built-in one";
}

TEST_F(SoundOptions, APacksOwnSoundsPlayWhenSoundIsSwitchedOnDuringALevelLoadedWithout) {
    OpenSound(false, false);
    FlySoundedPack();
    ASSERT_FALSE(g_SoundSet->enabled);
    OpenOptionsOverPause();
    Flip(kOptionSound);
    ASSERT_TRUE(g_SoundSet->enabled);
    EXPECT_EQ(FramesOf(32), kKnockFrames);
    EXPECT_EQ(FramesOf(33), kBreakFrames);
}

TEST_F(SoundOptions, MusicSwitchedOffAndOnDuringALevelWaitsForTheLevelsEnd) {
    // Effects off: the test's dummy sound driver gives its one device to whoever opens it first,
    // and the tune must have it.
    OpenSound(false, true);
    ASSERT_NE(g_MidiStream, nullptr);
    ASSERT_EQ(g_MidiStream->playing, 1);
    FlySoundedPack();
    OpenOptionsOverPause();
    Flip(kOptionMusic);
    ASSERT_EQ(g_Settings.musicEnabled, 0);
    Flip(kOptionMusic);
    ASSERT_EQ(g_Settings.musicEnabled, 1);
    EXPECT_EQ(g_MidiStream->playing, 0) << "the menu tune plays over the flight";
    EXPECT_EQ(g_MidiStream->stream, nullptr) << "the menu tune plays over the flight";
    CloseLevel(0);
    EXPECT_EQ(g_MidiStream->playing, 1) << "the tune does not start when the level closes";
}

// A level too large for its collision map, chosen on the level select: it is refused in words that
// name its file and the largest a level may be, and the menu tune plays on, heard long after notes
// cut off by a hold would have died away, and music switched off and on on the options plays again.
TEST_F(SoundOptions, ALevelThatCannotBeStartedLeavesTheMenuMusicPlaying) {
    DiskCard card{root / "card.raw"};
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", card.file.c_str(), 1);
    OpenSound(false, true);
    ASSERT_NE(g_MidiStream, nullptr);
    ASSERT_TRUE(card.HeardFrom(0)) << "the menu tune was never heard";

    const std::string starts = R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [700, 480]})";
    ASSERT_TRUE(fyqtest::MakeScratchPack(root / "huge", std::filesystem::path(FYQ_BUILD_DIR) / "packs" / "deepfield",
                                         "3c8e1f52-9a4d-4b7e-8f60-5d2c7a9e1b34",
                                         {{"huge-room", fyqtest::RoomLevel("huge-room", 129, 128, {}, starts)}}));
    LoadPacks({root / "huge"});
    const CLevelObject* level = Level(u"huge-room");
    ASSERT_NE(level, nullptr);
    SetFrontEndState(kStateLevelSelect);
    ASSERT_TRUE(LevelSelectScreen.Focus(level->number));
    LevelSelectNotice.Empty();
    HandleScreenOutcome(&LevelSelectScreen, LevelSelectScreen.Act(kActionAccept));
    const std::string told = plat::Utf16ToUtf8(LevelSelectNotice.View());
    EXPECT_NE(told.find("huge-room.fyq.json is 129 x 128 cells, more than a level may have: its collision map holds "
                        "at most 16384 cells, such as 128 x 128"),
              std::string::npos)
        << told;
    EXPECT_EQ(FrontEndState, kStateLevelSelect);
    EXPECT_EQ(InPlay, 0);

    // Notes a hold cuts off die away within a second.
    card.Read();
    EXPECT_TRUE(card.HeardFrom(card.frames + 2 * DiskCard::kFrameRate)) << "the menu tune went silent";

    SetFrontEndState(kStateOptions);
    Flip(kOptionMusic);
    ASSERT_EQ(g_Settings.musicEnabled, 0);
    Flip(kOptionMusic);
    ASSERT_EQ(g_Settings.musicEnabled, 1);
    EXPECT_EQ(g_MidiStream->playing, 1) << "music switched on on the menus waits for a level to close";
}

TEST_F(SoundOptions, MenuMovesAndSelectsPlayAsQuietAsTheSoundSetMakesThemOnce) {
    OpenSound(true, false);
    SetFrontEndState(kStateMainMenu);
    HandleScreenOutcome(CurrentScreen(), CurrentScreen()->Act(kActionDown));
    Voice move = LastVoice();
    EXPECT_EQ(move.sound, g_SoundSet->SoundFor(18));
    EXPECT_EQ(move.volume, -900) << "the menu move is made quieter twice";

    SetFrontEndState(kStateOptions);
    HandleScreenOutcome(CurrentScreen(), UIOutcome{kOutcomeAccepted, kOptionFirstBinding, 0, 0});
    ASSERT_EQ(BindingWaitAction, 0);
    Voice select = LastVoice();
    EXPECT_EQ(select.sound, g_SoundSet->SoundFor(19));
    EXPECT_EQ(select.volume, -600) << "the menu select is made quieter twice";

    // Esc ends the wait for a key with the select sound too.
    ASSERT_TRUE(FrontEnd().BindingKey(0x1B, false));
    select = LastVoice();
    EXPECT_EQ(select.sound, g_SoundSet->SoundFor(19));
    EXPECT_EQ(select.volume, -600) << "the end of the wait is made quieter twice";
}

}  // namespace
