// The first built-in level's opening frame through the view host twice: once by the quad
// renderer (read back from its present target), once by the software surface. Both pictures
// are written beside the build; they must agree but for the edges of turned and filtered art.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/PngWriter.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "render/ViewHost.h"
#include "support/FirstLevelFrame.h"
#include "support/SurfaceBlock.h"

namespace {

constexpr int32_t kAgreementWidth = 1280;
constexpr int32_t kAgreementHeight = 720;
// A pixel counts as different when a channel is off by more than this.
constexpr int32_t kChannelTolerance = 40;
// At most this share of the frame may differ (sprite edges, the beam, puffs).
constexpr double kMostDifferentShare = 0.005;

class RendererAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("FYQ_DUMP_FRAME");
        level.SetUp();
        ASSERT_TRUE(level.ready);
        plat::WindowOptions options;
        options.hidden = true;
        options.width = kAgreementWidth;
        options.height = kAgreementHeight;
        std::string error;
        window = plat::Window::Create(options, error);
        ASSERT_NE(window, nullptr) << "no window with a GL 3.3 core context: " << error;
        host.window = window.get();
        host.renderer = CreateQuadRenderer(*window);
        ASSERT_NE(host.renderer, nullptr);
        host.world = &level.world;
        host.tileset = &level.catalogue->CurrentTileset();
        host.cameraTarget = level.Ship();
        host.captureOutputPath = std::string(FYQ_BUILD_DIR) + "/opening-frame-dump.ppm";
    }
    void TearDown() override {
        host.ReleaseRenderer();
        host.window = nullptr;
        window.reset();
        RendererKind = 1;
        level.TearDown();
    }
    // One frame through the view host; the picture as presented, top row first.
    test_support::SurfaceBlock Draw(int32_t kind) {
        RendererKind = kind;
        test_support::SurfaceBlock frame(kAgreementWidth, kAgreementHeight);
        EXPECT_TRUE(host.PresentFrame(&level.catalogue->level)) << "renderer " << kind;
        ViewLayout laid;
        EXPECT_TRUE(host.LayoutView(&level.catalogue->level, laid));  // as the frame just drawn was
        const Rect from = kind == 1 ? Rect{0, 0, kAgreementWidth, kAgreementHeight} : laid.source;
        for (int32_t y = 0; y < kAgreementHeight; ++y)
            for (int32_t x = 0; x < kAgreementWidth; ++x)
                frame.words[size_t(y) * kAgreementWidth + size_t(x)] =
                    host.backBuffer.ReadRaw(from.left + x, from.top + y) | 0xFF000000u;
        const std::string picture = std::string(FYQ_BUILD_DIR) + "/opening-frame-" +
                                    (kind == 1 ? "quad" : "software-view") + ".png";
        std::string message;
        EXPECT_TRUE(plat::WritePngFile(plat::Utf8ToUtf16(picture), frame.words.data(), kAgreementWidth,
                                       kAgreementHeight, kAgreementWidth, message))
            << picture << " " << message;
        return frame;
    }

    test_support::FirstLevelFrame level;
    std::unique_ptr<plat::Window> window;
    ViewHost host;
};

TEST_F(RendererAgreement, BothRenderersDrawTheOpeningFrameAlike) {
    ASSERT_EQ(RendererKind, 1) << "the shaders did not build";
    const test_support::SurfaceBlock quad = Draw(1);
    const test_support::SurfaceBlock software = Draw(0);
    int64_t different = 0;
    int64_t lit = 0;
    for (size_t i = 0; i < quad.words.size(); ++i) {
        const uint32_t a = quad.words[i];
        const uint32_t b = software.words[i];
        lit += (b & 0xFFFFFFu) != 0;
        for (int32_t shift : {0, 8, 16}) {
            if (std::abs(int32_t((a >> shift) & 255u) - int32_t((b >> shift) & 255u)) > kChannelTolerance) {
                ++different;
                break;
            }
        }
    }
    const double share = double(different) / double(quad.words.size());
    EXPECT_GT(lit, int64_t(quad.words.size()) / 4) << "the software frame is mostly black";
    EXPECT_LT(share, kMostDifferentShare) << different << " pixels differ";
}

}  // namespace
