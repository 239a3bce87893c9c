// The kit board drawn through the GL quad renderer and read back, against the same board drawn
// into the software canvas: the fills must land on the same pixels in the same colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Window.h"
#include "render/FontAtlas.h"
#include "render/QuadRenderer.h"
#include "support/SurfaceBlock.h"
#include "ui/UIFaces.h"
#include "ui/UIKitScreen.h"

namespace {

constexpr int32_t kBoardWidth = 1280;
constexpr int32_t kBoardHeight = 720;

uint32_t Rgb(const test_support::SurfaceBlock& b, int32_t x, int32_t y) { return b.At(x, y) & 0xFFFFFF; }

int32_t ChannelGap(uint32_t a, uint32_t b) {
    int32_t most = 0;
    for (int32_t shift : {0, 8, 16})
        most = std::max(most, std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)));
    return most;
}

TEST(KitBoardGl, QuadsAndCanvasDrawTheSameBoard) {
    ASSERT_TRUE(InstallUIFaces()) << "the UI faces are not in the test's resources";
    plat::WindowOptions options;
    options.hidden = true;
    options.width = kBoardWidth;
    options.height = kBoardHeight;
    std::string error;
    std::unique_ptr<plat::Window> window = plat::Window::Create(options, error);
    ASSERT_NE(window, nullptr) << "no window with a GL 3.3 core context: " << error;
    std::unique_ptr<QuadRenderer> renderer = CreateQuadRenderer(*window);
    ASSERT_NE(renderer, nullptr);
    ASSERT_EQ(RendererKind, 1) << "the shaders did not build";
    SetFontRenderer(renderer.get());

    CUIKitScreen board;
    board.Build(true);
    test_support::SurfaceBlock gl(kBoardWidth, kBoardHeight);
    ASSERT_TRUE(renderer->BeginFrame(kBoardWidth, kBoardHeight, 0.0f, kBoardWidth, kBoardHeight));
    ASSERT_TRUE(renderer->BeginScreenPass());
    const QuadTarget target{&renderer->Batch(), nullptr, 1};
    board.DrawQuads(target, Rect{0, 0, kBoardWidth, kBoardHeight});
    renderer->Batch().Flush();
    ASSERT_TRUE(renderer->EndFrame(&gl.surface));

    test_support::SurfaceBlock canvas(kBoardWidth, kBoardHeight, 0xFF000000u);
    board.DrawCanvas(canvas.surface, Rect{0, 0, kBoardWidth, kBoardHeight}, 0, 0);

    // Points that must be there: the focused row, the slab, a swatch, the typing field's border,
    // the refused field's border, the disabled button, and black outside the board.
    struct Point {
        int32_t x, y;
        uint32_t rgb;
    } points[] = {{8, 312, 0xF2B33D}, {460 + 5 * 40 + 10, 70, 0xF2B33D}, {650, 540, 0xF2B33D},
                  {840, 540, 0xFF8A80}, {845, 375, 0x262C33},              {430, 100, 0x000000}};
    for (const Point& p : points) {
        EXPECT_LE(ChannelGap(Rgb(gl, p.x, p.y), p.rgb), 2) << "quads at " << p.x << "," << p.y;
        EXPECT_LE(ChannelGap(Rgb(canvas, p.x, p.y), p.rgb), 2) << "canvas at " << p.x << "," << p.y;
    }
    // Everywhere else the two pictures agree but for the edges of glyphs.
    int32_t different = 0;
    for (int32_t y = 0; y < kBoardHeight; ++y)
        for (int32_t x = 0; x < kBoardWidth; ++x) different += ChannelGap(Rgb(gl, x, y), Rgb(canvas, x, y)) > 40;
    EXPECT_LT(different, kBoardWidth * kBoardHeight / 100) << different << " pixels differ";
    ReleaseUIFaces();  // the atlases' textures go back to this renderer before it goes
    SetFontRenderer(nullptr);
    renderer.reset();
    window.reset();
}

}  // namespace
