// Dragging the view: only in play with no screen, a level loaded and the camera left where it
// is; the level follows the pointer; a release ends it; screens keep their clicks.
#include "app/CameraDrag.h"

#include <gtest/gtest.h>

#include "app/FrontEndHook.h"
#include "app/GameView.h"
#include "app/LevelFlight.h"
#include "content/Catalogue.h"
#include "platform/Events.h"
#include "render/ViewHost.h"
#include "support/AppTestSupport.h"
#include "support/PointerMessage.h"

namespace {

using fyqtest::Mouse;

struct Drag : ::testing::Test {
    void SetUp() override {
        fyqtest::PointTheGameAtTheBuild();
        CLevelObject* level = TheCatalogue().FindLevel(u"rock-garden");
        ASSERT_NE(level, nullptr);
        ASSERT_TRUE(LoadLevelForFlight(level));
        InPlay = 1;
        RunPaused = 0;
        SetCameraTarget(nullptr);
        SetCameraPoint(500, 400);
    }
    void TearDown() override {
        EndCameraDrag();
        InPlay = 0;
        RunPaused = 0;
    }
    static void ExpectCamera(int32_t x, int32_t y, const char* what) {
        int32_t cx = 0, cy = 0;
        CameraPoint(cx, cy);
        EXPECT_EQ(cx, x) << what;
        EXPECT_EQ(cy, y) << what;
    }
};

TEST_F(Drag, TheLevelFollowsThePointerUntilTheButtonIsReleased) {
    EXPECT_TRUE(CameraDragMessage(Mouse(plat::kMsgLButtonDown, 100, 100)));
    EXPECT_TRUE(CameraDragMessage(Mouse(plat::kMsgMouseMove, 130, 90)));
    ExpectCamera(470, 410, "pointer right and up: the camera goes left and down");
    EXPECT_TRUE(CameraDragMessage(Mouse(plat::kMsgMouseMove, 120, 95)));
    ExpectCamera(480, 405, "measured from the last position, not the press");
    EXPECT_FALSE(CameraDragMessage(Mouse(plat::kMsgLButtonUp, 120, 95))) << "a release is passed on";
    EXPECT_FALSE(CameraDragMessage(Mouse(plat::kMsgMouseMove, 300, 300)));
    ExpectCamera(480, 405, "moves after the release leave the camera");
}

// Where the picture is drawn scaled up (full screen, a window larger than the level), the level
// stays under the pointer: the camera moves by the pointer's move in level pixels, and moves of a
// pixel at a time add up.
TEST_F(Drag, TheLevelStaysUnderThePointerWhenThePictureIsScaled) {
    const int32_t levelWidth = TheCatalogue().widthPx, levelHeight = TheCatalogue().heightPx;
    ASSERT_GT(levelWidth, 200);
    // The view host as it was, whatever happens below.
    struct Kept {
        bool fullscreen = g_ViewHost.fullscreen;
        int32_t width = g_ViewHost.clientWidth, height = g_ViewHost.clientHeight;
        ~Kept() {
            g_ViewHost.fullscreen = fullscreen;
            g_ViewHost.clientWidth = width;
            g_ViewHost.clientHeight = height;
        }
    } kept;
    ASSERT_EQ(g_ViewHost.window, nullptr);
    const struct {
        const char* what;
        bool fullscreen;
        int32_t width, height;  // the client
        int32_t scale;          // client pixels a level pixel takes
    } cases[] = {
        {"a window smaller than the level", false, levelWidth / 2, levelHeight / 2, 1},
        {"full screen, twice the level", true, levelWidth * 2, levelHeight * 2, 2},
        {"a window twice the level", false, levelWidth * 2, levelHeight * 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_ViewHost.fullscreen = c.fullscreen;
        g_ViewHost.clientWidth = c.width;
        g_ViewHost.clientHeight = c.height;
        SetCameraPoint(500, 400);
        ASSERT_TRUE(CameraDragMessage(Mouse(plat::kMsgLButtonDown, 100, 100)));
        ASSERT_TRUE(CameraDragMessage(Mouse(plat::kMsgMouseMove, 140, 80)));
        ExpectCamera(500 - 40 / c.scale, 400 + 20 / c.scale, "one move");
        for (int32_t x = 141; x <= 144; ++x) ASSERT_TRUE(CameraDragMessage(Mouse(plat::kMsgMouseMove, x, 80)));
        ExpectCamera(500 - 44 / c.scale, 400 + 20 / c.scale, "four moves of a pixel");
        EXPECT_FALSE(CameraDragMessage(Mouse(plat::kMsgLButtonUp, 144, 80)));
    }
}

TEST_F(Drag, NoDragWhileFollowingAShipOrUnderAScreen) {
    const struct {
        const char* what;
        bool follow;
        int32_t paused;
        int32_t inPlay;
    } cases[] = {{"the camera follows a ship", true, 0, 1},
                 {"the pause screen shows", false, 1, 1},
                 {"a menu shows", false, 0, 0}};
    int32_t stand = 0;
    for (const auto& c : cases) {
        SetCameraTarget(c.follow ? reinterpret_cast<CGraphicObject*>(&stand) : nullptr);
        RunPaused = c.paused;
        InPlay = c.inPlay;
        EXPECT_FALSE(CameraDragMessage(Mouse(plat::kMsgLButtonDown, 10, 10))) << c.what;
        EXPECT_FALSE(CameraDragMessage(Mouse(plat::kMsgMouseMove, 60, 60))) << c.what;
        ExpectCamera(500, 400, c.what);
    }
    SetCameraTarget(nullptr);
}

}  // namespace
