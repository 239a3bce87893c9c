// The first level's art is made ready for a first flight once the window's first frame is up,
// not while it is drawn; a level already flying by then (started from the command line) keeps
// the art it flies with.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Backdrop.h"
#include "app/Entry.h"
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
#include "world/RunState.h"

namespace {

class FirstLevelArt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        fyqtest::PointTheGameAtTheBuild();
        static_cast<SettingsValues&>(g_Settings) = SettingsValues{};
        ConnectFrontEndToApp();
        SetFrameWait(false);
    }
    void TearDown() override {
        if (InPlay) CloseLevel(0);
        DestroyMainWindow(0);
    }
    static const CLevelObject* FirstLevel() {
        return static_cast<const CLevelObject*>(TheCatalogue().levels.GetHead());
    }
    // Passes of the main loop until one has drawn a frame or flown a step (at most 50).
    static void PassesUntilTheFirstFrame() {
        int exitCode = 0;
        for (int32_t i = 0; i < 50 && !MenuFrameShown() && !InPlay; ++i) ASSERT_TRUE(MainLoopPass(exitCode));
        ASSERT_TRUE(MainLoopPass(exitCode));
    }
};

TEST_F(FirstLevelArt, IsReadyOnceTheFirstFrameIsUpAndNotBefore) {
    ASSERT_EQ(CreateMainWindow(), 1);
    ASSERT_NE(FirstLevel(), nullptr);
    EXPECT_LT(CurrentRun().levelArt.pack, 0) << "the first frame waited for the first level's art";
    PassesUntilTheFirstFrame();
    ASSERT_TRUE(MenuFrameShown());
    EXPECT_EQ(CurrentRun().levelArt.pack, FirstLevel()->pack);
    EXPECT_EQ(CurrentRun().levelArt.generation, CurrentRun().atlasPlane.generation);
}

TEST_F(FirstLevelArt, ALevelFlyingBeforeTheFirstFrameKeepsItsOwn) {
    ASSERT_EQ(CreateMainWindow(), 1);
    ASSERT_NE(FirstLevel(), nullptr);
    // A level of another pack than the first level's, as the command line would start it.
    CLevelObject* other = nullptr;
    for (CLinkedListObject* o = TheCatalogue().levels.GetHead(); o && !other; o = o->next) {
        auto* level = static_cast<CLevelObject*>(o);
        if (level->pack != FirstLevel()->pack) other = level;
    }
    ASSERT_NE(other, nullptr) << "the built-in levels come in one pack";
    StopBackdropRun();
    ASSERT_TRUE(LoadLevelForFlight(other));
    CurrentLevelNumber = other->number;
    StartLevel();
    ASSERT_TRUE(InPlay);
    const uint64_t generation = CurrentRun().atlasPlane.generation;
    PassesUntilTheFirstFrame();
    ASSERT_TRUE(InPlay);
    EXPECT_EQ(CurrentRun().levelArt.pack, other->pack);
    EXPECT_EQ(CurrentRun().atlasPlane.generation, generation) << "the flying level's art was replaced";
}

}  // namespace
