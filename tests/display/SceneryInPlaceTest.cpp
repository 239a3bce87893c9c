// Scenery stands where its level puts it from the first frame on: the built game captures a
// level with a warning sign and the same level without it, by the quad renderer and by the
// software one, at its first frame and later; the two pictures differ only round the sign's
// place. A capture draws each step's previous pose (its blend is 0), so a sign that had none of
// its own was drawn where a new sprite starts, at the top left.
#include <gtest/gtest.h>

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

std::string Room(const std::string& id, bool sign) {
    std::string entities = R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [700, 480]})";
    if (sign) {
        entities += R"(, {"type": "warning-sign", "pos": [)" + std::to_string(kSignX) + ", " +
                    std::to_string(kSignY) + "]}";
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
                                              {"bare-room", Room("bare-room", false)}}));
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

}  // namespace scenery_in_place
