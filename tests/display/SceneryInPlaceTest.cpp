// Scenery stands where its level puts it from the first frame on: the built game captures a
// level with a warning sign and the same level without it, by the quad renderer and by the
// software one, at its first frame and later; the two pictures differ only round the sign's
// place. A capture draws each step's previous pose (its blend is 0), so a sign that had none of
// its own was drawn where a new sprite starts, at the top left; and a sign the level turns is
// drawn turned, by both renderers, from the first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProgram.h"
#include "support/ScratchPack.h"
#include "support/ScratchRoot.h"

namespace scenery_in_place {

namespace fs = std::filesystem;

constexpr int kWidth = 960;  // the room is as large as the picture: level and picture coincide
constexpr int kHeight = 640;
constexpr int kSignX = 600;
constexpr int kSignY = 300;
// The sign's art is 27 x 25: everything it draws lies this near its place.
constexpr int kSignReach = 24;

// A room with or without the warning sign at its place, turned by dir (a byte angle, 64 a
// quarter turn clockwise).
std::string Room(const std::string& id, bool sign, int dir = 0) {
    std::string entities = R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [700, 480]})";
    if (sign) {
        entities += R"(, {"type": "warning-sign", "pos": [)" + std::to_string(kSignX) + ", " +
                    std::to_string(kSignY) + "]" + (dir != 0 ? ", \"dir\": " + std::to_string(dir) : "") + "}";
    }
    return fyqtest::RoomLevel(id, kWidth / 64, kHeight / 64, {}, entities);
}

struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    // The pixel at x, y as three bytes.
    std::string At(int x, int y) const { return rgb.substr((size_t(y) * size_t(width) + size_t(x)) * 3, 3); }
};

// A binary PPM as the capture writes it, or an empty picture.
Picture ReadPpm(const fs::path& path) {
    const std::string bytes = fyqtest::ReadAll(path.string());
    const std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    Picture picture;
    if (bytes.compare(0, head.size(), head) != 0 || bytes.size() != head.size() + size_t(kWidth) * kHeight * 3)
        return picture;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.rgb = bytes.substr(head.size());
    return picture;
}

struct SceneryInPlace : ::testing::Test {
    fs::path root;
    fs::path data;
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
        root = test_support::MakeScratchRoot("scenery");
        data = root / "game-data";
        ASSERT_TRUE(fyqtest::MakeScratchPack(data / "packs" / "scenery", fs::path(FYQ_BUILD_DIR) / "packs" / "deepfield",
                                             "8f2d6c1b-4a7e-4d93-b5c0-1e9a3f7d2c84",
                                             {{"signed-room", Room("signed-room", true)},
                                              {"bare-room", Room("bare-room", false)},
                                              {"quarter-room", Room("quarter-room", true, 64)},
                                              {"upside-down-room", Room("upside-down-room", true, 128)}}));
    }
    void TearDown() override {
        ::unsetenv("FYQ_RENDERER");
        test_support::RemoveScratchRoot(root);
    }
    Picture Capture(const std::string& level, int steps) {
        const fs::path picture = root / (level + "-" + std::to_string(steps) + ".ppm");
        const fyqtest::ChildRun run =
            fyqtest::RunProgram(std::string(FYQ_BUILD_DIR) + "/quorvane", root.string(),
                                {"--capture", picture.string(), "--level", level, "--steps", std::to_string(steps)},
                                fyqtest::kChildGuardSeconds, data.string());
        EXPECT_EQ(run.exitCode, 0) << level << ": " << run.err;
        return ReadPpm(picture);
    }
};

TEST_F(SceneryInPlace, ASignIsDrawnWhereTheLevelPutsItInEveryFrameByBothRenderers) {
    for (const char* renderer : {"quads", "software"}) {
        if (std::string(renderer) == "software") ::setenv("FYQ_RENDERER", "software", 1);
        for (const int steps : {0, 1, 300}) {
            SCOPED_TRACE(std::string(renderer) + ", after step " + std::to_string(steps));
            const Picture signed_ = Capture("signed-room", steps);
            const Picture bare = Capture("bare-room", steps);
            ASSERT_EQ(signed_.width, kWidth);
            ASSERT_EQ(bare.width, kWidth);
            int nearTheSign = 0;
            int elsewhere = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    if (signed_.At(x, y) == bare.At(x, y)) continue;
                    const bool near = std::abs(x - kSignX) <= kSignReach && std::abs(y - kSignY) <= kSignReach;
                    (near ? nearTheSign : elsewhere) += 1;
                }
            EXPECT_GT(nearTheSign, 200) << "the sign is not drawn at its place";
            EXPECT_EQ(elsewhere, 0) << "the sign is drawn away from its place";
        }
    }
}

// Where a sign's picture lies heavier, from the pixels it changes in a room without it: the
// upright sign is a triangle standing on its base, so most of it lies in the lower half of the
// box round it; turned a half turn, in the upper half; a quarter turn clockwise, in the left half.
struct Weight {
    int top = 0, bottom = 0, left = 0, right = 0;
};
Weight SignWeight(const Picture& sign, const Picture& bare) {
    int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (sign.At(x, y) != bare.At(x, y)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    Weight w;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (sign.At(x, y) == bare.At(x, y)) continue;
            // Twice the distance from the box's middle, so a pixel on the middle line counts for neither.
            const int dy = 2 * y - (y0 + y1), dx = 2 * x - (x0 + x1);
            w.top += dy < 0 ? 1 : 0;
            w.bottom += dy > 0 ? 1 : 0;
            w.left += dx < 0 ? 1 : 0;
            w.right += dx > 0 ? 1 : 0;
        }
    return w;
}

// A sign the level turns is drawn turned from the first frame on: the capture draws each step's
// previous pose, which a scenery sprite must be given as its only pose, angle and all.
TEST_F(SceneryInPlace, ASignTheLevelTurnsIsDrawnTurnedInTheFirstFramesByBothRenderers) {
    for (const char* renderer : {"quads", "software"}) {
        if (std::string(renderer) == "software") ::setenv("FYQ_RENDERER", "software", 1);
        for (const int steps : {0, 1}) {
            SCOPED_TRACE(std::string(renderer) + ", after step " + std::to_string(steps));
            const Picture bare = Capture("bare-room", steps);
            const Picture upright = Capture("signed-room", steps);
            const Picture quarter = Capture("quarter-room", steps);
            const Picture upsideDown = Capture("upside-down-room", steps);
            ASSERT_EQ(bare.width, kWidth);
            ASSERT_EQ(upright.width, kWidth);
            ASSERT_EQ(quarter.width, kWidth);
            ASSERT_EQ(upsideDown.width, kWidth);
            const Weight standing = SignWeight(upright, bare);
            ASSERT_GT(standing.bottom, standing.top * 5 / 4) << "the upright sign does not stand on its base";
            const Weight half = SignWeight(upsideDown, bare);
            EXPECT_GT(half.top, half.bottom * 5 / 4) << "a sign turned half round is drawn standing";
            const Weight right = SignWeight(quarter, bare);
            EXPECT_GT(right.left, right.right * 5 / 4) << "a sign turned a quarter clockwise is not drawn so";
        }
    }
}

}  // namespace scenery_in_place
