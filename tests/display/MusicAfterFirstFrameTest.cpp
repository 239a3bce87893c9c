// The menu music's soundfont is read after the window's first frame, not while it is drawn; a
// level started from the command line is flying by then, and the music holds as a level's does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppSound.h"
#include "app/Entry.h"
#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/StartupMark.h"
#include "content/Catalogue.h"
#include "frontend/AppFrontEnd.h"
#include "support/AppTestSupport.h"

namespace {

// The calls the window makes on its sound, in order.
class SoundCalls : public IAppSound {
public:
    void Open(bool on) override {
        calls.push_back(on ? "open" : "open silent");
        on_ = on;
    }
    void OpenMusic() override { calls.push_back("music"); }
    void Close() override {
        calls.push_back("close");
        on_ = false;
    }
    bool IsOn() const override { return on_; }
    bool HasMixer() const override { return false; }
    void Play(int32_t) override {}
    void LevelStarted() override { calls.push_back("level started"); }
    void LevelClosed() override { calls.push_back("level closed"); }
    int32_t Count(const std::string& call) const {
        return int32_t(std::count(calls.begin(), calls.end(), call));
    }
    std::vector<std::string> calls;

private:
    bool on_ = false;
};

class MusicAfterFirstFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        fyqtest::PointTheGameAtTheBuild();
        static_cast<SettingsValues&>(g_Settings) = SettingsValues{};
        // A player's window: a quiet one has no music at all.
        QuietMode = 0;
        ConnectFrontEndToApp();
        SetAppSound(&sound);
        SetFrameWait(false);
    }
    void TearDown() override {
        DestroyMainWindow(0);
        SetAppSound(nullptr);
        QuietMode = 1;
    }
    // Passes of the main loop until one has drawn a frame (at most 50): the music must not be
    // asked for before it.
    void PassUntilTheFirstFrame(bool flying) {
        int exitCode = 0;
        for (int32_t i = 0; i < 50 && sound.Count("music") == 0; ++i) {
            ASSERT_TRUE(MainLoopPass(exitCode));
            if (!flying && sound.Count("music") != 0) {
                EXPECT_TRUE(MenuFrameShown()) << "asked before any frame";
            }
        }
    }
    SoundCalls sound;
};

TEST_F(MusicAfterFirstFrame, IsAskedForOnceTheMainMenuIsDrawn) {
    ASSERT_EQ(CreateMainWindow(), 1);
    EXPECT_EQ(sound.calls, std::vector<std::string>{"open"});
    PassUntilTheFirstFrame(false);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"open", "music"}));
    int exitCode = 0;
    for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(MainLoopPass(exitCode));
    EXPECT_EQ(sound.Count("music"), 1);
}

TEST_F(MusicAfterFirstFrame, HoldsForALevelStartedBeforeTheFirstFrame) {
    ASSERT_EQ(CreateMainWindow(), 1);
    CLevelObject* level = TheCatalogue().FindLevel(u"rock-garden");
    ASSERT_NE(level, nullptr);
    StopBackdropRun();
    ASSERT_TRUE(LoadLevelForFlight(level));
    StartLevel();
    PassUntilTheFirstFrame(true);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"open", "level started", "music", "level started"}));
    CloseLevel(0);
    EXPECT_EQ(sound.calls.back(), "level closed");
}

TEST_F(MusicAfterFirstFrame, AWindowClosedBeforeItsFirstFrameNeverAsksForIt) {
    ASSERT_EQ(CreateMainWindow(), 1);
    DestroyMainWindow(0);
    ASSERT_EQ(CreateMainWindow(), 1);
    PassUntilTheFirstFrame(false);
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"open", "close", "open", "music"}));
}

}  // namespace
